// Locate with IPv6 addresses: the edit's RFC 5952 text, the country's IPv6 segments with the located one
// selected, the whois page with the IPv6 address, mapped addresses, unknown segments, and box picks.
#include "LocatorFixture.h"
#include "TStatusBar.h"

#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>

namespace {

constexpr int JapaneseIPv6Count = 40;

// The fixture's IPv4 lines and IPv6 segments of four registries. Japan's are many /64s, so that the
// located one lies far below the first screenful; the lines come unsorted, as a file may have them.
std::string IPv6Delegations() {
    std::string text = FixtureDelegations();
    text += "arin|US|ipv6|2001:400::|32|19990803|allocated\n"
            "ripencc|DE|ipv6|2a00:1000::|29|20070206|allocated\n"
            "lacnic|BR|ipv6|2001:1280::|32|20020828|allocated\n";
    for (int i = JapaneseIPv6Count; i >= 1; --i)
        text += "apnic|JP|ipv6|2001:200:0:" + QString::number(i, 16).toStdString() + "::|64|19990813|allocated\n";
    return text;
}

QStringList JapaneseIPv6Lines() {
    QStringList lines;
    for (int i = 1; i <= JapaneseIPv6Count; ++i)
        lines << QStringLiteral("2001:200:0:%1:: - 2001:200:0:%1:ffff:ffff:ffff:ffff").arg(i, 0, 16);
    return lines;
}

class LocateIPv6Test : public LocatorFixture {
protected:
    void SetUp() override {
        LocatorFixture::SetUp();
        WriteDatabase(FDatabasePath, "IPDB10" "0" "x" "20030301" + IPv6Delegations());
    }
};

} // namespace

TEST_F(LocateIPv6Test, LocatedAddressIsRewrittenAndItsSegmentSelectedWithTheRegistrysPage) {
    const TLocateCase cases[] = {
        {"2001:0200:0000:0027:0000:0000:0000:0001", "2001:200:0:27::1", "Japan",
         "2001:200:0:27:: - 2001:200:0:27:ffff:ffff:ffff:ffff",
         "http://wq.apnic.net/apnic-bin/whois.pl?searchtext=2001:200:0:27::1"},
        {"2001:400:0:0:0:0:0:0", "2001:400::", "United States", "2001:400:: - 2001:400:ffff:ffff:ffff:ffff:ffff:ffff",
         "http://whois.arin.net/cgi-bin/whois.pl?queryinput=2001:400::"},
        {"2A00:1007:FFFF:0:0:1:0:0", "2a00:1007:ffff::1:0:0", "Germany",
         "2a00:1000:: - 2a00:1007:ffff:ffff:ffff:ffff:ffff:ffff",
         "http://www.ripe.net/perl/whois?searchtext=2a00:1007:ffff::1:0:0"},
        {"2001:1280::10.0.0.1", "2001:1280::a00:1", "Brazil",
         "2001:1280:: - 2001:1280:ffff:ffff:ffff:ffff:ffff:ffff",
         "http://lacnic.net/cgi-bin/lacnic/whois?qr=2001:1280::a00:1"},
    };
    auto form = MakeForm();
    for (const TLocateCase& c : cases)
        ExpectLocated(*form, c);
    form->WhoisButton->click();
    EXPECT_EQ(Desktop.Fake.Urls, QStringList{"http://lacnic.net/cgi-bin/lacnic/whois?qr=2001:1280::a00:1"});
}

TEST_F(LocateIPv6Test, ListsTheCountrysIPv4ThenIPv6SegmentsInOrderUnderTheBusyProtocol) {
    auto form = MakeForm<TCountingForm>();
    form->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(form.get()));
    Locate(*form, "2001:200:0:28::1");
    QCoreApplication::processEvents();
    // The IPv4 segment, then the IPv6 segments in address order, and events processed once per line
    // of the whole listing while busy.
    constexpr int lines = 1 + JapaneseIPv6Count;
    EXPECT_EQ(Lines(*form->ListBox), QStringList{"210.128.0.0 - 210.128.255.255"} + JapaneseIPv6Lines());
    EXPECT_EQ(form->Rounds, lines);
    EXPECT_EQ(form->StartCaptions.count("Abort"), lines);
    EXPECT_EQ(form->Progress(), (lines - 1) * 1000 / lines);
    EXPECT_FALSE(form->Busy());
    // The located line (the last) is current and scrolled into view.
    const QListWidgetItem* item = form->ListBox->currentItem();
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(item->text(), JapaneseIPv6Lines().back());
    EXPECT_TRUE(form->ListBox->viewport()->rect().contains(form->ListBox->visualItemRect(item)));
    EXPECT_GT(form->ListBox->verticalScrollBar()->value(), 0);
}

