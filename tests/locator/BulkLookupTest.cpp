// The bulk lookup: addresses found in log lines, the table of distinct addresses (counts, sort,
// filter), its CSV export against `ornavo-cli locate --format csv`, copy, and cancel.
#include "LocatorFixture.h"

#include "Commands.h"
#include "TBulkLookupWindow.h"
#include "TBulkTableModel.h"
#include "base/Exception.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTableView>
#include <QTest>

#include <fstream>
#include <sstream>

namespace {

// Gathers the addresses in the order the callback gets them, spelled as in the line: 2001:DB8::2
// keeps its capitals. Each view is copied into a string, so the result doesn't depend on how long
// the line lives. An input of another kind fails the test but is still collected, so the list
// comparison shows it too.
std::vector<std::string> AddressesIn(std::string_view line, TAddressPick pick) {
    std::vector<std::string> found;
    ForEachAddressInLine(line, pick, [&found](std::string_view text, const TInputText& input) {
        EXPECT_EQ(input.Kind, TInputKind::Address);
        found.emplace_back(text);
    });
    return found;
}

using Strings = std::vector<std::string>;

class BulkLookupTest : public LocatorFixture {
protected:
    // The fixture's lines and a country whose name holds a comma, which CSV quotes.
    void SetUp() override {
        LocatorFixture::SetUp();
        WriteDatabase(FDatabasePath, "IPDB10" "0" "x" "20030301" + FixtureDelegations() +
                                         "ripencc|PS|ipv4|91.0.0.0|256|20010101|allocated\n"
                                         "ripencc|DE|ipv6|2a00:1000::|29|20070206|allocated\n");
    }

    // Locates the text in a bulk window of this database and waits for the table.
    std::unique_ptr<TBulkLookupWindow> Located(TIPv4Database& database, const QString& text, bool all = false) {
        auto window = std::make_unique<TBulkLookupWindow>(database);
        // Index 0 takes the first address of each line, index 1 takes all of them. It has to be
        // set before LocateText, which starts the lookup.
        window->PickBox->setCurrentIndex(all ? 1 : 0);
        window->LocateText(text);
        // The lookup is still running when LocateText returns, and qWaitFor handles events until
        // it ends or ten seconds pass. The checks are EXPECT because ASSERT needs a function that
        // returns void; after a timeout the window is returned all the same and the test goes on
        // with the failure recorded.
        EXPECT_TRUE(window->Running());
        EXPECT_EQ(window->LocateButton->text(), QStringLiteral("Cancel"));
        EXPECT_TRUE(QTest::qWaitFor([&] { return !window->Running(); }, 10000));
        EXPECT_EQ(window->LocateButton->text(), QStringLiteral("&Locate"));
        return window;
    }

    // Reads the rows as the model holds them at the moment, so the result follows the last sort
    // and the current filter.
    static QStringList Column(TBulkTableModel& model, int column) {
        QStringList texts;
        for (int row = 0; row < model.rowCount(); ++row)
            texts << model.CellText(row, column);
        return texts;
    }

    // Each call loads the file SetUp wrote into a database of its own. The windows take it by
    // reference, so a test declares the database before its windows; locals are destroyed in
    // reverse order and the window goes first.
    std::unique_ptr<TIPv4Database> OpenDatabase() {
        auto database = std::make_unique<TIPv4Database>();
        database->LoadFromFile(FDatabasePath);
        return database;
    }
};

} // namespace

TEST(BulkAddressesInLine, FindsTheAddressesOfALogLine) {
    struct TCase {
        const char* Line;
        Strings First;
        Strings All;
    };
    const TCase cases[] = {
        {R"(8.8.8.8 - - [16/Dec/2026:03:51:16 +0000] "GET /a HTTP/1.1" 200 512)", {"8.8.8.8"}, {"8.8.8.8"}},
        {"client 10.0.0.1 via 2001:db8::1 to 90.0.3.4.", {"10.0.0.1"}, {"10.0.0.1", "2001:db8::1", "90.0.3.4"}},
        {"from 10.1.2.3:8080 and [2001:DB8::2]:443", {"10.1.2.3"}, {"10.1.2.3", "2001:DB8::2"}},
        {"mapped ::ffff:8.8.4.4 here", {"::ffff:8.8.4.4"}, {"::ffff:8.8.4.4"}},
        // Versions, short forms, times, MAC addresses and runs glued to words are no addresses.
        {"HTTP/1.1 version 2.0.3 at 12:34:56 mac 00:1a:2b:3c:4d:5e", {}, {}},
        {"id=x1.2.3.4 1.2.3.4y 1.2.3 300.1.1.1", {}, {}},
        {"", {}, {}},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Line);
        EXPECT_EQ(AddressesIn(c.Line, TAddressPick::FirstPerLine), c.First);
        EXPECT_EQ(AddressesIn(c.Line, TAddressPick::All), c.All);
    }
}

