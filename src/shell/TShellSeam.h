#pragma once
// The window's way out to the desktop: dialogs, message boxes, the URL handler and the clipboard.
// Everything a test must answer or observe goes through this one interface, so that tests can install
// a fake (answering Yes or Cancel, recording messages and URLs) instead of the real desktop.

#include <QString>

class QWidget;

class TShellSeam {
public:
    // Plain shows no icon; Error is the application's standard error report.
    enum class TMessageKind { Plain, Information, Warning, Error };

    virtual ~TShellSeam() = default;

    // Modal confirmation with the question icon and the buttons Yes (default, Enter) and Cancel
    // (Escape). True only when the user answered Yes; Cancel, Escape and closing the dialog give false.
    virtual bool Confirm(QWidget* owner, const QString& text) = 0;
    // Modal message with an OK button, titled with the application title.
    virtual void ShowMessage(QWidget* owner, const QString& text, TMessageKind kind) = 0;
    // Hands the address to the desktop's URL handler; a failure is not reported.
    virtual void OpenUrl(const QString& url) = 0;
    // The clipboard as plain text.
    virtual void SetClipboardText(const QString& text) = 0;
    virtual QString ClipboardText() = 0;
};

// The seam in use: the Qt implementation unless a test installed another one.
TShellSeam& Seam();

// Installs another seam for the lifetime of this object and puts the previous one back afterwards.
class TSeamOverride {
public:
    explicit TSeamOverride(TShellSeam& seam);
    ~TSeamOverride();
    TSeamOverride(const TSeamOverride&) = delete;
    TSeamOverride& operator=(const TSeamOverride&) = delete;

private:
    TShellSeam* FPrevious;
};
