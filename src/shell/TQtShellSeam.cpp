/*
 * Carries out the seam's calls with Qt's own services. Both message boxes read ApplicationTitle()
 * at the time of the call and run through exec(), so the caller waits for the user's answer while
 * events are still processed.
 */
#include "TQtShellSeam.h"

#include "ApplicationTitle.h"

#include <QClipboard>
#include <QDesktopServices>
#include <QGuiApplication>
#include <QMessageBox>
#include <QUrl>

bool TQtShellSeam::Confirm(QWidget* owner, const QString& text) {
    QMessageBox box(QMessageBox::Question, ApplicationTitle(), text,
                    QMessageBox::Yes | QMessageBox::Cancel, owner);
    box.setDefaultButton(QMessageBox::Yes);
    // Escape or closing the box counts as Cancel, so Confirm returns true only for Yes.
    box.setEscapeButton(QMessageBox::Cancel);
    return box.exec() == QMessageBox::Yes;
}

void TQtShellSeam::ShowMessage(QWidget* owner, const QString& text, TMessageKind kind) {
    // A kind other than the three below shows a box without an icon.
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    if (kind == TMessageKind::Information)
        icon = QMessageBox::Information;
    else if (kind == TMessageKind::Warning)
        icon = QMessageBox::Warning;
    else if (kind == TMessageKind::Error)
        icon = QMessageBox::Critical;
    QMessageBox box(icon, ApplicationTitle(), text, QMessageBox::Ok, owner);
    box.exec();
}

void TQtShellSeam::OpenUrl(const QString& url) {
    QDesktopServices::openUrl(QUrl(url, QUrl::TolerantMode));
}

void TQtShellSeam::SetClipboardText(const QString& text) {
    QGuiApplication::clipboard()->setText(text);
}

QString TQtShellSeam::ClipboardText() {
    return QGuiApplication::clipboard()->text();
}
