/*
 * Turns remembered window values into usable ones, with no state and no access to the real
 * screens.
 */
#include "PlacementRules.h"

#include <algorithm>

int CorrectedWindowState(int storedState) {
    return storedState >= 0 && storedState <= 2 ? storedState : 0;
}

bool LiesOnVisibleScreen(const QRect& window, const QList<QRect>& screens) {
    // A width of 0 would lower the threshold below to 0, which every screen meets.
    if (window.width() <= 0)
        return false;
    const QRect topEdge(window.left(), window.top(), window.width(), 1);
    return std::any_of(screens.begin(), screens.end(), [&](const QRect& screen) {
        // Each screen is tested alone: 20 visible pixels on each of two screens do not add up to
        // 32.
        return screen.intersected(topEdge).width() >= std::min(MinVisibleWidth, window.width());
    });
}

QSize CorrectedSize(const QSize& stored, const QSize& minimum, const QSize& screen) {
    const QSize bounded = screen.isEmpty() ? stored : stored.boundedTo(screen);
    return bounded.expandedTo(minimum);
}
