/*
 * Looks for one font in which all captions fit their rooms, then places each label at a width
 * between its design width and its room. Captions are measured in screen pixels but places are in
 * design pixels, so rooms are scaled to the screen for comparing and widths scaled back for
 * placing.
 */
#include "FitLabel.h"

#include "ScreenScale.h"
#include "TAnchorLayout.h"

#include <QFontMetrics>
#include <QLabel>
#include <algorithm>

namespace {

constexpr int SmallestPixelSize = 8;

// Width of the caption as shown: the "&" that marks the accelerator letter takes no room.
int CaptionWidth(const QLabel& label, const QFont& font) {
    QString shown = label.text();
    shown.remove(QLatin1Char('&'));
    return QFontMetrics(font).horizontalAdvance(shown) + 2 * label.margin() + 1;
}

bool AllFit(std::initializer_list<TLabelPlace> places, const QFont& font) {
    return std::all_of(places.begin(), places.end(), [&](const TLabelPlace& place) {
        return CaptionWidth(*place.Label, font) <= ScaleToScreen(place.Room);
    });
}

} // namespace

void FitLabels(TAnchorLayout& layout, std::initializer_list<TLabelPlace> places) {
    if (places.size() == 0)
        return;
    const QFont original = places.begin()->Label->font();
    QFont font = original;
    // A font set in points has pixel size -1; its line height serves as the start instead.
    const int start = font.pixelSize() > 0 ? font.pixelSize() : QFontMetrics(font).height();
    for (int size = start - 1; !AllFit(places, font) && size >= SmallestPixelSize; --size)
        font.setPixelSize(size);
    const int dpi = LayoutPixelsPerInch();
    for (const TLabelPlace& place : places) {
        if (font != original)
            place.Label->setFont(font);
        // Back to design pixels, rounded up, for the layout that scales them again.
        const int needed = (CaptionWidth(*place.Label, font) * 96 + dpi - 1) / dpi;
        // At 144 dpi a caption of 151 pixels needs (151 * 96 + 143) / 144 = 101. The inner max
        // keeps clamp's upper bound from falling below its lower one.
        const int width = std::clamp(needed, place.Width, std::max(place.Width, place.Room));
        layout.Place(place.Label, place.Left, place.Top, width, place.Height, Anchor::LeftTop);
    }
}
