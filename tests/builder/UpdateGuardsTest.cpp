// The updater's guards that need no server: the record counts a registry's file states, the shrink of
// a database, the leftovers of killed runs and the state file that is not one.

#include "format/DatabaseImage.h"
#include "builder/DelegationCounts.h"
#include "streams/ReplacementFile.h"
#include "update/ShrinkGuard.h"
#include "update/UpdateLeftovers.h"
#include "update/UpdateState.h"
#include "support/TempFiles.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fcntl.h>
#include <filesystem>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

using testsupport::TTempFolder;

namespace {

// The counts of text given in pieces of the given size, as a download delivers them.
std::optional<std::string> CountsMismatch(const std::string& text, size_t piece) {
    // The pieces ignore line ends, so the counter has to carry an unfinished line from one Add to
    // the next. The verdict is asked for once, after the last piece.
    TDelegationCounts counts;
    // The piece size must not be 0, or the loop would never end. The last piece is shortened to
    // what is left.
    for (size_t at = 0; at < text.size(); at += piece)
        counts.Add(text.data() + at, std::min(piece, text.size() - at));
    return counts.Mismatch();
}

// Consistent in itself: the version line states 3 records, which are the 1 asn and 2 ipv4 records
// of the summaries. The comment, version and summary lines are not records.
const std::string WholeStats = "# a comment\n"
                               "2|apnic|20141215|3|19850701|20141215|+1000\n"
                               "apnic|*|asn|*|1|summary\n"
                               "apnic|*|ipv4|*|2|summary\n"
                               "apnic|AU|asn|13|1|20110811|assigned\n"
                               "apnic|JP|ipv4|1.0.16.0|4096|20110412|allocated|a1\n"
                               "apnic|AU|ipv4|1.0.0.0|256|20110811|assigned|a2\n";

} // namespace

TEST(DelegationCounts, AFileHoldsWhatItsVersionAndSummaryLinesCount) {
    // Without its "\n" the last record is still pending when Mismatch is called, and it has to be
    // counted all the same.
    const std::string noLastLineEnd = WholeStats.substr(0, WholeStats.size() - 1);
    std::string crlf;
    for (const char c : WholeStats)
        crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
    // Drops the last record, leaving 1 asn and 1 ipv4. The version line's 3 is now wrong as well,
    // but the expected text shows that the summary is what gets reported.
    const std::string cut = WholeStats.substr(0, WholeStats.rfind("apnic|AU|ipv4"));
    // The version line says 2 and two records are there, so the total agrees; only the asn summary
    // shows that something is missing.
    const std::string lostAsn = "2|apnic|20141215|2|19850701|20141215|+1000\napnic|*|asn|*|1|summary\n"
                                "apnic|*|ipv4|*|2|summary\napnic|JP|ipv4|1.0.16.0|4096|20110412|allocated|a1\n"
                                "apnic|AU|ipv4|1.0.0.0|256|20110811|assigned|a2\n";
    // Has no summary line, so the total of the version line is the only count to hold the file
    // against.
    const std::string versionOnly = "2|ripencc|20141215|3|19830705|20141215|+0100\n"
                                    "ripencc|FR|ipv4|2.0.0.0|1048576|20100712|allocated|r1\n";
    // A summary whose type has no record at all must still be checked: 0 against 2.
    const std::string headerOnly = "2|apnic|20141215|3|19850701|20141215|+1000\napnic|*|ipv4|*|2|summary\n";
    // This table states no counts, so there is nothing it could contradict and it passes.
    const std::string tor = "16777216,16777471,AU\n16777472,16778239,CN\n";
    // The added line has "ipv4" in the place of a record's type. Were it counted, the file would
    // hold 3 ipv4 records against a summary of 2.
    const std::string overlong = WholeStats + std::string(5000, 'x') + "|a|ipv4|b|c|d|e\n";
    const struct {
        const char* Name;
        std::string Text;
        std::optional<std::string> Mismatch;
    } cases[] = {
        {"whole", WholeStats, std::nullopt},
        {"no last line end", noLastLineEnd, std::nullopt},
        {"CR LF", crlf, std::nullopt},
        {"cut", cut, "holds 1 ipv4 records, its summary says 2"},
        {"an asn record lost", lostAsn, "holds 0 asn records, its summary says 1"},
        {"version line only", versionOnly, "holds 1 records, its version line says 3"},
        {"header and summary only", headerOnly, "holds 0 ipv4 records, its summary says 2"},
        {"tor table", tor, std::nullopt},
        {"an overlong line is no record", overlong, std::nullopt},
    };
    // Single bytes split every line and every CR LF, 7 bytes split lines at changing places, and
    // 65,536 bytes take each of these texts in one piece. The answer must not depend on it.
    for (const auto& test : cases)
        for (const size_t piece : {size_t{1}, size_t{7}, size_t{1} << 16})
            EXPECT_EQ(CountsMismatch(test.Text, piece), test.Mismatch) << test.Name << ", pieces of " << piece;
}

