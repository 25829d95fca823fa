/*
 * Checks the calculations behind the window's texts, sizes and placement with plain values,
 * without creating a window. Most tests walk a table of inputs and expected results and print the
 * input when a case fails. The state they share is Qt's default locale, which the percentage and
 * memory texts depend on, so those tests set it through TLocaleScope before formatting.
 */
#include "PlacementRules.h"
#include "ScreenScale.h"
#include "ShellTexts.h"
#include "TAnchorLayout.h"
#include "OrnavoVersion.h"
#include "VersionText.h"

#include <QLocale>
#include <climits>
#include <cstdlib>
#include <gtest/gtest.h>

namespace {
// Sets the default locale for a block. The destructor goes back to the C locale, not to the one
// found before, so an inner scope would not restore the locale of an outer one.
struct TLocaleScope {
    explicit TLocaleScope(const QLocale& locale) { QLocale::setDefault(locale); }
    ~TLocaleScope() { QLocale::setDefault(QLocale::c()); }
};
} // namespace

TEST(PercentText, OneFractionalDigitWithThePercentSign) {
    TLocaleScope scope{QLocale(QLocale::English, QLocale::UnitedStates)};
    // One step is a tenth of a percent, so a single decimal shows each value exactly and nothing
    // is rounded.
    const struct { int PerMille; const char* Text; } cases[] = {
        {453, "45.3%"}, {0, "0.0%"}, {1000, "100.0%"}, {1, "0.1%"}, {999, "99.9%"}, {10, "1.0%"}};
    for (const auto& c : cases)
        EXPECT_EQ(PercentText(c.PerMille), QString::fromLatin1(c.Text)) << c.PerMille;
}

TEST(PercentText, UsesTheDecimalCommaOfTheUsersLocale) {
    TLocaleScope scope{QLocale(QLocale::German, QLocale::Germany)};
    EXPECT_EQ(PercentText(453), QStringLiteral("45,3%"));
    EXPECT_EQ(PercentText(1000), QStringLiteral("100,0%"));
}

TEST(ProgressFillWidth, TruncatesTowardZero) {
    // The width is Width * PerMille / 1000 with the fraction dropped: 96 * 453 / 1000 = 43.488
    // gives 43, and 999 gives 95. A panel 96 wide is thus full only at 1000.
    const struct { int Width, PerMille, Filled; } cases[] = {
        {96, 1, 0}, {96, 10, 0}, {96, 11, 1}, {96, 453, 43}, {96, 999, 95}, {96, 1000, 96}, {96, 0, 0},
        {100, 505, 50}, {0, 500, 0}};
    for (const auto& c : cases)
        EXPECT_EQ(ProgressFillWidth(c.Width, c.PerMille), c.Filled) << c.Width << " x " << c.PerMille;
}

TEST(ProgressFillWidth, StaysInsideThePanelForValuesOutOfRange) {
    EXPECT_EQ(ProgressFillWidth(96, -1), 0);
    EXPECT_EQ(ProgressFillWidth(96, 5000), 96);
    // 96 * INT_MAX does not fit in 32 bits, so the value has to be limited before multiplying or
    // the product computed in a wider type.
    EXPECT_EQ(ProgressFillWidth(96, INT_MAX), 96);
}

TEST(CenteredTextOffset, HalfTheSpareWidthTruncatedTowardZero) {
    EXPECT_EQ(CenteredTextOffset(96, 31), 32);
    EXPECT_EQ(CenteredTextOffset(96, 96), 0);
    // (96 - 101) / 2 is -2.5, and integer division cuts it to -2. Rounding down would give -3.
    EXPECT_EQ(CenteredTextOffset(96, 101), -2); // wider text starts left of the panel
}

TEST(MemoryUsedText, BlankPrefixAndThousandsSeparators) {
    {
        TLocaleScope scope{QLocale(QLocale::English, QLocale::UnitedStates)};
        EXPECT_EQ(MemoryUsedText(1234567), QStringLiteral(" Memory used: 1,234,567"));
        EXPECT_EQ(MemoryUsedText(0), QStringLiteral(" Memory used: 0"));
        // Above 4 GiB the count is not cut to 32 bits.
        EXPECT_EQ(MemoryUsedText(5000000000ULL), QStringLiteral(" Memory used: 5,000,000,000"));
    }
    // The scope above has ended and reset the locale to C before the German one is set.
    TLocaleScope scope{QLocale(QLocale::German, QLocale::Germany)};
    EXPECT_EQ(MemoryUsedText(1234567), QStringLiteral(" Memory used: 1.234.567"));
}

TEST(MulDiv, RoundsToNearestWithHalvesAwayFromZero) {
    // Signs are handled for the quotient as a whole: -5 / 2 = -2.5 becomes -3, and -7 / -2 = 3.5
    // becomes 4. The -1 for a zero divisor or an overflow is also a possible ordinary result, so
    // callers cannot tell the two apart.
    const struct { int Number, Numerator, Denominator, Result; } cases[] = {
        {350, 96, 96, 350}, {250, 96, 96, 250},   // 96 dpi keeps the size
        {250, 120, 96, 313}, {350, 120, 96, 438}, // 312.5 and 437.5 round up
        {250, 144, 96, 375}, {350, 144, 96, 525},
        {5, 1, 2, 3}, {-5, 1, 2, -3}, {-7, 1, -2, 4}, {7, 1, 3, 2}, {8, 1, 3, 3},
        {INT_MAX, INT_MAX, INT_MAX, INT_MAX},       // 64-bit product
        {7, 1, 0, -1}, {INT_MAX, 2, 1, -1}};        // no divisor, no fit
    for (const auto& c : cases)
        EXPECT_EQ(MulDiv(c.Number, c.Numerator, c.Denominator), c.Result)
            << c.Number << " * " << c.Numerator << " / " << c.Denominator;
}

