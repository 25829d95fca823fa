// ornavo-cli diff: a database against itself, and two fixtures with planted changes in every format;
// the summary of changes that update prints.

#include "ExportFixture.h"

#include "model/IPv4Database.h"
#include "streams/Md5.h"
#include "export/DatabaseDiff.h"

using namespace exportfixture;

namespace {

// The fixture with four changes planted: AT's 100.64.6.0/23 becomes CH's, FR's 192.0.2.0/24 vanishes,
// IT's 198.51.100.0/24 appears, DE's 2001:db9::/32 becomes AT's. DE's 100.64.3.0/24 moves from ARIN
// to RIPE, which no country notices.
const char* const ChangedStats = "ripencc|DE|ipv4|100.64.0.0|512|20010101|allocated\n"
                                 "ripencc|DE|ipv4|100.64.2.0|256|20010102|assigned\n"
                                 "ripencc|DE|ipv4|100.64.3.0|512|20010103|allocated\n"
                                 "ripencc|AT|ipv4|100.64.5.0|256|20020202|allocated\n"
                                 "ripencc|CH|ipv4|100.64.6.0|512|20020202|allocated\n"
                                 "ripencc|IT|ipv4|198.51.100.0|256|20030303|allocated\n"
                                 "ripencc|DE|ipv6|2001:db8::|32|20050505|allocated\n"
                                 "ripencc|AT|ipv6|2001:db9::|32|20050505|allocated\n"
                                 "ripencc|AT|ipv6|2001:dba::|31|20060606|allocated\n"
                                 "ripencc|FR|ipv6|2001:dc0::|32|20070707|allocated\n";

// Each test gets its own folder and builds both databases anew, so no test sees files that another
// one wrote.
class Diff : public ::testing::Test {
protected:
    // Must stay the first member: members are initialised in the order they are declared, and both
    // databases below are built in this folder.
    TTempFolder FFolder;
    std::string FOld = BuildDatabase(FFolder, "old", FixtureStats);
    std::string FNew = BuildDatabase(FFolder, "new", ChangedStats);
};

} // namespace

// The exit status tells the outcome: 0 for no difference, 1 for differences, 2 for an error.
TEST_F(Diff, ADatabaseAgainstItselfIsEmpty) {
    for (const char* format : {"text", "json"}) {
        const TRun run = RunCommand({"diff", "--format", format, FOld, FOld});
        EXPECT_EQ(run.Status, 0) << run.Err;
        EXPECT_EQ(run.Out, "");
    }
    EXPECT_EQ(RunCommand({"diff", "--summary", FNew, FNew}).Out, "");
    // The tsv format prints its heading even when there is nothing to list; text and json print
    // nothing at all.
    EXPECT_EQ(RunCommand({"diff", "--format", "tsv", FNew, FNew}).Out, "prefix\told\tnew\n");
}

TEST_F(Diff, ListsExactlyThePlantedChanges) {
    const TRun text = RunCommand({"diff", FOld, FNew});
    EXPECT_EQ(text.Status, 1) << text.Err;
    // A dash stands for no country on that side. IPv4 changes come first and IPv6 after them, each
    // in address order, and the 512 addresses that changed hands together make a single /23 line.
    EXPECT_EQ(text.Out, "100.64.6.0/23 AT -> CH\n"
                        "192.0.2.0/24 FR -> -\n"
                        "198.51.100.0/24 - -> IT\n"
                        "2001:db9::/32 DE -> AT\n");
    EXPECT_EQ(RunCommand({"diff", "--format", "tsv", "-6", FOld, FNew}).Out, "prefix\told\tnew\n2001:db9::/32\tDE\tAT\n");
    // The files are given in reverse, so each change is turned round: AT to CH reads CH to AT, and
    // the vanished FR block appears. In json a missing side is null, not a dash, and each line is
    // an object of its own.
    EXPECT_EQ(RunCommand({"diff", "--format", "json", "-4", FNew, FOld}).Out,
              "{\"prefix\": \"100.64.6.0/23\", \"old\": \"CH\", \"new\": \"AT\"}\n"
              "{\"prefix\": \"192.0.2.0/24\", \"old\": null, \"new\": \"FR\"}\n"
              "{\"prefix\": \"198.51.100.0/24\", \"old\": \"IT\", \"new\": null}\n");
}

TEST_F(Diff, SummaryTalliesEachCountry) {
    // AT and CH changed 512 IPv4 addresses each, AT also 2^96 IPv6; FR and IT 256; DE only IPv6.
    const TRun run = RunCommand({"diff", "--summary", FOld, FNew});
    EXPECT_EQ(run.Status, 1);
    // A /32 leaves 96 free bits, so the one prefix that moves counts 2^96 addresses, far more than
    // 64 bits can hold. DE comes last in spite of that number, since it moved no IPv4 addresses;
    // FR and IT, equal in both families, stand in alphabetical order.
    EXPECT_EQ(run.Out, "AT  IPv4 +0 -512  IPv6 +79228162514264337593543950336 -0\n"
                       "CH  IPv4 +512 -0  IPv6 +0 -0\n"
                       "FR  IPv4 +0 -256  IPv6 +0 -0\n"
                       "IT  IPv4 +256 -0  IPv6 +0 -0\n"
                       "DE  IPv4 +0 -0  IPv6 +0 -79228162514264337593543950336\n");
    // With -4 the IPv6 change is not counted: DE drops out altogether, and the IPv6 gain of AT
    // shows as 0.
    EXPECT_EQ(RunCommand({"diff", "--summary", "--format", "json", "-4", FOld, FNew}).Out,
              "{\"country\": \"AT\", \"ipv4_gained\": 0, \"ipv4_lost\": 512, \"ipv6_gained\": 0, \"ipv6_lost\": 0}\n"
              "{\"country\": \"CH\", \"ipv4_gained\": 512, \"ipv4_lost\": 0, \"ipv6_gained\": 0, \"ipv6_lost\": 0}\n"
              "{\"country\": \"FR\", \"ipv4_gained\": 0, \"ipv4_lost\": 256, \"ipv6_gained\": 0, \"ipv6_lost\": 0}\n"
              "{\"country\": \"IT\", \"ipv4_gained\": 256, \"ipv4_lost\": 0, \"ipv6_gained\": 0, \"ipv6_lost\": 0}\n");
}

