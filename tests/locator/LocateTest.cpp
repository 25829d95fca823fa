// Locate: address forms, host names, unknown addresses and hosts, the whois page and its button.
#include "LocatorFixture.h"

#include "address/AddressText.h"
#include "core/DatabaseFixture.h"

#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>

using LocateTest = LocatorFixture;

// The window is shared by all cases, and ExpectLocated wants the message list empty without
// clearing it, so a message from one case also fails those after it. Neighbouring cases mostly
// differ in country, so stale boxes or lines would be noticed.
TEST_F(LocateTest, LocatedAddressSelectsItsLineAndOffersItsRegistrysPage) {
    const TLocateCase cases[] = {
        {"8.8.8.8", "8.8.8.8", "United States", "8.8.8.0 - 8.8.8.255",
         "http://whois.arin.net/cgi-bin/whois.pl?queryinput=8.8.8.8"},
        {"62.0.15.255", "62.0.15.255", "United Kingdom", "62.0.0.0 - 62.0.15.255",
         "http://www.ripe.net/perl/whois?searchtext=62.0.15.255"},
        {"210.128.5.6", "210.128.5.6", "Japan", "210.128.0.0 - 210.128.255.255",
         "http://wq.apnic.net/apnic-bin/whois.pl?searchtext=210.128.5.6"},
        {"200.0.0.9", "200.0.0.9", "Brazil", "200.0.0.0 - 200.0.0.255",
         "http://lacnic.net/cgi-bin/lacnic/whois?qr=200.0.0.9"},
        // Short numeric forms are rewritten as the full dotted quad; IANA's segment uses ARIN's page.
        {"10.1", "10.0.0.1", "Germany", "10.0.0.0 - 10.0.255.255",
         "http://whois.arin.net/cgi-bin/whois.pl?queryinput=10.0.0.1"},
        {"4.65535", "4.0.255.255", "United States", "4.0.0.0 - 4.0.255.255",
         "http://whois.arin.net/cgi-bin/whois.pl?queryinput=4.0.255.255"},
        {"0x3000001", "3.0.0.1", "United States", "3.0.0.0 - 3.0.0.255",
         "http://whois.arin.net/cgi-bin/whois.pl?queryinput=3.0.0.1"},
        {"90.0.39.7", "90.0.39.7", "France", "90.0.39.0 - 90.0.39.255",
         "http://www.ripe.net/perl/whois?searchtext=90.0.39.7"},
        // The window reads its edit as the system does: what follows a blank is no part of the address
        // (ornavo-cli refuses such a line), and a mapped address is the IPv4 address it holds.
        {"8.8.8.9 junk", "8.8.8.9", "United States", "8.8.8.0 - 8.8.8.255",
         "http://whois.arin.net/cgi-bin/whois.pl?queryinput=8.8.8.9"},
        {"::ffff:62.0.1.2", "62.0.1.2", "United Kingdom", "62.0.0.0 - 62.0.15.255",
         "http://www.ripe.net/perl/whois?searchtext=62.0.1.2"},
    };
    auto form = MakeForm();
    for (const TLocateCase& c : cases) {
        ExpectLocated(*form, c);
        // The button reads "Abort" during a listing, so this shows that each locate has left the
        // busy state before the next one starts.
        EXPECT_EQ(form->StartButton->text(), "&Locate") << c.Typed;
    }
}

// Locate only prepares the page; the desktop is asked to open it when the button is clicked, and
// then exactly once.
TEST_F(LocateTest, WhoisButtonOpensThePage) {
    auto form = MakeForm();
    Locate(*form, "62.0.1.2");
    form->WhoisButton->click();
    EXPECT_EQ(Desktop.Fake.Urls, QStringList{"http://www.ripe.net/perl/whois?searchtext=62.0.1.2"});
}

TEST_F(LocateTest, UnknownAddressTellsAndClears) {
    auto form = MakeForm();
    // A successful locate comes first, so that there are lines, box selections and an enabled
    // button for the failed one to clear.
    Locate(*form, "8.8.8.8");
    ASSERT_TRUE(form->WhoisButton->isEnabled());
    Locate(*form, "192.0.2.1");
    ASSERT_EQ(Desktop.Fake.Messages.size(), 1u);
    EXPECT_EQ(Desktop.Fake.Messages[0].second, "Unknown IP-segment");
    EXPECT_EQ(form->IPEdit->text(), "192.0.2.1");
    EXPECT_EQ(form->ListBox->count(), 0);
    EXPECT_EQ(form->DomainBox->currentIndex(), -1);
    EXPECT_EQ(form->CountryBox->currentIndex(), -1);
    EXPECT_FALSE(form->WhoisButton->isEnabled());
}

