/*
 * Checks how a window's placement travels between its settings key and the screen. Stored values
 * are read while the form is constructed, and closing or destroying a form that was shown writes
 * them back. Most tests either fill the key first or let an earlier window do it, then look at the
 * geometry, the key and the messages in Desktop.Fake. Integers out of range are corrected
 * silently, while values that are no 32-bit integers produce an error message.
 */
#include "ScreenScale.h"
#include "ShellFixture.h"
#include "TestForm.h"

#include <QGuiApplication>
#include <QScreen>

namespace {
class Placement : public ShellFixture {
protected:
    QRect ScreenArea() const { return QGuiApplication::primaryScreen()->availableGeometry(); }
};

// QSettings cannot be copied, so the argument has to be a temporary such as the result of Key(),
// which is built in place. Sorting makes the comparison independent of the order in which the keys
// are stored.
QStringList SortedKeys(QSettings settings) {
    QStringList keys = settings.allKeys();
    keys.sort();
    return keys;
}
} // namespace

TEST_F(Placement, CreationPutsTheVersionIntoTitleAndCaptionAndScalesTheMinimum) {
    TTestForm form;
    const QString expected = QStringLiteral("Ornavo ") + form.GetVersionText(false);
    EXPECT_EQ(ApplicationTitle(), expected);
    EXPECT_EQ(form.windowTitle(), expected);
    EXPECT_EQ(form.windowIconText(), expected);
    const int dpi = ScreenPixelsPerInch();
    // The minimum is designed for 96 dpi: at 120 dpi, 350 x 250 becomes 438 x 313.
    EXPECT_EQ(form.minimumSize(), QSize(MulDiv(350, dpi, 96), MulDiv(250, dpi, 96)));
    EXPECT_EQ(form.size(), QSize(ScaleToScreen(442), ScaleToScreen(273)));
}

TEST_F(Placement, FirstRunWithoutKeyIsCentredAndANormalCloseWritesFiveValues) {
    {
        TTestForm form;
        form.show();
        const QPoint centre = ScreenArea().center();
        // Two pixels of tolerance absorb the rounding when odd sizes are halved.
        EXPECT_LE(std::abs(form.geometry().center().x() - centre.x()), 2);
        EXPECT_LE(std::abs(form.geometry().center().y() - centre.y()), 2);
        form.resize(500, 400);
        form.move(30, 40);
        form.close();
        QSettings key = Key(QStringLiteral("shelltest"));
        EXPECT_EQ(SortedKeys(Key(QStringLiteral("shelltest"))),
                  QStringList({"Height", "Left", "State", "Top", "Width"}));
        // The position is that of pos(), which includes the window frame, while width and height
        // leave the frame out. The form still exists after close(), so it can be compared with the
        // key.
        EXPECT_EQ(key.value("Top").toInt(), form.pos().y());
        EXPECT_EQ(key.value("Left").toInt(), form.pos().x());
        EXPECT_EQ(key.value("Width").toInt(), 500);
        EXPECT_EQ(key.value("Height").toInt(), 400);
        EXPECT_EQ(key.value("State").toInt(), 0);
    }
    // The next run takes the stored size and position instead of centring.
    TTestForm again;
    again.show();
    EXPECT_EQ(again.size(), QSize(500, 400));
    EXPECT_EQ(again.pos(), QPoint(30, 40));
    again.close();
}

TEST_F(Placement, MaximisedCloseWritesOnlyTheState) {
    TTestForm form;
    form.showMaximized();
    form.close();
    // The bounds of a maximised window are left out, otherwise the next normal window would take
    // the size of the screen.
    EXPECT_EQ(SortedKeys(Key(QStringLiteral("shelltest"))), QStringList({"State"}));
    EXPECT_EQ(Key(QStringLiteral("shelltest")).value("State").toInt(), 2);
}

TEST_F(Placement, MaximisedCloseKeepsTheBoundsOfAnEarlierRun) {
    {
        QSettings key = Key(QStringLiteral("shelltest"));
        key.setValue("Top", 50);
        key.setValue("Left", 60);
        key.setValue("Width", 480);
        key.setValue("Height", 300);
        key.setValue("State", 0);
    }
    TTestForm form;
    form.showMaximized();
    form.close();
    QSettings key = Key(QStringLiteral("shelltest"));
    EXPECT_EQ(key.value("State").toInt(), 2);
    // The bounds come from the earlier run: a maximised close overwrites State and leaves the
    // others in place.
    EXPECT_EQ(key.value("Width").toInt(), 480);
    EXPECT_EQ(key.value("Top").toInt(), 50);
}

