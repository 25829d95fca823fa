/*
 * Drives the test window through its busy state, from BeginProcess over SetProgress to EndProcess,
 * and checks the titles, the child controls and the status bar on the way. The start button has
 * two roles: it starts the operation when idle and asks before aborting when busy. Whole
 * operations are run by clicking it with Items and OnItem set, where OnItem lets a test step in at
 * a chosen item. Questions and error messages end up in Desktop.Fake, whose Answers must be filled
 * before the click that asks.
 */
#include "ShellFixture.h"
#include "TLinkLabel.h"
#include "TStatusBar.h"
#include "TestForm.h"

#include <QPushButton>
#include <QTimer>

namespace {
class BusyProtocol : public ShellFixture {};
} // namespace

TEST_F(BusyProtocol, SetProgressReportsOnlyChanges) {
    TTestForm form;
    form.BeginProcess();
    // BeginProcess leaves the progress at -1, outside the scale of 0 to 1000, so the first
    // SetProgress(0) still counts as a change and writes "0.0%".
    EXPECT_EQ(form.Progress(), -1);
    EXPECT_TRUE(form.SetProgress(0));
    EXPECT_EQ(ApplicationTitle(), QStringLiteral("0.0%"));
    // An unchanged value neither rewrites the title nor reports a change.
    SetApplicationTitle(QStringLiteral("marker"));
    EXPECT_FALSE(form.SetProgress(0));
    EXPECT_EQ(ApplicationTitle(), QStringLiteral("marker"));
    EXPECT_TRUE(form.SetProgress(1000));
    EXPECT_EQ(ApplicationTitle(), QStringLiteral("100.0%"));
    form.EndProcess();
    EXPECT_EQ(form.Progress(), 1000); // left as it was
}

TEST_F(BusyProtocol, OnlyTheApplicationTitleShowsThePercentage) {
    TTestForm form;
    const QString title = ApplicationTitle();
    const QString caption = form.windowTitle();
    // Both texts are later compared with the same saved title, so they must agree before the
    // operation starts.
    ASSERT_EQ(form.windowIconText(), title);

    form.BeginProcess();
    // Progress is counted in thousandths: 453 is shown as 45.3%.
    form.SetProgress(453);
    EXPECT_EQ(ApplicationTitle(), QStringLiteral("45.3%"));
    EXPECT_EQ(form.windowIconText(), QStringLiteral("45.3%"));
    EXPECT_EQ(form.windowTitle(), caption);

    form.EndProcess();
    EXPECT_EQ(ApplicationTitle(), title);
    EXPECT_EQ(form.windowIconText(), title);
    EXPECT_EQ(form.windowTitle(), caption);
}

TEST_F(BusyProtocol, PercentageFollowsTheUsersLocale) {
    // The fixture's TearDown puts the C locale back, so the German one does not reach later tests.
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    TTestForm form;
    form.BeginProcess();
    form.SetProgress(453);
    EXPECT_EQ(ApplicationTitle(), QStringLiteral("45,3%"));
    form.EndProcess();
}

TEST_F(BusyProtocol, EnablesDirectChildrenOnlyAndNeverTheStartButton) {
    TTestForm form;
    form.Edit->setEnabled(false);        // disabled before: enabled after
    form.NestedEdit->setEnabled(false);  // nested: not touched
    form.BeginProcess();

    EXPECT_TRUE(form.Busy());
    // The start button stays enabled because it is the control that aborts while the window is
    // busy.
    EXPECT_TRUE(form.StartButton->isEnabled());
    EXPECT_EQ(form.StartButton->text(), QStringLiteral("Abort"));
    // The members have different pointer types, and a braced list in a range-based for needs a
    // single one, hence the casts to QWidget*.
    for (QWidget* child : {static_cast<QWidget*>(form.CloseButton), static_cast<QWidget*>(form.AboutLabel),
                           static_cast<QWidget*>(form.StatusBar), static_cast<QWidget*>(form.Edit),
                           static_cast<QWidget*>(form.Container)})
        EXPECT_FALSE(child->isEnabled()) << child->metaObject()->className();
    EXPECT_EQ(form.StatusBar->PanelStyle(0), TPanelStyle::OwnerDraw);

    // EndProcess does not remember earlier states: it enables the direct children, even one
    // disabled beforehand. A control that must stay disabled has to be disabled again afterwards.
    form.EndProcess();
    EXPECT_FALSE(form.Busy());
    EXPECT_EQ(form.StartButton->text(), QStringLiteral("&Start"));
    EXPECT_TRUE(form.CloseButton->isEnabled());
    EXPECT_TRUE(form.AboutLabel->isEnabled());
    EXPECT_TRUE(form.StatusBar->isEnabled());
    EXPECT_TRUE(form.Edit->isEnabled());
    EXPECT_TRUE(form.Container->isEnabled());
    EXPECT_FALSE(form.NestedEdit->isEnabled()); // its own state was never touched
    EXPECT_EQ(form.StatusBar->PanelStyle(0), TPanelStyle::Text);
}