TEST_F(LocateTest, UnknownHostReportsTheResolversMessageAndChangesNothing) {
    auto form = MakeForm();
    Locate(*form, "8.8.8.8");
    // The state is saved before the failing lookup. Unlike an address in no segment, which clears
    // the window, a name that yields no address must leave the earlier result in place.
    const QStringList lines = Lines(*form->ListBox);
    const QString page = form->WhoisPage();

    // A label longer than DNS allows: the resolver refuses it without sending a query anywhere.
    const QString unknown = QString(64, u'a') + QStringLiteral(".invalid");
    Locate(*form, unknown);
    ASSERT_EQ(Desktop.Fake.Messages.size(), 1u);
    EXPECT_EQ(Desktop.Fake.Messages[0].first, TShellSeam::TMessageKind::Error);
    // The wording of the resolver's message depends on the system, so the test asks only that
    // there is one and that it is not the unknown segment text.
    EXPECT_FALSE(Desktop.Fake.Messages[0].second.isEmpty());
    EXPECT_NE(Desktop.Fake.Messages[0].second, "Unknown IP-segment");
    EXPECT_EQ(form->IPEdit->text(), unknown);
    EXPECT_EQ(Lines(*form->ListBox), lines);
    EXPECT_EQ(SelectedLines(*form->ListBox), QStringList{"8.8.8.0 - 8.8.8.255"});
    EXPECT_EQ(form->CountryBox->currentText(), "United States");
    EXPECT_EQ(form->WhoisPage(), page);
    EXPECT_TRUE(form->WhoisButton->isEnabled());
    EXPECT_FALSE(form->Busy());
}

TEST_F(LocateTest, HostNameIsReplacedByItsAddress) {
    // localhost resolves from the hosts file, without a network; its address is in no segment here.
    auto form = MakeForm();
    Locate(*form, "localhost");
    // The edit is rewritten as soon as the name is resolved, before the segment search has its
    // say, so the address stays there although no segment holds it.
    EXPECT_EQ(form->IPEdit->text(), "127.0.0.1");
    ASSERT_EQ(Desktop.Fake.Messages.size(), 1u);
    EXPECT_EQ(Desktop.Fake.Messages[0].second, "Unknown IP-segment");
}

// The whois page belongs to a located address. After a pick the listed country may be another one,
// so the old page must no longer be on offer.
TEST_F(LocateTest, APickAfterALocateDisablesTheWhoisButton) {
    auto form = MakeForm();
    Locate(*form, "8.8.8.8");
    ASSERT_TRUE(form->WhoisButton->isEnabled());
    Pick(*form->DomainBox, "JP");
    EXPECT_FALSE(form->WhoisButton->isEnabled());
    EXPECT_TRUE(SelectedLines(*form->ListBox).isEmpty());
}

TEST_F(LocateTest, EnterLocatesAndEscapeCloses) {
    auto form = MakeForm();
    form->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(form.get()));
    form->IPEdit->setFocus();
    QTest::keyClicks(form->IPEdit, "210.128.0.1");
    // The key goes to the edit, not to the start button, so the locate runs only if the window
    // passes Enter on to that button.
    QTest::keyClick(form->IPEdit, Qt::Key_Return);
    EXPECT_EQ(form->CountryBox->currentText(), "Japan");
    EXPECT_EQ(SelectedLines(*form->ListBox), QStringList{"210.128.0.0 - 210.128.255.255"});

    // Enter on the focused whois button presses that button, not Locate.
    form->WhoisButton->setFocus();
    QTest::keyClick(form->WhoisButton, Qt::Key_Return);
    EXPECT_EQ(Desktop.Fake.Urls, QStringList{"http://wq.apnic.net/apnic-bin/whois.pl?searchtext=210.128.0.1"});

    // Escape has to work while typing, so it is sent to the edit. The test still owns the form
    // through its pointer and can ask for its visibility after it has closed.
    QTest::keyClick(form->IPEdit, Qt::Key_Escape);
    EXPECT_FALSE(form->isVisible());
}

