// The window from the keyboard, as a user works it: the focus at start, type-ahead and arrows in the
// closed boxes, blanks around a pasted address, a paste of several lines, long lines and their tooltips.
#include "LocatorFixture.h"

#include "TBulkLookupWindow.h"
#include "TBulkTableModel.h"
#include "TStatusBar.h"

#include <QApplication>
#include <QHelpEvent>
#include <QScrollBar>
#include <QTest>
#include <QToolTip>

namespace {

class KeyboardTest : public LocatorFixture {
protected:
    // Keys go where the focus is, as they do for a user: not to a control the test names.
    static void Type(const char* text) {
        for (const char* c = text; *c != '\0'; ++c)
            QTest::keyClick(static_cast<QWidget*>(nullptr), *c);
    }
    static void Press(Qt::Key key, Qt::KeyboardModifiers modifiers = {}) {
        QTest::keyClick(static_cast<QWidget*>(nullptr), key, modifiers);
    }
    static std::unique_ptr<TZelkMainForm> Shown(std::unique_ptr<TZelkMainForm> form) {
        form->show();
        form->activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(form.get()));
        return form;
    }
};

} // namespace

TEST_F(KeyboardTest, TheWindowOpensWithTheFocusInTheAddressField) {
    auto form = Shown(MakeForm());
    EXPECT_EQ(QApplication::focusWidget(), form->IPEdit);
    Type("8.8.8.8");
    Press(Qt::Key_Return);
    EXPECT_TRUE(Desktop.Fake.Messages.empty());
    EXPECT_EQ(form->CountryBox->currentText(), QStringLiteral("United States"));
    EXPECT_EQ(SelectedLines(*form->ListBox), QStringList{"8.8.8.0 - 8.8.8.255"});
}

TEST_F(KeyboardTest, TypeAheadInAClosedBoxReachesTheCountryAndTheFocusStays) {
    auto form = Shown(MakeForm());
    form->CountryBox->setFocus();
    Type("ger");
    // One listing, once the typing pauses, of the country the three letters name.
    QTRY_COMPARE(form->DomainBox->currentText(), QStringLiteral("DE"));
    EXPECT_EQ(form->CountryBox->currentText(), QStringLiteral("Germany"));
    EXPECT_EQ(Lines(*form->ListBox), QStringList{"10.0.0.0 - 10.0.255.255"});
    EXPECT_EQ(QApplication::focusWidget(), form->CountryBox);

    // Arrows step country by country, and the next Tab goes on to the list.
    const int germany = form->CountryBox->currentIndex();
    Press(Qt::Key_Down);
    Press(Qt::Key_Down);
    EXPECT_EQ(form->CountryBox->currentIndex(), germany + 2);
    const QVariant code = form->CountryBox->currentData();
    QTRY_COMPARE(form->DomainBox->currentData(), code);
    EXPECT_EQ(QApplication::focusWidget(), form->CountryBox);
    Press(Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), form->ListBox);
}

TEST_F(KeyboardTest, EachListingGivesTheFocusBackToTheBoxThatHadIt) {
    auto form = Shown(MakeForm());
    form->DomainBox->setFocus();
    Type("fr");
    QTRY_COMPARE(form->ListBox->count(), FrenchSegmentCount);
    EXPECT_EQ(QApplication::focusWidget(), form->DomainBox);
    EXPECT_TRUE(form->DomainBox->isEnabled());
}

TEST_F(KeyboardTest, BlanksTabsAndLineEndsAroundTheAddressAreIgnored) {
    auto form = MakeForm();
    for (const char* typed : {" 8.8.8.8", "8.8.8.8 ", "\t8.8.8.8\r\n", "\n 8.8.8.8\t"}) {
        SCOPED_TRACE(typed);
        ExpectLocated(*form, {typed, "8.8.8.8", "United States", "8.8.8.0 - 8.8.8.255",
                              "http://whois.arin.net/cgi-bin/whois.pl?queryinput=8.8.8.8"});
    }
    // Only blanks is still no address.
    Locate(*form, " \t ");
    ASSERT_EQ(Desktop.Fake.Messages.size(), 1u);
    EXPECT_EQ(Desktop.Fake.Messages[0].second, QStringLiteral("Please type an IP address or a host name."));
}

