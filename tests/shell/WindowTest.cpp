/*
 * Exercises a main window derived from the shared base form, from its scaled layout to the way it
 * is created, run and closed. The painting tests fix the status bar's colours, enter the busy
 * state, set a progress in thousandths, let the form draw into an off-screen image and then
 * examine single pixels. BeginProcess has to come before SetProgress and the drawing, and
 * EndProcess closes the bracket. The link label tests pass mouse coordinates straight to the
 * form's handlers, so no real pointer is involved. Opened addresses and error messages are read
 * back from the fixture's Desktop object.
 */
#include "RunApplication.h"
#include "base/Exception.h"
#include "ScreenScale.h"
#include "ShellFixture.h"
#include "TLinkLabel.h"
#include "TStatusBar.h"
#include "TestForm.h"

#include <QApplication>
#include <cmath>
#include <QImage>
#include <QPainter>
#include <QPushButton>
#include <QTimer>

namespace {
class Window : public ShellFixture {};

// Paints the busy progress panel of a status bar into an image with fixed colours.
QImage PaintProgressPanel(TTestForm& form, int perMille, int panelWidth) {
    // palette() gives a copy to edit, so the new colours take effect only through the setPalette
    // call below.
    QPalette palette = form.StatusBar->palette();
    palette.setColor(QPalette::Highlight, QColor(0, 0, 255));
    palette.setColor(QPalette::HighlightedText, QColor(255, 255, 255));
    palette.setColor(QPalette::Button, QColor(255, 255, 255)); // the panel's own face
    form.StatusBar->setPalette(palette);
    form.BeginProcess();
    form.SetProgress(perMille);
    // The image leaves a margin of 10 pixels left and right and 5 above and below the panel, so
    // drawing outside the panel shows up as damaged green.
    QImage image(panelWidth + 20, 30, QImage::Format_RGB32);
    image.fill(QColor(0, 255, 0)); // outside the panel: green
    QPainter painter(&image);
    // A painter on an image does not start with the status bar's font, so it is set here to draw
    // the text as the bar would.
    painter.setFont(form.StatusBar->font());
    form.StatusBarDrawPanel(*form.StatusBar, 0, painter, QRect(10, 5, panelWidth, 20));
    // Finishes the drawing and lets go of the image before it is handed back.
    painter.end();
    form.EndProcess();
    return image;
}

// Counts exact colour matches in one row for x from "from" up to but not including "to". An RGB32
// image reports its pixels as opaque, as qRgb does, so the two values can be compared directly.
int CountColumns(const QImage& image, int row, int from, int to, QRgb colour) {
    int count = 0;
    for (int x = from; x < to; ++x)
        count += image.pixel(x, row) == colour;
    return count;
}
} // namespace

TEST_F(Window, LayoutAtDesignSizeAndAnchorsOnResize) {
    TTestForm form;
    form.show();
    // Each design value is scaled on its own, and the bar's top is s(273) - s(19), not s(254).
    // Rounding can make these differ: at a factor of 1.25, rounded to nearest, 341 - 24 is 317,
    // while 254 alone gives 318.
    const auto s = [](int v) { return ScaleToScreen(v); };
    EXPECT_EQ(form.StartButton->geometry(), QRect(s(8), s(220), s(75), s(25)));
    EXPECT_EQ(form.CloseButton->geometry(), QRect(s(96), s(220), s(75), s(25)));
    EXPECT_EQ(form.AboutLabel->geometry(), QRect(s(287), s(220), s(145), s(28)));
    EXPECT_EQ(form.StatusBar->geometry(), QRect(0, s(273) - s(19), s(442), s(19)));
    EXPECT_EQ(form.StartButton->text(), QStringLiteral("&Start"));
    EXPECT_EQ(form.CloseButton->text(), QStringLiteral("Close"));
    EXPECT_EQ(form.StartButton->nextInFocusChain(), form.CloseButton);

    // The growth is in real pixels, so the expected offsets of 100 and 50 stay outside s(). The
    // start button follows the bottom edge, the link label the bottom and right edges, the
    // container stretches both ways and the edit stays where it was.
    form.resize(form.width() + 100, form.height() + 50);
    EXPECT_EQ(form.StartButton->geometry(), QRect(s(8), s(220) + 50, s(75), s(25)));
    EXPECT_EQ(form.AboutLabel->geometry(), QRect(s(287) + 100, s(220) + 50, s(145), s(28)));
    EXPECT_EQ(form.StatusBar->geometry(), QRect(0, s(273) - s(19) + 50, s(442) + 100, s(19)));
    EXPECT_EQ(form.Container->size(), QSize(s(426) + 100, s(150) + 50));
    EXPECT_EQ(form.Edit->pos(), QPoint(s(8), s(8)));
    // Panel 0 is 100 wide; the last panel runs to the right end of the bar.
    EXPECT_LT(form.StatusBar->PanelRect(0).right(), s(100));
    // Allows the last panel to stop up to three pixels short of the bar's width.
    EXPECT_GE(form.StatusBar->PanelRect(1).right(), form.StatusBar->width() - 3);
    form.close();
}