TEST_F(Placement, StoredMaximisedStateIsRestoredWithoutReadingTheBounds) {
    {
        QSettings key = Key(QStringLiteral("shelltest"));
        key.setValue("State", 2);
        key.setValue("Top", "not a number"); // never read
    }
    TTestForm form;
    // The state is a set of flags and is already in force after construction, before the window is
    // shown.
    EXPECT_TRUE(form.windowState() & Qt::WindowMaximized);
    EXPECT_TRUE(Desktop.Fake.Messages.empty());
}

TEST_F(Placement, StoredValueThatIsNoIntegerIsReportedAndTheWindowStillOpens) {
    {
        QSettings key = Key(QStringLiteral("shelltest"));
        key.setValue("State", 0);
        key.setValue("Top", 20);
        key.setValue("Left", 20);
        key.setValue("Width", "wide");
        key.setValue("Height", 400);
    }
    TTestForm form;
    // The ASSERT guards the access to the first message, and also shows that the one bad value is
    // reported just once.
    ASSERT_EQ(Desktop.Fake.Messages.size(), 1u);
    EXPECT_EQ(Desktop.Fake.Messages[0].first, TShellSeam::TMessageKind::Error);
    const QString message = Desktop.Fake.Messages[0].second;
    EXPECT_TRUE(message.contains(QStringLiteral("'Width'"))) << message.toStdString();
    EXPECT_TRUE(message.contains(QStringLiteral("\"wide\""))) << message.toStdString();
    // Title, caption and minimum size were set before the placement was read.
    EXPECT_EQ(form.windowTitle(), QStringLiteral("Ornavo ") + form.GetVersionText(false));
    EXPECT_EQ(form.minimumSize().width(), MulDiv(350, ScreenPixelsPerInch(), 96));
    // The valid height of 400 is not applied either: one unreadable value leaves the designed size
    // as a whole.
    EXPECT_EQ(form.size(), QSize(ScaleToScreen(442), ScaleToScreen(273)));
}

TEST_F(Placement, NumbersBeyond32BitsAreNoIntegersEither) {
    // This is 2 to the power of 32. Cut to 32 bits it would become 0, a valid state, and the
    // damage would go unnoticed.
    Key(QStringLiteral("shelltest")).setValue("State", "4294967296");
    TTestForm form;
    ASSERT_EQ(Desktop.Fake.Messages.size(), 1u);
    EXPECT_TRUE(Desktop.Fake.Messages[0].second.contains(QStringLiteral("'State'")));
}

TEST_F(Placement, DamagedValuesAreCorrected) {
    {
        QSettings key = Key(QStringLiteral("shelltest"));
        key.setValue("State", 7);      // unknown state: normal
        key.setValue("Top", -5000);    // off every screen: centred instead
        key.setValue("Left", -5000);
        key.setValue("Width", 10);     // below the minimum
        key.setValue("Height", 5000);  // above the screen: the screen's height
    }
    TTestForm form;
    form.show();
    EXPECT_EQ(form.windowState(), Qt::WindowNoState);
    EXPECT_EQ(form.width(), form.minimumWidth());
    EXPECT_EQ(form.height(), ScreenArea().height());
    // All five values are integers, so they are corrected without a message.
    EXPECT_TRUE(Desktop.Fake.Messages.empty());
    const int centreX = ScreenArea().center().x();
    EXPECT_LE(std::abs(form.geometry().center().x() - centreX), 2);
}

TEST_F(Placement, DefaultNameIsTheTrimmedLowerCaseTitle) {
    SetApplicationTitle(QStringLiteral(" \tOrnavo"));
    TDefaultNameForm form;
    // The name is taken from the title after the version was added. A window with the default name
    // therefore uses a different key once the version changes.
    EXPECT_EQ(form.GetAppName(), QStringLiteral("ornavo ") + form.GetVersionText(false).toLower());
    form.show();
    form.close();
    EXPECT_TRUE(Key(form.GetAppName()).contains(QStringLiteral("State")));
}

TEST_F(Placement, WindowDestroyedWithoutCloseStillStoresUnderItsName) {
    {
        TTestForm form;
        form.show();
        // The end of this block destroys the form without close(), so the size must be stored on
        // the way through destruction.
        form.resize(480, 320);
    }
    EXPECT_EQ(Key(QStringLiteral("shelltest")).value("Width").toInt(), 480);
}

// Construction and destruction alone must leave the key empty, which is why the storing tests show
// their window first.
TEST_F(Placement, WindowNeverShownStoresNothing) {
    { TTestForm form; }
    EXPECT_TRUE(Key(QStringLiteral("shelltest")).allKeys().isEmpty());
}
