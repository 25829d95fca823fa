#pragma once
// Texts and drawing measures of the busy display and the memory panel, kept free of widgets so that
// they can be tested on their own.

#include <QString>
#include <cstdint>

// value / 10 with one fractional digit in the user's locale, then "%": 453 → "45.3%" ("45,3%").
QString PercentText(int perMille);
// Filled width of a bar of the given width at a per-mille progress: width × progress / 1000, truncated
// toward zero, kept within 0..width.
int ProgressFillWidth(int width, int perMille);
// Left offset of text centred in a panel: (width − textWidth) / 2, truncated toward zero (negative when
// the text is wider than the panel).
int CenteredTextOffset(int width, int textWidth);
// " Memory used: " followed by the byte count with the user's thousands separators.
QString MemoryUsedText(std::uint64_t bytes);