TEST_F(Window, ProgressBarFillsItsShareAndSwapsTheTextColours) {
    TTestForm form;
    const QRgb blue = qRgb(0, 0, 255), white = qRgb(255, 255, 255);
    const QImage image = PaintProgressPanel(form, 453, 96);
    // Row 24 is the panel's last row. The two counts below add up to the full 96 columns, so no
    // text may reach this row.
    const int bottom = 5 + 20 - 1;
    // 96 × 453 / 1000 = 43 columns of highlight, the remaining 53 of the panel's face.
    EXPECT_EQ(CountColumns(image, bottom, 10, 106, blue), 43);
    EXPECT_EQ(CountColumns(image, bottom, 10, 106, white), 53);
    EXPECT_EQ(image.pixel(9, bottom), qRgb(0, 255, 0));   // nothing left of the panel
    EXPECT_EQ(image.pixel(106, bottom), qRgb(0, 255, 0)); // nothing right of it
    // The text: light ink on the filled part, dark ink on the rest.
    bool inkOnFilled = false, inkOnRest = false;
    for (int y = 5; y < 25; ++y)
        for (int x = 10; x < 106; ++x) {
            // The panel starts at x = 10 and 43 columns are filled, so x = 53 is the first
            // unfilled one. A pixel that differs from its side's background counts as ink,
            // whatever its exact colour.
            const QRgb pixel = image.pixel(x, y);
            if (x < 53 && pixel != blue)
                inkOnFilled = true;
            if (x >= 53 && pixel != white)
                inkOnRest = true;
        }
    EXPECT_TRUE(inkOnFilled);
    EXPECT_TRUE(inkOnRest);
}

TEST_F(Window, UnfilledPartOfTheProgressIsThePanelsFaceInADarkScheme) {
    TTestForm form;
    // A dark scheme: white highlight text, dark panel face.
    QPalette palette = form.StatusBar->palette();
    palette.setColor(QPalette::Highlight, QColor(0, 0, 255));
    palette.setColor(QPalette::HighlightedText, QColor(255, 255, 255));
    // The face differs here from the white highlight text. In the previous test both are white, so
    // it could not tell which of the two colours fills the rest of the panel.
    palette.setColor(QPalette::Button, QColor(40, 40, 40));
    form.StatusBar->setPalette(palette);
    form.BeginProcess();
    form.SetProgress(250);
    QImage image(100, 20, QImage::Format_RGB32);
    image.fill(Qt::green);
    QPainter painter(&image);
    form.StatusBarDrawPanel(*form.StatusBar, 0, painter, QRect(0, 0, 100, 20));
    painter.end();
    form.EndProcess();
    // 250 thousandths of 100 columns are 25 filled, which leaves 75 in the face colour and none in
    // white.
    EXPECT_EQ(CountColumns(image, 19, 0, 100, qRgb(0, 0, 255)), 25);
    EXPECT_EQ(CountColumns(image, 19, 0, 100, qRgb(40, 40, 40)), 75);
    EXPECT_EQ(CountColumns(image, 19, 0, 100, qRgb(255, 255, 255)), 0);
}

TEST_F(Window, StatusBarTellsScreenReadersTheProgressAndThePanelTexts) {
    TTestForm form;
    EXPECT_EQ(form.StatusBar->accessibleName(), QStringLiteral("Status"));
    // The leading blank belongs to the panel text but must not appear in the description.
    form.StatusBar->SetPanelText(1, QStringLiteral(" Memory used: 1,234, Database created: 3/1/03"));
    EXPECT_EQ(form.StatusBar->accessibleDescription(), QStringLiteral("Memory used: 1,234, Database created: 3/1/03"));
    form.BeginProcess();
    // 453 thousandths read as 45.3%. The progress goes in front of the panel text and disappears
    // again with EndProcess.
    form.SetProgress(453);
    EXPECT_EQ(form.StatusBar->accessibleDescription(),
              QStringLiteral("Progress: 45.3%; Memory used: 1,234, Database created: 3/1/03"));
    form.EndProcess();
    EXPECT_EQ(form.StatusBar->accessibleDescription(), QStringLiteral("Memory used: 1,234, Database created: 3/1/03"));
}

