// Listing a country: picks in either box, the other box following, shared codes, progress and abort.
#include "LocatorFixture.h"

#include "address/AddressText.h"

#include <QLineEdit>
#include <QPushButton>
#include <QTimer>

namespace {

QStringList FrenchLines(int count) {
    QStringList lines;
    for (int i = 0; i < count; ++i)
        lines << QStringLiteral("90.0.%1.0 - 90.0.%1.255").arg(i);
    return lines;
}

} // namespace

using ListingTest = LocatorFixture;

// One window serves all cases in turn, so each pick must also replace the lines and the box texts
// left by the case before it.
TEST_F(ListingTest, APickInEitherBoxListsTheCountryAndTheOtherBoxFollows) {
    struct TCase {
        bool ByDomain;
        const char* Picked;
        const char* OtherShows;
        QStringList Lines;
    };
    const TCase cases[] = {
        {true, "US", "United States", {"3.0.0.0 - 3.0.0.255", "4.0.0.0 - 4.0.255.255", "8.8.8.0 - 8.8.8.255"}},
        {false, "United States", "US", {"3.0.0.0 - 3.0.0.255", "4.0.0.0 - 4.0.255.255", "8.8.8.0 - 8.8.8.255"}},
        {true, "UK", "United Kingdom", {"62.0.0.0 - 62.0.15.255"}}, // text UK, code GB
        {false, "United Kingdom", "UK", {"62.0.0.0 - 62.0.15.255"}},
        {false, "Japan", "JP", {"210.128.0.0 - 210.128.255.255"}},
    };
    auto form = MakeForm();
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Picked);
        QComboBox& picked = c.ByDomain ? *form->DomainBox : *form->CountryBox;
        QComboBox& other = c.ByDomain ? *form->CountryBox : *form->DomainBox;
        // Pick emits activated itself and the listing runs inside that call, so the results can be
        // checked on the next line.
        Pick(picked, c.Picked);
        EXPECT_EQ(Lines(*form->ListBox), c.Lines);
        EXPECT_EQ(picked.currentText(), c.Picked);
        EXPECT_EQ(other.currentText(), c.OtherShows);
        // A pick names a country but no address, so there is no line to select and no whois page
        // to offer.
        EXPECT_TRUE(SelectedLines(*form->ListBox).isEmpty());
        EXPECT_FALSE(form->Busy());
        EXPECT_EQ(form->StartButton->text(), "&Locate");
        EXPECT_TRUE(form->MainPanel->isEnabled());
        EXPECT_FALSE(form->WhoisButton->isEnabled());
    }
}

// The listing sets both boxes by searching for the code, not by keeping the picked item. Picking
// "JE" therefore moves the domain box back to "FX", and the one "--" segment of the fixture is
// listed.
TEST_F(ListingTest, CountriesSharingACodeSelectTheFirstItemOfThatCodeInEachBox) {
    // FX, GG, IM and JE all carry "--": each box shows its first item with that code.
    auto form = MakeForm();
    for (const char* domain : {"FX", "GG", "IM", "JE"}) {
        SCOPED_TRACE(domain);
        Pick(*form->DomainBox, domain);
        EXPECT_EQ(form->DomainBox->currentText(), "FX");
        EXPECT_EQ(form->CountryBox->currentText(), "France, Metropolitan");
        EXPECT_EQ(Lines(*form->ListBox), QStringList{"193.0.0.0 - 193.0.0.255"});
    }
    for (const char* name : {"Jersey", "Man, Isle of", "Guernsey"}) {
        SCOPED_TRACE(name);
        Pick(*form->CountryBox, name);
        EXPECT_EQ(form->CountryBox->currentText(), "France, Metropolitan");
        EXPECT_EQ(form->DomainBox->currentText(), "FX");
        EXPECT_EQ(Lines(*form->ListBox), QStringList{"193.0.0.0 - 193.0.0.255"});
    }
}

// The fixture has no AQ delegation. Events are processed once per progress step, so a listing
// without lines has no rounds, yet it must still restore the caption and leave the busy state.
TEST_F(ListingTest, ACountryWithoutSegmentsEntersAndLeavesTheBusyState) {
    auto form = MakeForm<TCountingForm>();
    Pick(*form->CountryBox, "Antarctica");
    EXPECT_EQ(form->ListBox->count(), 0);
    EXPECT_EQ(form->DomainBox->currentText(), "AQ");
    EXPECT_FALSE(form->Busy());
    EXPECT_EQ(form->Progress(), -1); // entered (BeginProcess reset it) but no progress shown
    EXPECT_EQ(form->Rounds, 0);
    EXPECT_EQ(form->StartButton->text(), "&Locate");
}

// setCurrentIndex alone does not emit activated, which Qt keeps for the user's choices and Pick
// emits by hand. A listing moves both boxes itself, so reacting to plain index changes would start
// another listing from inside the first.
TEST_F(ListingTest, SelectionsMadeByTheProgramListNothing) {
    auto form = MakeForm();
    form->CountryBox->setCurrentIndex(form->CountryBox->findText("United States"));
    form->DomainBox->setCurrentIndex(form->DomainBox->findText("JP"));
    EXPECT_EQ(form->ListBox->count(), 0);
}