TEST(ShrinkGuard, MoreThanATenthLessOfAFamilyNeedsConsent) {
    // IPv6 is counted in /64 networks, and a /32 holds 2^(64-32) = 2^32 of them.
    const TSlash64s slash32 = TSlash64s{1} << 32;
    // Each family is judged by itself: twice the IPv6 does not make up for IPv4 falling to 61%.
    // The percentage is rounded down, so 899 of 1000 reads 89% and not 90%. The last case has 2^32
    // addresses, one more than 32 bits can hold.
    const struct {
        TCoverage Current, Next;
        std::optional<std::string> Text;
    } cases[] = {
        {{1000, slash32}, {900, slash32}, std::nullopt},        // exactly 90% is kept
        {{1000, slash32}, {899, slash32}, "the new database holds 89% of the IPv4 addresses of the current one"},
        {{1000, slash32}, {610, slash32 * 2}, "the new database holds 61% of the IPv4 addresses of the current one"},
        {{1000, slash32}, {5000, slash32 / 2}, "the new database holds 50% of the IPv6 addresses of the current one"},
        {{1000, slash32}, {1000, 0}, "the new database holds 0% of the IPv6 addresses of the current one"},
        {{0, 0}, {10, 1}, std::nullopt},                         // nothing to lose
        {{1000, 0}, {1000, slash32}, std::nullopt},              // IPv6 comes
        {{uint64_t{1} << 32, 0}, {(uint64_t{1} << 32) - 1, 0}, std::nullopt},
    };
    for (const auto& test : cases)
        EXPECT_EQ(ShrinkText(test.Current, test.Next), test.Text)
            << static_cast<uint64_t>(test.Current.IPv4) << " -> " << static_cast<uint64_t>(test.Next.IPv4);

    TDatabaseImage image;
    image.Blocks = {{}, {}};
    image.Blocks[0].Count = 256;
    image.Blocks[1].Count = 4096;
    image.IPv6 = {{}, {}};
    image.IPv6[0].PrefixLength = 32;
    image.IPv6[1].PrefixLength = 128; // a part of a /64 counts as one /64
    const TCoverage coverage = CoverageOf(image);
    // 256 + 4096 addresses. Below, the /32 gives 2^32 networks and the /128 adds 1.
    EXPECT_EQ(coverage.IPv4, 4352u);
    EXPECT_TRUE(coverage.IPv6 == slash32 + 1);
    TTempFolder folder;
    // A file that is absent or cannot be read as a database gives no coverage, which is not the
    // same as a coverage of 0.
    EXPECT_FALSE(CoverageOfFile(folder.Path("absent.ip4")));
    EXPECT_FALSE(CoverageOfFile(folder.Write("damaged.ip4", "IPBB1000garbage")));
}