TEST_F(LocateIPv6Test, MappedAddressIsLocatedAsItsIPv4Address) {
    auto form = MakeForm();
    Locate(*form, "::FFFF:8.8.8.8");
    EXPECT_EQ(form->IPEdit->text(), "8.8.8.8");
    EXPECT_EQ(form->CountryBox->currentText(), "United States");
    EXPECT_EQ(SelectedLines(*form->ListBox), QStringList{"8.8.8.0 - 8.8.8.255"});
    EXPECT_EQ(form->WhoisPage(), "http://whois.arin.net/cgi-bin/whois.pl?queryinput=8.8.8.8");
}

TEST_F(LocateIPv6Test, AddressInNoSegmentTellsAndClears) {
    auto form = MakeForm();
    Locate(*form, "2001:200:0:27::1");
    ASSERT_TRUE(form->WhoisButton->isEnabled());
    Locate(*form, "2001:DB8:0::1"); // between the segments of the database
    ASSERT_EQ(Desktop.Fake.Messages.size(), 1u);
    EXPECT_EQ(Desktop.Fake.Messages[0].first, TShellSeam::TMessageKind::Plain);
    EXPECT_EQ(Desktop.Fake.Messages[0].second, "Unknown IP-segment");
    EXPECT_EQ(form->IPEdit->text(), "2001:db8::1");
    EXPECT_EQ(form->ListBox->count(), 0);
    EXPECT_EQ(form->DomainBox->currentIndex(), -1);
    EXPECT_EQ(form->CountryBox->currentIndex(), -1);
    EXPECT_FALSE(form->WhoisButton->isEnabled());

    Locate(*form, "2a00:1008::"); // one past the end of Germany's /29
    EXPECT_EQ(Desktop.Fake.Messages.size(), 2u);
    EXPECT_EQ(form->ListBox->count(), 0);
}

TEST_F(LocateIPv6Test, APickListsBothFamiliesWithNothingSelected) {
    auto form = MakeForm();
    Locate(*form, "2001:200:0:5::");
    ASSERT_EQ(SelectedLines(*form->ListBox), QStringList{JapaneseIPv6Lines()[4]});
    Pick(*form->CountryBox, "Japan");
    EXPECT_EQ(Lines(*form->ListBox), QStringList{"210.128.0.0 - 210.128.255.255"} + JapaneseIPv6Lines());
    EXPECT_TRUE(SelectedLines(*form->ListBox).isEmpty());
    EXPECT_FALSE(form->WhoisButton->isEnabled());
    // An IPv4 locate selects its line in the same listing.
    Locate(*form, "210.128.3.4");
    EXPECT_EQ(Lines(*form->ListBox).size(), 1 + JapaneseIPv6Count);
    EXPECT_EQ(SelectedLines(*form->ListBox), QStringList{"210.128.0.0 - 210.128.255.255"});
}

TEST_F(LocateIPv6Test, AbortCoversTheWholeListingAndTellsHowMuchIsShown) {
    auto form = MakeForm<TCountingForm>();
    form->PressAbortInRound = 3; // on the second IPv6 line
    Locate(*form, "2001:200:0:28::1");
    EXPECT_EQ(Lines(*form->ListBox), QStringList{"210.128.0.0 - 210.128.255.255"} + JapaneseIPv6Lines().mid(0, 2));
    EXPECT_TRUE(SelectedLines(*form->ListBox).isEmpty()); // the located line was not reached
    EXPECT_EQ(form->ListingNote(), QStringLiteral("Listing stopped: 3 of 41 segments shown"));
    EXPECT_TRUE(form->StatusBar->PanelText(1).startsWith(QStringLiteral(" Listing stopped: 3 of 41 segments shown. Memory used: ")));
    EXPECT_TRUE(form->StatusBar->PanelText(1).contains(QStringLiteral(", Database created: ")));
    // A listing that runs to its end takes the note away.
    form->PressAbortInRound = 0;
    Pick(*form->CountryBox, "Japan");
    EXPECT_TRUE(form->ListingNote().isEmpty());
    form->TimerTimer();
    EXPECT_FALSE(form->StatusBar->PanelText(1).contains(QStringLiteral("stopped")));
}

TEST_F(LocateIPv6Test, TextThatIsNoAddressStillGoesToTheResolver) {
    // A zone or a prefix length makes the text no address; the lookup fails and nothing changes.
    auto form = MakeForm();
    Locate(*form, "2001:200:0:5::");
    const QStringList lines = Lines(*form->ListBox);
    for (const char* text : {"2001:200::1%eth0", "2001:200::/32"}) {
        Desktop.Fake.Messages.clear();
        Locate(*form, text);
        ASSERT_EQ(Desktop.Fake.Messages.size(), 1u) << text;
        EXPECT_EQ(Desktop.Fake.Messages[0].first, TShellSeam::TMessageKind::Error);
        EXPECT_EQ(form->IPEdit->text(), text);
        EXPECT_EQ(Lines(*form->ListBox), lines);
    }
}
