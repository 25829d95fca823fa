#pragma once
// The address field: a one-line edit that hands a paste of several lines on instead of keeping its
// first line, since several lines are a list of addresses to locate together.

#include <QLineEdit>
#include <functional>

class TAddressEdit : public QLineEdit {
public:
    explicit TAddressEdit(QWidget* parent);

    // Receives the clipboard's text when it holds more than one non-blank line; the edit stays as it was.
    std::function<void(const QString& text)> OnLinesPasted;

    // Pastes the clipboard as Ctrl+V and the context menu's Paste do.
    void PasteClipboard();

    // Whether a text holds more than one line that is not blank.
    static bool HasSeveralLines(const QString& text);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
};