TEST_F(Window, ALargeDesktopFontGrowsTheFontAndTheLayout) {
    // The application font is shared by the whole process, so it is kept here and put back before
    // the expectations and before the second form is built.
    const QFont original = QApplication::font();
    QFont large = original;
    large.setPointSizeF(16);
    QApplication::setFont(large);
    double scale = 0;
    QSize size, startButton;
    int fontPixels = 0;
    {
        // This form lives only in the inner block, so the values to check are copied out before it
        // is destroyed.
        TTestForm form;
        scale = DesktopFontScale();
        size = form.size();
        startButton = form.StartButton->size();
        fontPixels = form.font().pixelSize();
    }
    QApplication::setFont(original);
    TTestForm normal;
    EXPECT_DOUBLE_EQ(scale, 1.6);
    const int dpi = ScreenPixelsPerInch();
    // The enlarged resolution is rounded to a whole number before sizes are derived from it. At 96
    // dpi, 96 × 1.6 = 153.6 becomes 154, and the width is 442 × 154 / 96, about 709.
    const int grown = static_cast<int>(std::lround(dpi * 1.6));
    EXPECT_EQ(size, QSize(MulDiv(442, grown, 96), MulDiv(273, grown, 96)));
    EXPECT_EQ(startButton, QSize(MulDiv(75, grown, 96), MulDiv(25, grown, 96)));
    EXPECT_EQ(fontPixels, MulDiv(11, grown, 96));
    // The desktop's ordinary font keeps the design size.
    EXPECT_EQ(normal.size(), QSize(MulDiv(442, dpi, 96), MulDiv(273, dpi, 96)));
}

TEST_F(Window, WideTextIsClippedToThePanel) {
    TTestForm form;
    // The 8 pixel panel covers x 10 to 17 and y 5 to 24 of the image.
    const QImage image = PaintProgressPanel(form, 1000, 8); // "100.0%" is wider than 8 px
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            if (x < 10 || x >= 18 || y < 5 || y >= 25) {
                // Stops at the first stray pixel; a text that runs over would otherwise report a
                // long list of them.
                ASSERT_EQ(image.pixel(x, y), qRgb(0, 255, 0)) << x << "," << y;
            }
        }
    }
}

TEST_F(Window, OnlyPanelZeroOfItsOwnBarIsDrawn) {
    TTestForm form;
    QImage image(60, 30, QImage::Format_RGB32);
    image.fill(Qt::green);
    QPainter painter(&image);
    form.BeginProcess();
    // With progress under way a draw call would leave visible marks, so an untouched image means
    // that the calls below were ignored.
    form.SetProgress(500);
    form.StatusBarDrawPanel(*form.StatusBar, 1, painter, QRect(0, 0, 60, 30));
    // Panel 0 of a different bar: a matching index is not enough, the bar must be the form's own.
    TStatusBar other(nullptr, {100, 50});
    form.StatusBarDrawPanel(other, 0, painter, QRect(0, 0, 60, 30));
    // The right bar and panel, but a rectangle without width.
    form.StatusBarDrawPanel(*form.StatusBar, 0, painter, QRect(0, 0, 0, 30));
    painter.end();
    form.EndProcess();
    EXPECT_EQ(image.pixel(30, 15), QColor(Qt::green).rgb());
}

TEST_F(Window, AboutAddressNamesProductAndShortVersion) {
    TTestForm form;
    // The product part is the name that TTestForm::GetAppName returns.
    EXPECT_EQ(form.AboutAddress(), QStringLiteral("http://www.ornavo.org?prod=shelltest&ver=") + form.GetVersionText(true));
    EXPECT_TRUE(form.AboutLabel->text().contains(QStringLiteral("www.ornavo.org")));
    EXPECT_EQ(form.AboutLabel->cursor().shape(), Qt::PointingHandCursor);
}

