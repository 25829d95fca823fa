// The list's popup commands, their shortcuts, and the status line.
#include "LocatorFixture.h"

#include "TStatusBar.h"

#include <QAction>
#include <QApplication>
#include <QContextMenuEvent>
#include <QDate>
#include <QLineEdit>
#include <QLocale>
#include <QMenu>
#include <QPushButton>
#include <QTest>

using ListCommandsTest = LocatorFixture;

TEST_F(ListCommandsTest, MenuEnableRules) {
    auto form = MakeForm();
    // Called directly, this applies the enable rules without showing a menu. Selecting needs at
    // least one line in the list, copying at least one selected line.
    form->PopupMenuPopup();
    EXPECT_FALSE(form->SelectMenuItem->isEnabled());
    EXPECT_FALSE(form->CopyMenuItem->isEnabled());

    // Picking a domain fills the list but selects nothing, so only the first command becomes
    // available.
    Pick(*form->DomainBox, "US");
    form->PopupMenuPopup();
    EXPECT_TRUE(form->SelectMenuItem->isEnabled());
    EXPECT_FALSE(form->CopyMenuItem->isEnabled());

    form->ListBox->item(1)->setSelected(true);
    form->PopupMenuPopup();
    EXPECT_TRUE(form->SelectMenuItem->isEnabled());
    EXPECT_TRUE(form->CopyMenuItem->isEnabled());
}

TEST_F(ListCommandsTest, MenuAppliesTheRulesWhenItOpens) {
    auto form = MakeForm();
    form->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(form.get()));
    // popup returns at once, unlike exec, so the test can go on while the menu is open. Nothing
    // here calls the rules by hand: opening the menu has to apply them.
    form->PopupMenu->popup(form->mapToGlobal(QPoint(20, 80)));
    EXPECT_FALSE(form->SelectMenuItem->isEnabled());
    // The menu is closed before the list changes, because the rules are applied on opening and the
    // next popup must be a new one.
    form->PopupMenu->hide();

    Pick(*form->DomainBox, "US");
    form->PopupMenu->popup(form->mapToGlobal(QPoint(20, 80)));
    EXPECT_TRUE(form->SelectMenuItem->isEnabled());
    EXPECT_FALSE(form->CopyMenuItem->isEnabled());
    form->PopupMenu->hide();
}

TEST_F(ListCommandsTest, CopyPutsTheSelectedLinesInListOrderEachEndedByCrLf) {
    auto form = MakeForm();
    Pick(*form->DomainBox, "FR");
    // The rows are selected out of order on purpose. Row n of the French list is 90.0.n.0 -
    // 90.0.n.255, so the copy must give 3, 7, 12 and not 12, 3, 7.
    for (int row : {12, 3, 7})
        form->ListBox->item(row)->setSelected(true);
    form->CopyMenuItemClick();
    EXPECT_EQ(Desktop.Fake.Clipboard,
              "90.0.3.0 - 90.0.3.255\r\n90.0.7.0 - 90.0.7.255\r\n90.0.12.0 - 90.0.12.255\r\n");
}

TEST_F(ListCommandsTest, CopyWithNothingSelectedEmptiesTheClipboard) {
    auto form = MakeForm();
    Pick(*form->DomainBox, "US");
    Desktop.Fake.Clipboard = "earlier text";
    // The handler itself doesn't refuse an empty selection: called directly, it replaces the old
    // text with an empty one. It is the disabled command that keeps a user's clipboard, as the
    // shortcut test shows.
    form->CopyMenuItemClick();
    EXPECT_EQ(Desktop.Fake.Clipboard, "");
}

