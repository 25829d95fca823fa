/*
 * Passes pointer moves and left clicks on to optional handlers, then or first letting QLabel
 * handle the event. A click takes two events: the press sets FPressed, and the release checks and
 * clears it.
 */
#include "TLinkLabel.h"

#include <QMouseEvent>

TLinkLabel::TLinkLabel(QWidget* parent) : QLabel(parent) {
    // Without tracking, Qt sends move events only while a button is held.
    setMouseTracking(true);
    setCursor(Qt::PointingHandCursor);
}

bool TLinkLabel::HasMouseCapture() const {
    return QWidget::mouseGrabber() == this;
}

void TLinkLabel::SetMouseCapture(bool capture) {
    if (capture)
        grabMouse();
    else if (HasMouseCapture())
        releaseMouse();
}

void TLinkLabel::SetUnderline(bool underline) {
    QFont labelFont = font();
    labelFont.setUnderline(underline);
    setFont(labelFont);
}

void TLinkLabel::mouseMoveEvent(QMouseEvent* event) {
    if (OnMouseMove) {
        const QPoint at = event->position().toPoint();
        OnMouseMove(at.x(), at.y());
    }
    QLabel::mouseMoveEvent(event);
}

void TLinkLabel::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton)
        FPressed = true;
    QLabel::mousePressEvent(event);
}

void TLinkLabel::mouseReleaseEvent(QMouseEvent* event) {
    // A press that is dragged off the label and released outside is no click.
    const bool click = FPressed && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint());
    FPressed = false;
    QLabel::mouseReleaseEvent(event);
    // The handler runs last, when FPressed is reset and QLabel is done with the event.
    if (click && OnClick)
        OnClick();
}