TEST_F(Window, AboutLinkHoverUsesStrictBounds) {
    TTestForm form;
    form.show();
    TLinkLabel& label = *form.AboutLabel;
    form.AboutLabelMouseMove(0, 5); // first column is outside
    EXPECT_FALSE(label.HasMouseCapture());
    EXPECT_FALSE(label.font().underline());
    form.AboutLabelMouseMove(1, 1);
    EXPECT_TRUE(label.HasMouseCapture());
    EXPECT_TRUE(label.font().underline());
    // Column 0 and column width() are outside, 1 to width() - 1 inside; rows follow the same rule.
    form.AboutLabelMouseMove(label.width() - 1, label.height() - 1); // still inside
    EXPECT_TRUE(label.HasMouseCapture());
    form.AboutLabelMouseMove(label.width(), 5);
    EXPECT_FALSE(label.HasMouseCapture());
    EXPECT_FALSE(label.font().underline());
    // Enters the label again first, so that the move to row 0 has a capture to drop.
    form.AboutLabelMouseMove(5, 5);
    form.AboutLabelMouseMove(5, 0);
    EXPECT_FALSE(label.HasMouseCapture());
    form.close();
}

TEST_F(Window, AboutClickReleasesAndOpensTheAddressOnce) {
    TTestForm form;
    form.show();
    form.AboutLabelMouseMove(5, 5);
    // Without a capture to begin with, the release checked after the click would prove nothing.
    ASSERT_TRUE(form.AboutLabel->HasMouseCapture());
    form.AboutLabelClick();
    EXPECT_FALSE(form.AboutLabel->HasMouseCapture());
    EXPECT_FALSE(form.AboutLabel->font().underline());
    // Comparing the whole list also catches a second opening of the same address.
    EXPECT_EQ(Desktop.Fake.Urls, QStringList({form.AboutAddress()}));
    form.close();
}

TEST_F(Window, BusyStateDropsTheAboutCapture) {
    TTestForm form;
    form.show();
    form.AboutLabelMouseMove(5, 5);
    // Going busy must end a hover in progress, since the disabled label should not keep the mouse.
    form.BeginProcess();
    EXPECT_FALSE(form.AboutLabel->HasMouseCapture());
    EXPECT_FALSE(form.AboutLabel->isEnabled());
    form.EndProcess();
    form.close();
}

TEST_F(Window, CloseButtonClosesAndStoresThePlacement) {
    TTestForm form;
    form.show();
    form.CloseButton->click();
    EXPECT_FALSE(form.isVisible());
    // The settings key carries the form's application name.
    EXPECT_TRUE(Key(QStringLiteral("shelltest")).contains(QStringLiteral("State")));
}

TEST_F(Window, EntryReportsAFailedCreationWithoutRunningTheLoop) {
    // The form already exists when the exception leaves the factory, so unwinding destroys it and
    // RunMainForm never receives a window. The return type is spelled out because the body has no
    // return statement to deduce it from.
    const int result = RunMainForm([]() -> std::unique_ptr<TUtilMainForm> {
        auto form = std::make_unique<TTestForm>();
        throw Exception("The file country.ip4 is not valid or unknown IPv4 database file");
    });
    EXPECT_EQ(result, 1);
    // Guards the element access below.
    ASSERT_EQ(Desktop.Fake.Messages.size(), 1u);
    EXPECT_EQ(Desktop.Fake.Messages[0].second,
              QStringLiteral("The file country.ip4 is not valid or unknown IPv4 database file"));
    EXPECT_EQ(Desktop.Fake.Messages[0].first, TShellSeam::TMessageKind::Error);
}

TEST_F(Window, EntryShowsTheWindowAndRunsUntilItIsClosed) {
    TUtilMainForm* created = nullptr;
    bool wasVisible = false;
    const int result = RunMainForm([&]() -> std::unique_ptr<TUtilMainForm> {
        auto form = std::make_unique<TTestForm>();
        // Ownership leaves with the return below, so a plain pointer is kept for the callback.
        created = form.get();
        // A zero timer fires only once an event loop runs, so the callback sees the window as the
        // loop does. Closing it there is what lets RunMainForm return. With the form as context,
        // the callback is dropped if the form is destroyed first.
        QTimer::singleShot(0, form.get(), [&] {
            wasVisible = created->isVisible();
            created->close();
        });
        return form;
    });
    EXPECT_EQ(result, 0);
    EXPECT_TRUE(wasVisible);
}
