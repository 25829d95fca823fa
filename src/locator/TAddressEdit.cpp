/*
 * Sends both ways of pasting, the key and the context menu, through PasteClipboard, which hands a
 * text of several lines to OnLinesPasted and leaves any other to QLineEdit's own paste.
 */
#include "TAddressEdit.h"

#include <QAction>
#include "TShellSeam.h"

#include <QContextMenuEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMenu>
#include <memory>

TAddressEdit::TAddressEdit(QWidget* parent) : QLineEdit(parent) {}

bool TAddressEdit::HasSeveralLines(const QString& text) {
    int lines = 0;
    for (QStringView line : QStringView(text).split(QLatin1Char('\n'))) {
        // Trimming also drops the CR of a CR LF, so an address followed by blank lines still
        // counts as one line.
        if (!line.trimmed().isEmpty() && ++lines > 1)
            return true;
    }
    return false;
}

void TAddressEdit::PasteClipboard() {
    const QString text = Seam().ClipboardText();
    // With no handler set, several lines are pasted like one.
    if (OnLinesPasted && HasSeveralLines(text)) {
        OnLinesPasted(text);
        return;
    }
    paste();
}

void TAddressEdit::keyPressEvent(QKeyEvent* event) {
    if (event->matches(QKeySequence::Paste) && !isReadOnly()) {
        PasteClipboard();
        event->accept();
        return;
    }
    QLineEdit::keyPressEvent(event);
}

void TAddressEdit::contextMenuEvent(QContextMenuEvent* event) {
    // The standard menu, whose Paste goes the same way as Ctrl+V.
    std::unique_ptr<QMenu> menu(createStandardContextMenu());
    for (QAction* action : menu->actions()) {
        if (action->objectName() == QLatin1String("edit-paste")) {
            // Without this the line edit's own paste would run as well as PasteClipboard.
            disconnect(action, &QAction::triggered, nullptr, nullptr);
            connect(action, &QAction::triggered, this, [this] { PasteClipboard(); });
        }
    }
    menu->exec(event->globalPos());
}