TEST_F(BulkLookupTest, TableHasOneRowPerDistinctAddressWithItsCount) {
    auto database = OpenDatabase();
    const QString log = QStringLiteral("8.8.8.8 GET /\n"
                                       "90.0.1.7 GET /a\n"
                                       "  \n"
                                       "no address on this line\n"
                                       "8.8.8.8 GET /b from 90.0.2.1\n"
                                       "1.2.3.4 POST\n"
                                       "2a00:1000::5 GET\n");
    auto window = Located(*database, log);
    TBulkTableModel& model = window->Model();
    EXPECT_EQ(Column(model, TBulkTableModel::AddressColumn),
              (QStringList{"8.8.8.8", "90.0.1.7", "1.2.3.4", "2a00:1000::5"}));
    EXPECT_EQ(Column(model, TBulkTableModel::CountColumn), (QStringList{"2", "1", "1", "1"}));
    // An address in no segment keeps its row, with the code, country, registry and segment left
    // empty.
    EXPECT_EQ(Column(model, TBulkTableModel::CodeColumn), (QStringList{"US", "FR", "", "DE"}));
    EXPECT_EQ(Column(model, TBulkTableModel::CountryColumn), (QStringList{"United States", "France", "", "Germany"}));
    EXPECT_EQ(Column(model, TBulkTableModel::RegistryColumn), (QStringList{"ARIN", "RIPE", "", "RIPE"}));
    EXPECT_EQ(Column(model, TBulkTableModel::SegmentColumn),
              (QStringList{"8.8.8.0 - 8.8.8.255", "90.0.1.0 - 90.0.1.255", "",
                           "2a00:1000:: - 2a00:1007:ffff:ffff:ffff:ffff:ffff:ffff"}));
    EXPECT_TRUE(window->SummaryLabel->text().startsWith(
        QStringLiteral("6 lines, 5 addresses, 4 distinct, 1 not located, 1 lines without an address")));
    EXPECT_EQ(window->RegistryLabel->text(), QStringLiteral("Per registry: ARIN: 2, RIPE: 2"));

    // Every address of a line: the second address of line 5 counts too.
    auto all = Located(*database, log, true);
    EXPECT_EQ(Column(all->Model(), TBulkTableModel::AddressColumn),
              (QStringList{"8.8.8.8", "90.0.1.7", "90.0.2.1", "1.2.3.4", "2a00:1000::5"}));
}