TEST_F(KeyboardTest, APasteOfSeveralLinesOpensTheBulkLookupWithAllOfThem) {
    auto form = Shown(MakeForm());
    form->IPEdit->setText(QStringLiteral("typed"));
    Desktop.Fake.Clipboard = QStringLiteral("8.8.8.8\n90.0.1.1\n\n8.8.8.8\n");
    Press(Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(form->IPEdit->text(), QStringLiteral("typed")); // nothing of the paste kept in the field
    auto* bulk = form->BulkLookupWindow();
    ASSERT_NE(bulk, nullptr);
    EXPECT_TRUE(bulk->isVisible());
    QTRY_VERIFY(!bulk->Running());
    ASSERT_EQ(bulk->Model().rowCount(), 2);
    EXPECT_EQ(bulk->Model().CellText(0, TBulkTableModel::AddressColumn), QStringLiteral("8.8.8.8"));
    EXPECT_EQ(bulk->Model().CellText(0, TBulkTableModel::CountColumn), QStringLiteral("2"));
    EXPECT_EQ(bulk->Model().CellText(1, TBulkTableModel::CountryColumn), QStringLiteral("France"));

    // One line pastes into the field as always.
    form->activateWindow();
    form->IPEdit->setFocus();
    form->IPEdit->clear();
    Desktop.Fake.Clipboard = QStringLiteral("8.8.4.4");
    Press(Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(form->IPEdit->text(), QStringLiteral("8.8.4.4"));
}

TEST_F(KeyboardTest, LongLinesScrollSidewaysAndTheirTooltipShowsThemWhole) {
    auto form = MakeForm();
    form->resize(form->minimumSize());
    form->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(form.get()));
    // Japan in this fixture: an IPv4 line, then a long IPv6 line.
    const std::string delegations = FixtureDelegations() +
                                    "apnic|JP|ipv6|2001:200:1234:5678:9abc::|80|19990813|allocated\n";
    form.reset();
    WriteDatabase(FDatabasePath, "IPDB10" "0" "x" "20030301" + delegations);
    form = MakeForm();
    form->resize(form->minimumSize());
    form->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(form.get()));
    Pick(*form->CountryBox, "Japan");
    ASSERT_EQ(form->ListBox->count(), 2);
    const QString longLine = form->ListBox->item(1)->text();
    EXPECT_EQ(longLine, QStringLiteral("2001:200:1234:5678:9abc:: - 2001:200:1234:5678:9abc:ffff:ffff:ffff"));
    const int textWidth = form->ListBox->fontMetrics().horizontalAdvance(longLine);
    ASSERT_GT(textWidth, form->ListBox->viewport()->width()); // the case of the fault: wider than the list
    QApplication::processEvents();
    // Every line is as wide as the longest text, which the list scrolls to.
    EXPECT_GE(form->ListBox->visualItemRect(form->ListBox->item(0)).width(), textWidth);
    EXPECT_GT(form->ListBox->horizontalScrollBar()->maximum(), 0);

    const QPoint at = form->ListBox->visualItemRect(form->ListBox->item(1)).center();
    QHelpEvent help(QEvent::ToolTip, at, form->ListBox->viewport()->mapToGlobal(at));
    QApplication::sendEvent(form->ListBox->viewport(), &help);
    QTRY_COMPARE(QToolTip::text(), longLine);
    QToolTip::hideText();
}

TEST_F(KeyboardTest, TheListAndTheFieldsHaveAccessibleNames) {
    auto form = MakeForm();
    EXPECT_EQ(form->ListBox->accessibleName(), QStringLiteral("Segments"));
    EXPECT_EQ(form->IPEdit->accessibleName(), QStringLiteral("IP-address or Hostname"));
    EXPECT_EQ(form->CountryBox->accessibleName(), QStringLiteral("Country"));
    EXPECT_EQ(form->DomainBox->accessibleName(), QStringLiteral("Domain"));
    form->TimerTimer();
    EXPECT_TRUE(form->StatusBar->accessibleDescription().contains(QStringLiteral("Database created: ")));
}
