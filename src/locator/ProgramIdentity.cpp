#include "ProgramIdentity.h"

#include <QApplication>
#include <QIcon>

void SetProgramIdentity() {
    // Every rendered size, so each place the icon is shown picks a drawn size rather than a scaled one.
    QIcon icon;
    for (const int size : {16, 22, 24, 32, 48, 64, 128, 256})
        icon.addFile(QStringLiteral(":/icons/hicolor/%1x%1/apps/ornavo.png").arg(size), QSize(size, size));
    QApplication::setWindowIcon(icon);
    QGuiApplication::setDesktopFileName(QStringLiteral("org.ornavo.Ornavo"));
}