TEST(UpdateLeftovers, OnlyTheTemporaryNamesOfThisDatabaseAreLeftovers) {
    // The six X are the places that mkstemp and mkdtemp fill in; the names in the table have them
    // filled. 255 is the longest file name the folder allows.
    const std::string written = TemporaryName("country.ip4", 255); // ".country.ip4.XXXXXX"
    EXPECT_EQ(written, ".country.ip4.XXXXXX");
    // Three forms count: six letters or digits after ".country.ip4.", the same after
    // ".country.ip4.update-", and digits only after ".country.ip4.update-state.". The database,
    // its state file and its lock file are in use and must never match.
    const struct {
        std::string Name;
        TLeftoverKind Kind;
    } cases[] = {
        {".country.ip4.update-Ab12Cd", TLeftoverKind::DownloadFolder},
        {".country.ip4.Ab12Cd", TLeftoverKind::DatabaseFile},
        {".country.ip4.update-state.4242", TLeftoverKind::StateFile},
        {"country.ip4", TLeftoverKind::None},
        {"country.ip4.update-state", TLeftoverKind::None},
        {"country.ip4.update-lock", TLeftoverKind::None},
        {".country.ip4.update-Ab12C", TLeftoverKind::None},    // five characters, not six
        {".country.ip4.Ab12Cd7", TLeftoverKind::None},
        {".country.ip4.Ab-2Cd", TLeftoverKind::None},
        {".country.ip4x.Ab12Cd", TLeftoverKind::None},          // another database's
        {".other.ip4.update-Ab12Cd", TLeftoverKind::None},
        {".country.ip4.update-state.", TLeftoverKind::None},
        {".country.ip4.update-state.12a", TLeftoverKind::None},
    };
    for (const auto& test : cases)
        EXPECT_EQ(LeftoverKind(test.Name, "country.ip4", 255), test.Kind) << test.Name;
    // A name shortened to fit the folder's limit is still recognised.
    const std::string longName(250, 'n');
    // In full the name would take 1 + 250 + 1 + 6 = 258 characters, over the limit of 255. The
    // shortened one is 249 characters and the six random ones, so the comparison has to shorten
    // the database's name in the same way.
    EXPECT_EQ(LeftoverKind(TemporaryName(longName, 255).substr(0, 249) + "Ab12Cd", longName, 255),
              TLeftoverKind::DatabaseFile);
}

TEST(UpdateLeftovers, RemovesWhatKilledRunsLeftAndNothingElse) {
    TTempFolder folder;
    const std::string database = folder.Write("country.ip4", "IPBB current");
    // The folder is removed with its content but counts as one entry, and the file inside gives
    // its 1000 bytes.
    std::filesystem::create_directory(folder.Path(".country.ip4.update-Ab12Cd"));
    folder.Write(".country.ip4.update-Ab12Cd/1-delegated-apnic-latest", std::string(1000, 'a'));
    folder.Write(".country.ip4.Zz99Yy", "IPBB10" + std::string(100, 'b'));
    // An empty file, as left by a run killed before its first write. It has no "IPBB" to be known
    // by and is removed all the same.
    folder.Write(".country.ip4.Ee00Ff", "");
    folder.Write(".country.ip4.update-state.31337", "# state\n");
    // kept: a file another program wrote under a name of that form, a file a running build holds, a
    // link (never followed), other files
    folder.Write(".country.ip4.backup", "not a database");
    // Both name and content are those of a leftover, so only the lock protects it.
    const std::string held = folder.Write(".country.ip4.Hh11Jj", "IPBB10 being written");
    // A flock lock belongs to the open file, not to the process, so it also holds against another
    // open of the same file within this test.
    const int holder = ::open(held.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_EQ(::flock(holder, LOCK_SH), 0);
    TTempFolder elsewhere;
    const std::string victim = elsewhere.Write("victim", "keep me");
    // Both links have names that fit, and both lead into a second folder, where the checks at the
    // end can see whether anything was touched.
    std::filesystem::create_directory_symlink(elsewhere.Path(), folder.Path(".country.ip4.update-Ll22Mm"));
    std::filesystem::create_symlink(victim, folder.Path(".country.ip4.Nn33Pp"));
    folder.Write("other.ip4", "IPBB other");

    // Has to run before the close below, which gives up the lock.
    const TLeftovers removed = RemoveUpdateLeftovers(database);
    ::close(holder);
    // The download folder, the two database files and the state file.
    EXPECT_EQ(removed.Entries, 4u);
    // The 106 bytes are "IPBB10" and 100 letters, the 8 are "# state" with its line end, and the
    // empty file adds nothing.
    EXPECT_EQ(removed.Bytes, 1000u + 106u + 8u);
    std::vector<std::string> names = folder.Names();
    // A folder is listed in no fixed order. Sorting goes by byte value, so capitals come before
    // small letters.
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{".country.ip4.Hh11Jj", ".country.ip4.Nn33Pp", ".country.ip4.backup",
                                               ".country.ip4.update-Ll22Mm", "country.ip4", "other.ip4"}));
    EXPECT_EQ(testsupport::ReadFile(victim), "keep me");
    EXPECT_EQ(elsewhere.Names().size(), 1u);
}

