#pragma once
// Places child controls at design coordinates (pixels at 96 dpi, scaled to the screen) and keeps
// their anchors when the parent is resized: an edge anchored to a side keeps its distance to that side;
// left and right (or top and bottom) together stretch the control; neither keeps it centred relative
// to its design position.

#include <QObject>
#include <QPointer>
#include <QRect>
#include <QSize>
#include <vector>

class QWidget;

using TAnchors = unsigned;
namespace Anchor {
constexpr TAnchors Left = 1;
constexpr TAnchors Top = 2;
constexpr TAnchors Right = 4;
constexpr TAnchors Bottom = 8;
constexpr TAnchors LeftTop = Left | Top;
constexpr TAnchors LeftBottom = Left | Bottom;
constexpr TAnchors RightBottom = Right | Bottom;
constexpr TAnchors All = Left | Top | Right | Bottom;
} // namespace Anchor

class TAnchorLayout : public QObject {
public:
    // designWidth × designHeight is the parent's client size at 96 dpi for which the design
    // coordinates were made. The layout is owned by (and watches the resizes of) the parent.
    TAnchorLayout(QWidget* parent, int designWidth, int designHeight);

    // Records (or replaces) the design rectangle and anchors of a child of the parent and places it
    // at once for the parent's current size.
    void Place(QWidget* control, int left, int top, int width, int height, TAnchors anchors);
    // Replaces only the left/top design coordinate of a placed control (a derived layout moving an
    // inherited control).
    void Move(QWidget* control, int left, int top);
    // The parent's design client size, scaled to the screen.
    QSize ScaledDesignSize() const;
    // Places every recorded control for the parent's current size.
    void Relayout();
    // Geometry of a design rectangle inside a parent of the given size (pure, for tests).
    static QRect Arrange(const QRect& scaledDesign, TAnchors anchors, const QSize& scaledDesignParent,
                         const QSize& parentSize);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct TItem {
        QPointer<QWidget> Control;
        QRect Design; // 96-dpi pixels
        TAnchors Anchors;
    };
    QWidget* FParent;
    QSize FDesignSize;
    std::vector<TItem> FItems;
};
