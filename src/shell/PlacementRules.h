#pragma once
// Checks applied to a remembered window placement before it is used, so that a stale or damaged
// setting cannot put the window off the screen or make it unusably small.

#include <QList>
#include <QRect>
#include <QSize>

// The stored window state (0 normal, 1 minimised, 2 maximised); anything else counts as normal.
int CorrectedWindowState(int storedState);
// True when the top edge of the window lies on one of the screens' available areas with at least
// MinVisibleWidth pixels of it, so that the user can grab the window there.
constexpr int MinVisibleWidth = 32;
bool LiesOnVisibleScreen(const QRect& window, const QList<QRect>& screens);
// The stored size, at most the screen's available size and at least the minimum in each direction
// (the minimum wins on a screen smaller than it). An empty screen size sets no upper bound.
QSize CorrectedSize(const QSize& stored, const QSize& minimum, const QSize& screen);