TEST(UpdateStateFile, AnythingButASmallRegularFileIsIgnoredWithOneWarning) {
    TTempFolder folder;
    const std::string valid = "database\tIPBB 0\t9e107d9d372bb6826bd81d3542a419d6\n";
    std::string warning;
    EXPECT_FALSE(ReadUpdateState(folder.Path("absent"), &warning));
    EXPECT_EQ(warning, ""); // no state yet is no trouble
    EXPECT_TRUE(ReadUpdateState(folder.Write("small", valid), &warning));
    EXPECT_EQ(warning, "");

    // Opening a FIFO for reading normally waits for a writer, and none ever comes here, so a
    // reader that does not look out for this would hang the test.
    const std::string fifo = folder.Path("fifo");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const std::string zero = folder.Path("zero");
    // Reading this device never ends. The message names the device and not the link, so the link
    // is followed before the kind is judged.
    std::filesystem::create_symlink("/dev/zero", zero);
    // The content would be a valid state, as the long line is a comment, so only its size rules it
    // out. The 3 extra bytes in the message are "# " and the line end.
    const std::string large = folder.Write("large", valid + "# " + std::string(MaxUpdateStateBytes, 'x') + "\n");
    const std::string subfolder = folder.Path("sub");
    std::filesystem::create_directory(subfolder);
    const std::pair<std::string, std::string> cases[] = {
        {fifo, fifo + ": ignored: a FIFO, not a regular file of at most 65536 bytes; every source is fetched in full"},
        {zero, zero + ": ignored: a character device, not a regular file of at most 65536 bytes; every source is "
                      "fetched in full"},
        {large, large + ": ignored: " + std::to_string(valid.size() + MaxUpdateStateBytes + 3) +
                    " bytes, not a regular file of at most 65536 bytes; every source is fetched in full"},
        {subfolder, subfolder + ": ignored: a folder, not a regular file of at most 65536 bytes; every source is "
                                "fetched in full"},
    };
    for (const auto& [path, message] : cases) {
        // Cleared so that a case that gives no warning cannot pass with the text of the one
        // before.
        warning.clear();
        EXPECT_FALSE(ReadUpdateState(path, &warning)) << path;
        EXPECT_EQ(warning, message);
    }
}

TEST(UpdateStateFile, ValidatorsWithControlCharactersAreDropped) {
    // The first source has a carriage return in its tag and a DEL character in its date.
    // Validators go back to the server as header lines, where a carriage return must not appear.
    const auto state = ParseUpdateState("database\tIPBB 0\tabc\n"
                                        "source\thttp://h/f\tmd5\t\"e\rX-Evil: 1\"\tTue, 15 Dec 2026\x7f\n"
                                        "source\thttp://h/g\tmd5\t\"fine\"\tTue, 15 Dec 2026 00:12:01 GMT\n");
    ASSERT_TRUE(state);
    // The source itself stays, with its address and digest; losing the validators only means that
    // it is fetched in full. The second source is not affected by the first.
    ASSERT_EQ(state->Sources.size(), 2u);
    EXPECT_TRUE(state->Sources[0].Validators.Empty());
    EXPECT_EQ(state->Sources[1].Validators.ETag, "\"fine\"");
    EXPECT_EQ(state->Sources[1].Validators.LastModified, "Tue, 15 Dec 2026 00:12:01 GMT");
}
