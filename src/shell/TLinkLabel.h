#pragma once
// A label that reports pointer moves (also while it holds the mouse capture) and clicks to handlers.

#include <QLabel>
#include <functional>

class TLinkLabel : public QLabel {
public:
    explicit TLinkLabel(QWidget* parent);

    std::function<void(int x, int y)> OnMouseMove; // coordinates relative to the label
    std::function<void()> OnClick;                 // a left press released over the label

    bool HasMouseCapture() const;
    void SetMouseCapture(bool capture);
    void SetUnderline(bool underline);

protected:
    void mouseMoveEvent(QMouseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    bool FPressed = false;
};