TEST_F(BusyProtocol, StartButtonStartsWhenIdleAndAsksBeforeAborting) {
    TTestForm form;
    form.StartButton->click();
    EXPECT_EQ(form.StartCount, 1);
    EXPECT_TRUE(Desktop.Fake.Questions.isEmpty());

    form.BeginProcess();
    // Answers are used from the front: the first click gets false, the second true. No operation
    // runs here, so the test itself has to call EndProcess.
    Desktop.Fake.Answers = {false, true};
    form.StartButton->click(); // Cancel: nothing happens
    EXPECT_EQ(form.AbortCount, 0);
    EXPECT_TRUE(form.Busy());
    form.StartButton->click(); // Yes: the abort is requested
    EXPECT_EQ(form.AbortCount, 1);
    EXPECT_TRUE(form.Busy()); // the operation itself ends the busy state
    EXPECT_EQ(form.StartCount, 1);
    EXPECT_EQ(Desktop.Fake.Questions, QStringList({"You really want to abort?", "You really want to abort?"}));
    form.EndProcess();
}

TEST_F(BusyProtocol, AbortPressedDuringTheOperationStopsIt) {
    TTestForm form;
    form.Items = 5000;
    form.OnItem = [&](int item) {
        // The user presses "Abort" while the operation runs; the press arrives with the next
        // message processing.
        if (item == 2000)
            QTimer::singleShot(0, form.StartButton, &QPushButton::click);
    };
    Desktop.Fake.Answers = {true};
    form.StartButton->click();
    EXPECT_EQ(form.AbortCount, 1);
    // The zero timer fires only when the operation processes messages, so a few more items may
    // pass after item 2000. Fewer than 100 are allowed, far from the 5000 of a full run.
    EXPECT_GT(form.ItemsDone, 2000);
    EXPECT_LT(form.ItemsDone, 2100);
    EXPECT_FALSE(form.Busy());
    EXPECT_EQ(form.StartButton->text(), QStringLiteral("&Start"));
    EXPECT_EQ(ApplicationTitle(), QStringLiteral("Ornavo ") + form.GetVersionText(false));
}

TEST_F(BusyProtocol, CancelledAbortLetsTheOperationFinish) {
    TTestForm form;
    form.Items = 3000;
    form.OnItem = [&](int item) {
        if (item == 100)
            QTimer::singleShot(0, form.StartButton, &QPushButton::click);
    };
    Desktop.Fake.Answers = {false};
    form.StartButton->click();
    EXPECT_EQ(Desktop.Fake.Questions.size(), 1);
    EXPECT_EQ(form.AbortCount, 0);
    EXPECT_EQ(form.ItemsDone, 3000);
    EXPECT_FALSE(form.Busy());
}

TEST_F(BusyProtocol, ErrorInTheOperationIsReportedAndTheWindowIsIdleAgain) {
    TTestForm form;
    form.Items = 10;
    form.OnItem = [](int item) {
        if (item == 5)
            throw std::runtime_error("operation failed");
    };
    // The exception must not leave click(): it is turned into one error message carrying its
    // what() text, and the busy state is ended.
    form.StartButton->click();
    ASSERT_EQ(Desktop.Fake.Messages.size(), 1u);
    EXPECT_EQ(Desktop.Fake.Messages[0].first, TShellSeam::TMessageKind::Error);
    EXPECT_EQ(Desktop.Fake.Messages[0].second, QStringLiteral("operation failed"));
    EXPECT_FALSE(form.Busy());
    EXPECT_TRUE(form.CloseButton->isEnabled());
}

TEST_F(BusyProtocol, ShowMemoryUsedWritesTheSecondPanel) {
    TTestForm form;
    form.ShowMemoryUsed();
    const QString text = form.StatusBar->PanelText(1);
    ASSERT_TRUE(text.startsWith(QStringLiteral(" Memory used: "))) << text.toStdString();
    bool ok = false;
    // The prefix is 14 characters long, counting its leading and trailing blanks, so mid(14)
    // starts at the first digit.
    const qulonglong bytes = text.mid(14).toULongLong(&ok); // C locale: no separators
    EXPECT_TRUE(ok);
    EXPECT_GT(bytes, 0u);
    EXPECT_TRUE(form.StatusBar->PanelText(0).isEmpty());
}
