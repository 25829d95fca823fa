#pragma once
// The application title, kept apart from the main window's caption. It names the program's task-bar
// and window-list entry; on X11 that is the main window's icon text (WM_ICON_NAME / _NET_WM_ICON_NAME),
// so the title is mirrored into windowIconText() of the main window while the caption stays untouched.
// It can be set before any window exists (the program entry sets "Ornavo").

#include <QString>

class QWidget;

QString ApplicationTitle();
void SetApplicationTitle(const QString& title);

// The window that shows the application title: the first main window created. Passing nullptr (or
// the registered window at its destruction) unregisters it.
void SetApplicationTitleWindow(QWidget* window);
QWidget* ApplicationTitleWindow();