TEST_F(BulkLookupTest, SortsByAnyColumnAndFiltersAsTheUserTypes) {
    auto database = OpenDatabase();
    auto window = Located(*database, QStringLiteral("90.0.9.1\n8.8.8.8\n90.0.1.1\n8.8.8.8\n8.8.8.8\n2a00:1000::1\n90.0.1.1\n"));
    TBulkTableModel& model = window->Model();
    window->Table->sortByColumn(TBulkTableModel::CountColumn, Qt::DescendingOrder);
    EXPECT_EQ(Column(model, TBulkTableModel::AddressColumn),
              (QStringList{"8.8.8.8", "90.0.1.1", "90.0.9.1", "2a00:1000::1"}));
    // Addresses don't sort as text, which would put 2a00:1000::1 first: IPv4 comes before IPv6.
    window->Table->sortByColumn(TBulkTableModel::AddressColumn, Qt::AscendingOrder);
    EXPECT_EQ(Column(model, TBulkTableModel::AddressColumn),
              (QStringList{"8.8.8.8", "90.0.1.1", "90.0.9.1", "2a00:1000::1"}));
    window->Table->sortByColumn(TBulkTableModel::CountryColumn, Qt::AscendingOrder);
    EXPECT_EQ(Column(model, TBulkTableModel::CountryColumn),
              (QStringList{"France", "France", "Germany", "United States"}));

    // The selection follows its row through a sort.
    window->Table->selectRow(3);
    // United States was last, at row 3, and the descending sort moves it to the top. A selection
    // kept by row number would now be on a French row.
    window->Table->sortByColumn(TBulkTableModel::CountryColumn, Qt::DescendingOrder);
    const QModelIndexList selected = window->Table->selectionModel()->selectedRows();
    ASSERT_EQ(selected.size(), 1);
    EXPECT_EQ(model.CellText(selected[0].row(), TBulkTableModel::CountryColumn), QStringLiteral("United States"));

    // The filter, in any case, on the address, the code, the country or the registry.
    const std::pair<const char*, QStringList> filters[] = {
        {"fRANCE", {"90.0.1.1", "90.0.9.1"}},
        {"us", {"8.8.8.8"}},
        {"ripe", {"90.0.1.1", "90.0.9.1", "2a00:1000::1"}},
        {"2A00", {"2a00:1000::1"}},
        {"", {"8.8.8.8", "2a00:1000::1", "90.0.1.1", "90.0.9.1"}},
    };
    for (const auto& [filter, addresses] : filters) {
        SCOPED_TRACE(filter);
        window->FilterEdit->setText(QString::fromLatin1(filter));
        // The model may take up the typed filter a little later, so the rows are read only once it
        // reports the new text.
        QTRY_COMPARE(model.Filter(), QString::fromLatin1(filter));
        QStringList shown = Column(model, TBulkTableModel::AddressColumn);
        QStringList expected = addresses;
        // The rows still stand in the order of the country sort. Sorting both lists as text leaves
        // only the question of which rows the filter lets through.
        shown.sort();
        expected.sort();
        EXPECT_EQ(shown, expected);
    }
}

TEST_F(BulkLookupTest, CsvExportIsByteForByteWhatTheCommandLineWrites) {
    auto database = OpenDatabase();
    // Distinct addresses, one per line: the command line writes one row for each, in input order. A
    // country with a comma, an IPv6 address in two writings, an address in no segment, a mapped one.
    const std::string input = "91.0.0.9\n8.8.8.8\n2A00:1000:0::7\n1.2.3.4\n::ffff:90.0.5.5\n2a00:1000::1\n";
    auto window = Located(*database, QString::fromStdString(input));
    // Six input lines must give six rows. If two of them shared a row, the table would have fewer
    // rows than the command line writes and the comparison below would mean nothing.
    ASSERT_EQ(window->Model().rowCount(), 6);

    std::istringstream in(input);
    std::ostringstream out, err;
    // The addresses reach the command through its input stream, the same text the window got.
    const int status = RunCli({"--db", FDatabasePath, "locate", "--format", "csv", "--no-resolve"}, in, out, err);
    EXPECT_EQ(status, 1); // 1.2.3.4 is in no segment
    EXPECT_EQ(window->CsvText().toStdString(), out.str());
    EXPECT_NE(out.str().find("\"Palestinian Territory, Occupied\""), std::string::npos);

    const std::string path = FDataDir.Path("located.csv");
    window->ExportCsv(QString::fromStdString(path));
    // Binary mode keeps the line ends as they are in the file; text mode on Windows would turn CR
    // LF into LF and hide a difference.
    std::ifstream file(path, std::ios::binary);
    std::stringstream written;
    written << file.rdbuf();
    EXPECT_EQ(written.str(), out.str());

    // A file that cannot be written is named in the error.
    try {
        window->ExportCsv(QString::fromStdString(FDataDir.Path("no/such/folder/x.csv")));
        // Reached only when the export returns normally. An exception of another type isn't caught
        // here and fails the test as well.
        ADD_FAILURE() << "no error";
    } catch (const Exception& error) {
        EXPECT_NE(std::string(error.what()).find("no/such/folder/x.csv"), std::string::npos) << error.what();
    }
}

