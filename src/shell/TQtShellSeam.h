#pragma once
// The seam on the real desktop: QMessageBox, QDesktopServices and the application clipboard.

#include "TShellSeam.h"

class TQtShellSeam : public TShellSeam {
public:
    bool Confirm(QWidget* owner, const QString& text) override;
    void ShowMessage(QWidget* owner, const QString& text, TMessageKind kind) override;
    void OpenUrl(const QString& url) override;
    void SetClipboardText(const QString& text) override;
    QString ClipboardText() override;
};
