#pragma once
// A pick-only drop-down of countries. It opens as a list of at most 16 rows with a scroll bar, below
// the box (above it near the bottom of the screen), in every style; and a wheel turned over it while
// it is closed and has no focus scrolls nothing, so a stray notch cannot replace the listing.

#include <QComboBox>
#include <QProxyStyle>

// The style of the application, but combo boxes open a list popup instead of a menu that puts the
// current item over the box and grows as tall as the screen: a menu-like popup ignores the
// maximum number of visible items.
class TListPopupStyle : public QProxyStyle {
public:
    // The one for the application's style as it is now, so that a box looks like its neighbours. It
    // belongs to the application object and so outlives every widget that uses it.
    static TListPopupStyle* ForApplicationStyle();

    int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                  QStyleHintReturn* returnData) const override;

private:
    explicit TListPopupStyle(QStyle* base) : QProxyStyle(base) {}
};

class TCountryBox : public QComboBox {
public:
    static constexpr int VisibleRows = 16;

    explicit TCountryBox(QWidget* parent);

    // Whether the item being activated was reached by a key while the box was closed (type-ahead or an
    // arrow): the pick may go on with the next key, so the window waits a moment before listing it.
    bool PickedByKey() const { return FKeyPick; }

protected:
    void wheelEvent(QWheelEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    bool FKeyPick = false;
};
