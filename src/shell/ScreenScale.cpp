/*
 * Turns design pixels into screen pixels. ScaleToScreen multiplies by LayoutPixelsPerInch, which
 * joins the screen's density and the desktop font's scale, and leaves the rounding to MulDiv.
 * Nothing is cached, so each call reads the primary screen and the font again.
 */
#include "ScreenScale.h"

#include <QFont>
#include <QGuiApplication>
#include <QScreen>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <limits>

int MulDiv(int number, int numerator, int denominator) {
    if (denominator == 0)
        return -1;
    const std::int64_t product = static_cast<std::int64_t>(number) * numerator;
    // Division truncates toward zero, so the remainder decides the rounding: 5 × 1 / 2 gives 2
    // with remainder 1, and as 2 × 1 reaches 2 the result is 3; -5 gives -3.
    std::int64_t quotient = product / denominator;
    const std::int64_t remainder = product % denominator;
    // Round half away from zero: compare twice the remainder with the divisor, by magnitude.
    if (2 * std::llabs(remainder) >= std::llabs(static_cast<std::int64_t>(denominator)))
        quotient += ((product < 0) != (denominator < 0)) ? -1 : 1;
    if (quotient > std::numeric_limits<int>::max() || quotient < std::numeric_limits<int>::min())
        return -1;
    return static_cast<int>(quotient);
}

int ScreenPixelsPerInch() {
    const QScreen* screen = QGuiApplication::primaryScreen();
    if (!screen)
        return 96;
    const int dpi = static_cast<int>(std::lround(screen->logicalDotsPerInchY()));
    return dpi > 0 ? dpi : 96;
}

double DesktopFontScale() {
    const QFont font = QGuiApplication::font();
    double points = font.pointSizeF();
    // A font set in pixels has no point size: 20 pixels at 96 per inch make 15 points, a scale of
    // 1.5.
    if (points <= 0 && font.pixelSize() > 0)
        points = font.pixelSize() * 72.0 / ScreenPixelsPerInch();
    return points > DesktopFontReferencePoints ? points / DesktopFontReferencePoints : 1.0;
}

int LayoutPixelsPerInch() {
    return static_cast<int>(std::lround(ScreenPixelsPerInch() * DesktopFontScale()));
}

int ScaleToScreen(int designPixels) {
    return MulDiv(designPixels, LayoutPixelsPerInch(), 96);
}
