#include "TCountryBox.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QKeyEvent>
#include <QStyleFactory>
#include <QWheelEvent>

TListPopupStyle* TListPopupStyle::ForApplicationStyle() {
    const QString name = QApplication::style()->name();
    const QString objectName = QStringLiteral("ListPopupStyle:") + name;
    if (auto* made = qApp->findChild<TListPopupStyle*>(objectName, Qt::FindDirectChildrenOnly))
        return made;
    // A style given to a proxy belongs to it, so the proxy wraps an instance of its own.
    auto* style = new TListPopupStyle(QStyleFactory::create(name));
    style->setObjectName(objectName);
    style->setParent(qApp);
    return style;
}

int TListPopupStyle::styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                               QStyleHintReturn* returnData) const {
    if (hint == SH_ComboBox_Popup)
        return 0;
    return QProxyStyle::styleHint(hint, option, widget, returnData);
}

TCountryBox::TCountryBox(QWidget* parent) : QComboBox(parent) {
    setEditable(false);
    setStyle(TListPopupStyle::ForApplicationStyle());
    setMaxVisibleItems(VisibleRows);
    // Tab and click give the focus, the wheel does not: a wheel that gave the focus first would then
    // be taken as the user's pick.
    setFocusPolicy(Qt::StrongFocus);
}

void TCountryBox::wheelEvent(QWheelEvent* event) {
    if (!hasFocus()) {
        event->ignore(); // goes on to the panel, which scrolls nothing
        return;
    }
    QComboBox::wheelEvent(event);
}

void TCountryBox::keyPressEvent(QKeyEvent* event) {
    // Enter and Escape are the window's (Locate, Close); a key that moves the closed box's selection is
    // a pick in progress.
    const bool closed = !view()->isVisible();
    FKeyPick = closed && event->key() != Qt::Key_Return && event->key() != Qt::Key_Enter;
    QComboBox::keyPressEvent(event);
    FKeyPick = false;
}