TEST_F(ListingTest, NegativeCodeOnlyClears) {
    auto form = MakeForm<TCountingForm>();
    Pick(*form->DomainBox, "US");
    // The three US lines leave the progress at 2 * 1000 / 3 = 666, which differs from the -1 of a
    // reset, so a wrongly entered busy state would show.
    const int progress = form->Progress();
    form->ListCountry(-1, nullptr);
    EXPECT_EQ(form->ListBox->count(), 0);
    EXPECT_EQ(form->DomainBox->currentIndex(), -1);
    EXPECT_EQ(form->CountryBox->currentIndex(), -1);
    EXPECT_FALSE(form->WhoisButton->isEnabled());
    EXPECT_EQ(form->Progress(), progress); // no busy state: the progress was not reset
}

TEST_F(ListingTest, EventsAreProcessedOncePerProgressStepWhileBusy) {
    auto form = MakeForm<TCountingForm>();
    Pick(*form->CountryBox, "France");
    EXPECT_EQ(Lines(*form->ListBox), FrenchLines(FrenchSegmentCount));
    // Fewer than 1000 segments: every line changes the per-mille value.
    EXPECT_EQ(form->Rounds, FrenchSegmentCount);
    // The progress keeps the value of the last line's step, 39 * 1000 / 40 = 975; it does not
    // reach 1000 at the end. The steps run 0, 25, 50 and so on, and the first 0 already differs
    // from the reset value -1.
    EXPECT_EQ(form->Progress(), (FrenchSegmentCount - 1) * 1000 / FrenchSegmentCount);
    // The events were processed in the busy state, with the start button as the abort button.
    EXPECT_EQ(form->StartCaptions.count("Abort"), FrenchSegmentCount);
    EXPECT_EQ(form->StartButton->text(), "&Locate");
}

TEST_F(ListingTest, ConfirmedAbortKeepsTheLinesSoFar) {
    auto form = MakeForm<TCountingForm>();
    form->PressAbortInRound = 7;
    // The answer must be in place before the pick, because the question is asked while Pick is
    // still running.
    Desktop.Fake.Answers = {true};
    Pick(*form->CountryBox, "France");
    EXPECT_EQ(Desktop.Fake.Questions, QStringList{"You really want to abort?"});
    // The line during whose events the user confirmed stays.
    EXPECT_EQ(Lines(*form->ListBox), FrenchLines(7));
    EXPECT_FALSE(form->Busy());
    EXPECT_EQ(form->StartButton->text(), "&Locate");
    EXPECT_TRUE(form->MainPanel->isEnabled());
    EXPECT_FALSE(form->WhoisButton->isEnabled());

    // The next listing runs to its end.
    form->PressAbortInRound = 0;
    // The new listing replaces the seven lines left by the abort: the count is 40, not 47.
    Pick(*form->DomainBox, "FR");
    EXPECT_EQ(form->ListBox->count(), FrenchSegmentCount);
}

// The press comes in one round only, so there is one question, and after the refusal all 40 lines
// must appear.
TEST_F(ListingTest, CancelledAbortLetsTheListingRunOn) {
    auto form = MakeForm<TCountingForm>();
    form->PressAbortInRound = 3;
    Desktop.Fake.Answers = {false};
    Pick(*form->CountryBox, "France");
    EXPECT_EQ(Desktop.Fake.Questions.size(), 1);
    EXPECT_EQ(form->ListBox->count(), FrenchSegmentCount);
}

TEST_F(ListingTest, AbortPressedFromTheEventLoopStopsAfterTheFirstLine) {
    // The press arrives as an ordinary queued event, handled in the listing's first round of events.
    auto form = MakeForm();
    QPushButton* start = form->StartButton;
    // A zero timer fires only when events are processed, which first happens inside the listing,
    // after its first line. By then the button means abort; a click before the listing would have
    // started a locate.
    QTimer::singleShot(0, start, [start] { start->click(); });
    Pick(*form->CountryBox, "France");
    EXPECT_EQ(Desktop.Fake.Questions.size(), 1);
    EXPECT_EQ(Lines(*form->ListBox), FrenchLines(1));
}

TEST_F(ListingTest, AbortedLocateSelectsNothingButKeepsTheWhoisPage) {
    auto form = MakeForm<TCountingForm>();
    form->PressAbortInRound = 5;
    form->IPEdit->setText("90.0.30.1"); // the 31st French segment
    form->StartButton->click();
    EXPECT_EQ(form->ListBox->count(), 5);
    EXPECT_TRUE(SelectedLines(*form->ListBox).isEmpty());
    EXPECT_EQ(form->WhoisPage(), "http://www.ripe.net/perl/whois?searchtext=90.0.30.1");
    EXPECT_TRUE(form->WhoisButton->isEnabled());
}