TEST(VersionText, ShortAndLongForms) {
    const TVersionNumbers version{1, 2, 0, 37};
    EXPECT_EQ(FormatVersion(version, true), QStringLiteral("1.2.0"));
    // The blank before the closing bracket belongs to the format. Window titles and default
    // settings names contain this long form.
    EXPECT_EQ(FormatVersion(version, false), QStringLiteral("v1.2.0 (build 37 )"));
}

TEST(VersionText, ComesFromTheProjectVersion) {
    const TVersionNumbers version = BuildVersion();
    // The macro must be a string literal, since it is joined to its neighbours at compile time. It
    // holds no build number, so that part comes from BuildVersion().
    EXPECT_EQ(FormatVersion(version, true), QStringLiteral(ORNAVO_VERSION_TEXT));
    EXPECT_EQ(FormatVersion(version, false),
              QStringLiteral("v" ORNAVO_VERSION_TEXT " (build %1 )").arg(version.Build));
}

TEST(PlacementRules, StateOutsideTheKnownOnesIsNormal) {
    const struct { int Stored, Used; } cases[] = {{0, 0}, {1, 1}, {2, 2}, {3, 0}, {-1, 0}, {INT_MIN, 0}};
    for (const auto& c : cases)
        EXPECT_EQ(CorrectedWindowState(c.Stored), c.Used) << c.Stored;
}

TEST(PlacementRules, PositionMustShowTheTopEdgeOnAScreen) {
    // The second screen starts at x = 1920 and is only 1024 high. A window at (2000, 1030) is
    // therefore below it, although the first screen reaches down to 1080.
    const QList<QRect> screens{QRect(0, 0, 1920, 1080), QRect(1920, 0, 1280, 1024)};
    EXPECT_TRUE(LiesOnVisibleScreen(QRect(100, 100, 442, 273), screens));
    EXPECT_TRUE(LiesOnVisibleScreen(QRect(2000, 900, 442, 273), screens));   // second screen
    EXPECT_TRUE(LiesOnVisibleScreen(QRect(-400, 10, 442, 273), screens));    // 42 px showing
    // -430 + 442 leaves 12 pixels on the screen, which is too few, while the 42 of the case above
    // are enough.
    EXPECT_FALSE(LiesOnVisibleScreen(QRect(-430, 10, 442, 273), screens));   // 12 px showing
    EXPECT_FALSE(LiesOnVisibleScreen(QRect(100, -20, 442, 273), screens));   // title bar above
    EXPECT_FALSE(LiesOnVisibleScreen(QRect(2000, 1030, 442, 273), screens)); // below the second
    EXPECT_FALSE(LiesOnVisibleScreen(QRect(-5000, -5000, 442, 273), screens));
    EXPECT_FALSE(LiesOnVisibleScreen(QRect(100, 100, 442, 273), {}));
}

TEST(PlacementRules, SizeBelowTheMinimumIsRaised) {
    const QSize screen(1024, 768);
    EXPECT_EQ(CorrectedSize(QSize(100, 600), QSize(350, 250), screen), QSize(350, 600));
    EXPECT_EQ(CorrectedSize(QSize(500, 10), QSize(350, 250), screen), QSize(500, 250));
    EXPECT_EQ(CorrectedSize(QSize(500, 300), QSize(350, 250), screen), QSize(500, 300));
    EXPECT_EQ(CorrectedSize(QSize(2147483647, 99999999), QSize(350, 250), screen), screen);
    // The minimum wins over the screen: on a screen of 300 x 200 the window still gets 350 x 250.
    // In the next case the invalid QSize() sets no upper limit, so 5000 stays.
    EXPECT_EQ(CorrectedSize(QSize(500, 300), QSize(350, 250), QSize(300, 200)), QSize(350, 250));
    EXPECT_EQ(CorrectedSize(QSize(5000, 300), QSize(350, 250), QSize()), QSize(5000, 300));
}

TEST(AnchorLayout, EdgesKeepTheirDistanceToTheAnchoredSides) {
    const QSize design(442, 273), grown(542, 323); // 100 wider, 50 higher
    const QRect control(8, 220, 75, 25);
    // The control ends 28 above the bottom of the design (273 - 245). Keeping that distance moves
    // it down by the 50 the window gained.
    EXPECT_EQ(TAnchorLayout::Arrange(control, Anchor::LeftBottom, design, grown), QRect(8, 270, 75, 25));
    EXPECT_EQ(TAnchorLayout::Arrange(control, Anchor::RightBottom, design, grown), QRect(108, 270, 75, 25));
    EXPECT_EQ(TAnchorLayout::Arrange(control, Anchor::LeftTop, design, grown), control);
    // Anchored on opposite sides, the control stretches instead of moving: 75 + 100 wide and 25 +
    // 50 high.
    EXPECT_EQ(TAnchorLayout::Arrange(control, Anchor::All, design, grown), QRect(8, 220, 175, 75));
    // Without anchors the control moves by half the growth on each axis: 8 + 50 = 58 and 220 + 25
    // = 245.
    EXPECT_EQ(TAnchorLayout::Arrange(control, 0, design, grown), QRect(58, 245, 75, 25));
    // Shrinking below the design never gives a negative size.
    EXPECT_EQ(TAnchorLayout::Arrange(control, Anchor::All, design, QSize(300, 100)).size(), QSize(0, 0));
}