TEST_F(BulkLookupTest, CopyPutsTheSelectedRowsOnTheClipboard) {
    auto database = OpenDatabase();
    auto window = Located(*database, QStringLiteral("8.8.8.8\n90.0.1.1\n8.8.8.8\n"));
    window->Table->selectRow(1);
    window->CopySelectedRows();
    // The cells follow in column order with tabs between them, the count last, and the row ends in
    // CR LF.
    EXPECT_EQ(Desktop.Fake.Clipboard, QStringLiteral("90.0.1.1\tFR\tFrance\tRIPE\t90.0.1.0 - 90.0.1.255\t1\r\n"));
}

TEST_F(BulkLookupTest, HostNamesAreNotResolvedUnlessTheBoxSaysSo) {
    auto database = OpenDatabase();
    auto window = Located(*database, QStringLiteral("example.invalid\n8.8.8.8\n"));
    // The host name gives no row, and its line counts as one without an address.
    EXPECT_EQ(window->Model().rowCount(), 1);
    EXPECT_TRUE(window->SummaryLabel->text().contains(QStringLiteral("1 lines without an address")));
    EXPECT_FALSE(window->ResolveBox->isChecked());
}

TEST_F(BulkLookupTest, CancelStopsTheLookupAndKeepsTheTable) {
    auto database = OpenDatabase();
    // A finished lookup fills the table first, so that there is something for the cancelled one to
    // leave in place.
    auto window = Located(*database, QStringLiteral("8.8.8.8\n"));
    ASSERT_EQ(window->Model().rowCount(), 1);
    // Many lines, so that the worker looks at the request before it is through.
    QString many;
    // The two remainders repeat together after 1000 lines, the least common multiple of 40 and
    // 250, so the text names 1000 distinct addresses. A lookup that ran to its end would show in
    // the row count.
    for (int i = 0; i < 200000; ++i)
        many += QStringLiteral("90.0.%1.%2 GET /\n").arg(i % 40).arg(i % 250);
    window->LocateText(many);
    ASSERT_TRUE(window->Running());
    window->LocateButton->click(); // reads "Cancel"
    // The click only asks for the stop; the window counts as running until the worker has ended,
    // so the table is read after the wait.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !window->Running(); }, 10000));
    // The rows found before the cancel are dropped rather than shown: no address of the new text
    // is in the table.
    EXPECT_EQ(window->Model().rowCount(), 1);
    EXPECT_EQ(window->Model().CellText(0, TBulkTableModel::AddressColumn), QStringLiteral("8.8.8.8"));
    EXPECT_TRUE(window->SummaryLabel->text().endsWith(QStringLiteral("(the last lookup was cancelled)")));
    // After a cancel the window must be ready for the next lookup, just as after one that
    // finished.
    EXPECT_EQ(window->LocateButton->text(), QStringLiteral("&Locate"));
    EXPECT_TRUE(window->PasteButton->isEnabled());
}

TEST_F(BulkLookupTest, ReachedFromTheListsMenuAndFromADroppedFile) {
    auto form = MakeForm();
    ASSERT_NE(form->BulkMenuItem, nullptr);
    EXPECT_EQ(form->BulkMenuItem->text(), QStringLiteral("Locate &many..."));
    EXPECT_EQ(form->BulkMenuItem->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_M));
    const std::string path = FDataDir.Path("access.log");
    testsupport::WriteFile(path, "8.8.8.8 - - [x] \"GET /\"\n90.0.4.4 - - [x] \"GET /\"\n");
    form->OpenBulkLookupFile(QString::fromStdString(path));
    auto* window = form->BulkLookupWindow();
    // ASSERT, because the lines below use the pointer.
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !window->Running(); }, 10000));
    EXPECT_EQ(Column(window->Model(), TBulkTableModel::CodeColumn), (QStringList{"US", "FR"}));
    // The menu item opens the same window.
    window->hide();
    form->BulkMenuItem->trigger();
    // The pointers are compared to show that hiding the window keeps it, and that the menu item
    // shows it again instead of making a second one.
    EXPECT_EQ(form->BulkLookupWindow(), window);
    EXPECT_TRUE(window->isVisible());
}