TEST_F(LocateTest, LocatedLineIsCurrentAndScrolledIntoView) {
    // The last of the forty French lines lies far below the list's first screenful.
    auto form = MakeForm();
    // The window must really be shown: without a laid out viewport, neither the scroll position
    // nor the item's rectangle would mean anything.
    form->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(form.get()));
    Locate(*form, "90.0.39.7");
    // Lets pending layout and scroll work finish before the geometry is read.
    QCoreApplication::processEvents();
    const QListWidgetItem* item = form->ListBox->currentItem();
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(item->text(), "90.0.39.0 - 90.0.39.255");
    // visualItemRect is given in viewport coordinates, so it can be compared with the viewport's
    // own rectangle; contains demands that the whole line is visible, not just a part of it.
    const QRect shown = form->ListBox->visualItemRect(item);
    EXPECT_TRUE(form->ListBox->viewport()->rect().contains(shown)) << shown.y();
    EXPECT_GT(form->ListBox->verticalScrollBar()->value(), 0);
}

TEST_F(LocateTest, FocusReturnsToTheEditWithItsTextSelected) {
    auto form = MakeForm();
    form->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(form.get()));
    // QApplication::focusWidget gives a widget only while one of the program's windows is active,
    // so being exposed is not enough here.
    form->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));
    // Typed and Enter pressed in the edit, or Locate clicked; found or in no segment.
    struct TCase {
        const char* Typed;
        const char* Shown;
        bool ByEnter;
    };
    // The cases cross both ways of starting with both outcomes, since a found address and an
    // unknown one end the locate differently.
    const TCase cases[] = {
        {"90.0.7.1", "90.0.7.1", true},
        {"10.1", "10.0.0.1", false},
        {"192.0.2.1", "192.0.2.1", true},
        {"192.0.2.2", "192.0.2.2", false},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Typed);
        form->IPEdit->setText(c.Typed);
        if (c.ByEnter) {
            form->IPEdit->setFocus();
            QTest::keyClick(form->IPEdit, Qt::Key_Return);
        } else {
            // click() does not move the focus. Without this line the edit could still hold it from
            // the case before, and the focus check would pass without the window doing anything.
            form->StartButton->setFocus();
            form->StartButton->click();
        }
        EXPECT_EQ(QApplication::focusWidget(), form->IPEdit);
        EXPECT_EQ(form->IPEdit->text(), c.Shown);
        EXPECT_EQ(form->IPEdit->selectedText(), c.Shown);
    }
    // So the next address replaces the last as it is typed.
    QTest::keyClicks(QApplication::focusWidget(), "62.0.0.1");
    EXPECT_EQ(form->IPEdit->text(), "62.0.0.1");
}

TEST_F(LocateTest, AnEmptyEditAsksForAnAddressWithoutALookup) {
    auto form = MakeForm();
    // Gives the window a result that the two empty inputs below must leave alone.
    form->IPEdit->setText(QStringLiteral("8.8.8.8"));
    form->StartButton->click();
    const QStringList lines = Lines(*form->ListBox);
    for (const char* typed : {"", "   "}) {
        SCOPED_TRACE(std::string("\"") + typed + "\"");
        // Cleared in each pass, so that the size of 1 below counts this input's message only.
        Desktop.Fake.Messages.clear();
        form->IPEdit->setText(typed);
        form->StartButton->click();
        ASSERT_EQ(Desktop.Fake.Messages.size(), 1u);
        EXPECT_EQ(Desktop.Fake.Messages[0].first, TShellSeam::TMessageKind::Plain);
        EXPECT_EQ(Desktop.Fake.Messages[0].second, "Please type an IP address or a host name.");
        // The edit is not trimmed: the three blanks are still there afterwards.
        EXPECT_EQ(form->IPEdit->text(), typed);
        EXPECT_EQ(Lines(*form->ListBox), lines);
        EXPECT_EQ(form->CountryBox->currentText(), "United States");
        EXPECT_TRUE(form->WhoisButton->isEnabled());
    }
}

TEST_F(LocateTest, AfrinicSegmentOpensAfrinicsPage) {
    // Files built from the registries' statistics carry AFRINIC as registry 6.
    WriteDatabase(FDatabasePath, fixture::File("IPBB", '0',
                                               fixture::TBinaryBody()
                                                   .Count(1)
                                                   .Center(6, "AFRINIC")
                                                   .Count(0)
                                                   .Count(1)
                                                   .Block(StrToIPv4("41.0.0.0"), 65536, 20071126, "ZA", 6)
                                                   .Bytes()));
    auto form = MakeForm();
    Locate(*form, "41.0.2.3");
    EXPECT_EQ(SelectedLines(*form->ListBox), QStringList{"41.0.0.0 - 41.0.255.255"});
    ASSERT_TRUE(form->WhoisButton->isEnabled());
    form->WhoisButton->click();
    EXPECT_EQ(Desktop.Fake.Urls, QStringList{"https://rdap.afrinic.net/rdap/ip/41.0.2.3"});
}
