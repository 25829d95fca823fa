/*
 * Keeps the title and the window that shows it in step, whichever is set first; the QPointer turns
 * null when the window is destroyed, so later titles skip it.
 */
#include "ApplicationTitle.h"

#include <QPointer>
#include <QWidget>

namespace {
QString Title;
QPointer<QWidget> TitleWindow;
} // namespace

QString ApplicationTitle() {
    return Title;
}

void SetApplicationTitle(const QString& title) {
    Title = title;
    if (TitleWindow)
        TitleWindow->setWindowIconText(title);
}

void SetApplicationTitleWindow(QWidget* window) {
    TitleWindow = window;
    if (window)
        window->setWindowIconText(Title);
}

QWidget* ApplicationTitleWindow() {
    return TitleWindow;
}
