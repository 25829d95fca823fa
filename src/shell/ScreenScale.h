#pragma once
// Sizes designed at 96 pixels per inch, scaled to the screen's density.

// number × numerator / denominator with a 64-bit product, rounded to the nearest integer with halves
// away from zero; -1 when denominator is 0 or the result does not fit in 32 bits (as the classic
// MulDiv does).
int MulDiv(int number, int numerator, int denominator);

// Logical pixels per inch of the primary screen (96 without a screen).
int ScreenPixelsPerInch();

// A 96-dpi design size or coordinate on the current screen.
int ScaleToScreen(int designPixels);
