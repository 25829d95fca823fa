/*
 * Positions the children of one parent from recorded design rectangles. Place stores a rectangle
 * with its anchors; both Place and Relayout scale it and hand it to Arrange, which spreads the
 * parent's growth over its scaled design size, one axis at a time. The event filter runs Relayout
 * when the parent is resized. Geometry is computed from the design and not from the last position,
 * so rounding does not build up over many resizes.
 */
#include "TAnchorLayout.h"

#include "ScreenScale.h"

#include <QEvent>
#include <QWidget>
#include <algorithm>

namespace {
QRect Scaled(const QRect& design) {
    return {ScaleToScreen(design.left()), ScaleToScreen(design.top()), ScaleToScreen(design.width()),
            ScaleToScreen(design.height())};
}

// One axis: start and length of a control for a parent that grew by delta.
void ArrangeAxis(int& start, int& length, bool nearAnchor, bool farAnchor, int delta) {
    // For a delta of 30, a control at 10 with length 50 grows to 80 with both anchors, moves to 40
    // with the far one alone and to 25 with neither; the near one alone changes nothing.
    if (nearAnchor && farAnchor)
        length = std::max(0, length + delta);
    else if (farAnchor)
        start += delta;
    else if (!nearAnchor)
        start += delta / 2;
}
} // namespace

TAnchorLayout::TAnchorLayout(QWidget* parent, int designWidth, int designHeight)
    : QObject(parent), FParent(parent), FDesignSize(designWidth, designHeight) {
    parent->installEventFilter(this);
}

void TAnchorLayout::Place(QWidget* control, int left, int top, int width, int height, TAnchors anchors) {
    const QRect design(left, top, width, height);
    // Placing a control again overwrites its entry, so Relayout does not apply two rectangles to
    // it.
    auto found = std::find_if(FItems.begin(), FItems.end(), [&](const TItem& item) { return item.Control == control; });
    if (found != FItems.end()) {
        found->Design = design;
        found->Anchors = anchors;
    } else {
        FItems.push_back({control, design, anchors});
    }
    control->setGeometry(Arrange(Scaled(design), anchors, ScaledDesignSize(), FParent->size()));
}

void TAnchorLayout::Move(QWidget* control, int left, int top) {
    for (const TItem& item : FItems)
        if (item.Control == control) {
            // The control is already recorded, so Place updates this entry and FItems does not
            // grow under the loop. A control that was not placed is left alone.
            Place(control, left, top, item.Design.width(), item.Design.height(), item.Anchors);
            return;
        }
}

QSize TAnchorLayout::ScaledDesignSize() const {
    return {ScaleToScreen(FDesignSize.width()), ScaleToScreen(FDesignSize.height())};
}

void TAnchorLayout::Relayout() {
    const QSize designParent = ScaledDesignSize();
    // The QPointer of a control destroyed since reads null, and its entry is passed over.
    for (const TItem& item : FItems)
        if (item.Control)
            item.Control->setGeometry(Arrange(Scaled(item.Design), item.Anchors, designParent, FParent->size()));
}

QRect TAnchorLayout::Arrange(const QRect& scaledDesign, TAnchors anchors, const QSize& scaledDesignParent,
                             const QSize& parentSize) {
    int left = scaledDesign.left(), width = scaledDesign.width();
    int top = scaledDesign.top(), height = scaledDesign.height();
    ArrangeAxis(left, width, anchors & Anchor::Left, anchors & Anchor::Right,
                parentSize.width() - scaledDesignParent.width());
    ArrangeAxis(top, height, anchors & Anchor::Top, anchors & Anchor::Bottom,
                parentSize.height() - scaledDesignParent.height());
    return {left, top, width, height};
}

bool TAnchorLayout::eventFilter(QObject* watched, QEvent* event) {
    if (watched == FParent && event->type() == QEvent::Resize)
        Relayout();
    // The base class returns false, so the parent still handles its own resize event.
    return QObject::eventFilter(watched, event);
}
