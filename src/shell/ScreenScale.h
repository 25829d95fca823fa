#pragma once
// Sizes designed at 96 pixels per inch, scaled to the screen's density.

// number × numerator / denominator with a 64-bit product, rounded to the nearest integer with halves
// away from zero; -1 when denominator is 0 or the result does not fit in 32 bits (as the classic
// MulDiv does).
int MulDiv(int number, int numerator, int denominator);

// Logical pixels per inch of the primary screen (96 without a screen).
int ScreenPixelsPerInch();

// The desktop's font size up to which the layout keeps its design size: a larger desktop font grows the
// layout (and the window's font) in proportion, as a larger screen density does.
inline constexpr double DesktopFontReferencePoints = 10.0;
// The desktop font's point size over DesktopFontReferencePoints, at least 1.
double DesktopFontScale();
// The screen's pixels per inch grown by the desktop font's scale: the density the layout is drawn for.
int LayoutPixelsPerInch();

// A 96-dpi design size or coordinate on the current screen, grown with a large desktop font.
int ScaleToScreen(int designPixels);
