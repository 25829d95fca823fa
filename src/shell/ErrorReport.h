#pragma once
// The application's standard error report: an exception that leaves an event handler is shown in a
// message box with its text (through the seam) and the event loop goes on. Qt does not let exceptions
// cross its event loop, so every handler that may throw runs inside RunReported.

#include <exception>
#include <utility>

class QWidget;

void ReportError(QWidget* owner, const std::exception& error);

template <class THandler>
void RunReported(QWidget* owner, THandler&& handler) {
    try {
        std::forward<THandler>(handler)();
    } catch (const std::exception& error) {
        ReportError(owner, error);
    }
}