TEST_F(Diff, ErrorsExitWithTwo) {
    // A file that cannot be read must not end with 1, which a calling script would take for a
    // found difference. A missing second file name and an unknown format give the same status 2.
    const TRun missing = RunCommand({"diff", FOld, FFolder.Path("absent.ip4")});
    EXPECT_EQ(missing.Status, 2);
    EXPECT_TRUE(Contains(missing.Err, "absent.ip4: cannot read the database")) << missing.Err;
    EXPECT_EQ(RunCommand({"diff", FOld}).Status, 2);
    EXPECT_EQ(RunCommand({"diff", "--format", "xml", FOld, FNew}).Status, 2);
}

TEST_F(Diff, UpdateSummaryNamesAtMostTopCountries) {
    // The old state is passed as a loaded database and the new one as a path, which lets a caller
    // load the old file before it is replaced.
    TIPv4Database before;
    before.LoadFromFile(FOld);
    std::ostringstream top2;
    // The heading counts all five countries even though two are shown, and the last line gives the
    // rest: 5 - 2 = 3.
    PrintUpdateChanges(top2, &before, FNew, 2);
    EXPECT_EQ(top2.str(), "Changes: 5 countries\n"
                          "  AT  IPv4 +0 -512  IPv6 +79228162514264337593543950336 -0\n"
                          "  CH  IPv4 +512 -0  IPv6 +0 -0\n"
                          "  and 3 more (ornavo-cli diff --summary lists them all)\n");
    std::ostringstream same;
    PrintUpdateChanges(same, &before, FOld, 10);
    EXPECT_EQ(same.str(), "Changes: none\n");
    std::ostringstream first;
    PrintUpdateChanges(first, nullptr, FNew, 10); // no database before: nothing to compare
    EXPECT_EQ(first.str(), "");
    // An absent file gives a null pointer, the same value that the call above takes as no database
    // before.
    EXPECT_EQ(LoadPreviousDatabase(FFolder.Path("absent.ip4")), nullptr);
    // A database that cannot be read after all: its message, with the control characters of the file
    // name made harmless for a terminal.
    std::ostringstream unknown;
    PrintUpdateChanges(unknown, &before, FFolder.Path("gone\x1b]0;x\a.ip4"), 10);
    EXPECT_TRUE(unknown.str().starts_with("Changes: not known: ")) << unknown.str();
    // Each control character becomes one question mark and the printable rest stays, so the name
    // can still be recognised.
    EXPECT_TRUE(Contains(unknown.str(), "gone?]0;x?.ip4")) << unknown.str();
    EXPECT_EQ(unknown.str().find_first_of("\x1b\a"), std::string::npos) << unknown.str();
}

TEST_F(Diff, UpdatePrintsWhatItChanged) {
    // update over a local source and its digest: the first run has no database before, the second
    // names the countries whose addresses moved, and --quiet leaves the lines out.
    const std::string source = FFolder.Path("delegated-ripencc-extended-latest");
    const std::string database = FFolder.Path("updated.ip4");
    // Source and digest are written together, because new statistics beside the old digest would
    // no longer match it.
    const auto publish = [&](const std::string& stats) {
        FFolder.Write("delegated-ripencc-extended-latest", stats);
        FFolder.Write("delegated-ripencc-extended-latest.md5", Md5Hex(stats) + "  delegated-ripencc-extended-latest\n");
    };
    // Each run writes to the same output file, so the database before a run is the one that the
    // previous run left. The order of the three runs below therefore matters.
    const auto update = [&](std::vector<std::string> extra) {
        TArguments args{"update", "-o", database, "--source", source};
        args.insert(args.end(), extra.begin(), extra.end());
        return RunCommand(args);
    };
    publish(FixtureStats);
    const TRun first = update({});
    ASSERT_EQ(first.Status, 0) << first.Err;
    EXPECT_FALSE(Contains(first.Out, "Changes:")) << first.Out;

    publish(ChangedStats);
    // Only one of the five countries is named, which leaves 4 for the closing line. The changes
    // are printed before the "Updated" line.
    const TRun second = update({"--top", "1"});
    ASSERT_EQ(second.Status, 0) << second.Err;
    EXPECT_TRUE(Contains(second.Out, "\nChanges: 5 countries\n"
                                     "  AT  IPv4 +0 -512  IPv6 +79228162514264337593543950336 -0\n"
                                     "  and 4 more (ornavo-cli diff --summary lists them all)\nUpdated "))
        << second.Out;

    // Going back to the first statistics makes the data differ once more, so the missing lines are
    // due to --quiet and not to a lack of changes.
    publish(FixtureStats);
    const TRun quiet = update({"--quiet"});
    ASSERT_EQ(quiet.Status, 0) << quiet.Err;
    EXPECT_TRUE(Contains(quiet.Out, "Updated ")) << quiet.Out;
    EXPECT_FALSE(Contains(quiet.Out, "Changes:")) << quiet.Out;
    // A value that is not a number is refused with the status for errors.
    EXPECT_EQ(update({"--top", "x"}).Status, 2);
}