TEST_F(ListCommandsTest, SelectAllSelectsEveryLine) {
    auto form = MakeForm();
    Pick(*form->DomainBox, "FR");
    form->SelectMenuItemClick();
    EXPECT_EQ(SelectedLines(*form->ListBox).size(), FrenchSegmentCount);
    // A list left with its updates off would no longer repaint, so they must be on again after the
    // selection.
    EXPECT_TRUE(form->ListBox->updatesEnabled());
    form->CopyMenuItemClick();
    // Each line brings one CR LF, the last one included, so the line ends count the copied lines.
    EXPECT_EQ(Desktop.Fake.Clipboard.count("\r\n"), FrenchSegmentCount);
    EXPECT_TRUE(Desktop.Fake.Clipboard.startsWith("90.0.0.0 - 90.0.0.255\r\n"));
}

TEST_F(ListCommandsTest, ShortcutsWorkOnTheListWithTheRulesOfTheMoment) {
    auto form = MakeForm();
    form->show();
    // The shortcuts need an active window with the focus in the list, which is why this waits for
    // more than the window being exposed.
    ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));
    form->ListBox->setFocus();

    // Empty list: nothing to select, nothing to copy.
    Desktop.Fake.Clipboard = "untouched";
    // No menu has been opened yet, so the shortcut has to follow the state of the list by itself.
    // With the copy command unavailable, the key leaves the clipboard alone.
    QTest::keyClick(form->ListBox, Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(Desktop.Fake.Clipboard, "untouched");

    Pick(*form->DomainBox, "US");
    // The focus is set again after the pick, so that the keys meet the list whatever had the focus
    // in between.
    form->ListBox->setFocus();
    QTest::keyClick(form->ListBox, Qt::Key_A, Qt::ControlModifier);
    EXPECT_EQ(SelectedLines(*form->ListBox).size(), 3);
    QTest::keyClick(form->ListBox, Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(Desktop.Fake.Clipboard, "3.0.0.0 - 3.0.0.255\r\n4.0.0.0 - 4.0.255.255\r\n8.8.8.0 - 8.8.8.255\r\n");
}

TEST_F(ListCommandsTest, StatusLineShowsMemoryThenTheDatabaseDate) {
    struct TCase {
        QLocale Locale;
        const char* Date;
    };
    const TCase cases[] = {
        {QLocale(QLocale::German, QLocale::Germany), "01.03.03"},
        {QLocale(QLocale::English, QLocale::UnitedStates), "3/1/03"},
    };
    for (const TCase& c : cases) {
        // The default locale is set before the form is made, so the form works under it from the
        // start. The same day, 1 March 2003, then reads 01.03.03 in German and 3/1/03 in American
        // English.
        QLocale::setDefault(c.Locale);
        auto form = MakeForm();
        // The panel stays empty until the first tick of the timer.
        EXPECT_TRUE(form->StatusBar->PanelText(1).isEmpty());
        // The second tick shows that the text is replaced: if it were appended, both phrases would
        // be there twice.
        for (int tick = 0; tick < 2; ++tick) {
            form->TimerTimer();
            const QString text = form->StatusBar->PanelText(1);
            SCOPED_TRACE(text.toStdString());
            // Exactly one memory text and one date, however many ticks.
            EXPECT_TRUE(text.startsWith(" Memory used: "));
            EXPECT_TRUE(text.endsWith(QStringLiteral(", Database created: ") + c.Date));
            EXPECT_EQ(text.count("Memory used"), 1);
            EXPECT_EQ(text.count("Database created"), 1);
        }
    }
}

namespace {
// Clicks the line at this row of the list with the mouse, as the user does. The platform follows a
// right-click with a request for the context menu, which the test's mouse does not make by itself.
void ClickLine(TSegmentList& list, int row, Qt::MouseButton button, Qt::KeyboardModifiers modifiers = {}) {
    // A line outside the visible part has a rectangle outside the viewport, where a click would
    // miss it, so the list scrolls there before the position is taken.
    list.scrollToItem(list.item(row));
    const QPoint at = list.visualItemRect(list.item(row)).center();
    QTest::mouseClick(list.viewport(), button, modifiers, at);
    if (button == Qt::RightButton) {
        // The request carries the same point twice, in viewport and in screen coordinates, and
        // goes to the viewport just as the click did.
        QContextMenuEvent request(QContextMenuEvent::Mouse, at, list.viewport()->mapToGlobal(at), modifiers);
        QApplication::sendEvent(list.viewport(), &request);
    }
}
} // namespace

TEST_F(ListCommandsTest, RightClickOpensTheMenuOverTheSelectionAsItStands) {
    auto form = MakeForm();
    form->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(form.get()));
    Pick(*form->DomainBox, "FR");
    // A plain click starts a new selection and Ctrl adds to it. Row 3 is left out, so the
    // selection has a gap that a range selection would fill.
    ClickLine(*form->ListBox, 1, Qt::LeftButton);
    ClickLine(*form->ListBox, 2, Qt::LeftButton, Qt::ControlModifier);
    ClickLine(*form->ListBox, 4, Qt::LeftButton, Qt::ControlModifier);
    const QStringList three{"90.0.1.0 - 90.0.1.255", "90.0.2.0 - 90.0.2.255", "90.0.4.0 - 90.0.4.255"};
    ASSERT_EQ(SelectedLines(*form->ListBox), three);

    // On lines inside the selection, with and without a modifier.
    for (const auto& [row, modifiers] : {std::pair{2, Qt::KeyboardModifiers()},
                                         std::pair{4, Qt::KeyboardModifiers(Qt::ShiftModifier)}}) {
        SCOPED_TRACE(row);
        ClickLine(*form->ListBox, row, Qt::RightButton, modifiers);
        EXPECT_TRUE(form->PopupMenu->isVisible());
        EXPECT_EQ(SelectedLines(*form->ListBox), three);
        EXPECT_TRUE(form->CopyMenuItem->isEnabled());
        // Closed on each pass, so that the next visibility check proves a new opening.
        form->PopupMenu->hide();
    }
    form->CopyMenuItem->trigger();
    // join puts CR LF only between the lines, so the last one is added by hand.
    EXPECT_EQ(Desktop.Fake.Clipboard, three.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n"));
}

TEST_F(ListCommandsTest, RightClickOnALineOutsideTheSelectionSelectsThatLineAlone) {
    auto form = MakeForm();
    form->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(form.get()));
    Pick(*form->DomainBox, "FR");
    // With nothing selected, and with other lines selected.
    ClickLine(*form->ListBox, 6, Qt::RightButton);
    EXPECT_EQ(SelectedLines(*form->ListBox), QStringList{"90.0.6.0 - 90.0.6.255"});
    EXPECT_TRUE(form->CopyMenuItem->isEnabled());
    form->PopupMenu->hide();
    // Ctrl adds row 2 to row 6, so two lines are selected when the right-click on row 9 comes;
    // both must lose their selection.
    ClickLine(*form->ListBox, 2, Qt::LeftButton, Qt::ControlModifier);
    ClickLine(*form->ListBox, 9, Qt::RightButton);
    EXPECT_EQ(SelectedLines(*form->ListBox), QStringList{"90.0.9.0 - 90.0.9.255"});
    // The current row moves along with the selection, to the line that was clicked.
    EXPECT_EQ(form->ListBox->currentRow(), 9);
    form->CopyMenuItem->trigger();
    EXPECT_EQ(Desktop.Fake.Clipboard, QStringLiteral("90.0.9.0 - 90.0.9.255\r\n"));
    form->PopupMenu->hide();
}

TEST_F(ListCommandsTest, RightClickKeepsTheLocatedLineSelected) {
    auto form = MakeForm();
    form->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(form.get()));
    form->IPEdit->setText(QStringLiteral("90.0.3.9"));
    form->StartButton->click();
    ClickLine(*form->ListBox, 3, Qt::RightButton);
    EXPECT_EQ(SelectedLines(*form->ListBox), QStringList{"90.0.3.0 - 90.0.3.255"});
    form->PopupMenu->hide();
}
