/*
 * Drives the build command end to end through RunCommand and checks its exit status, both output
 * streams and the start of the file it writes. The inputs go into a temporary folder of each test
 * as delegation statistics or as a tor geoip table, and a finished file is judged by its header
 * and then by running locate on it. Refused command lines and refused inputs have to end with
 * status 2, and the tests look for an output file left behind. The last test builds from four real
 * registry files and checks a sample of their records.
 */
#include "builder/BuilderFixture.h"
#include "CliFixture.h"

#include "Commands.h"
#include "address/AddressText.h"
#include "support/DelegationFiles2014.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

using namespace builder_fixture;
using namespace clifixture;

namespace {

// gcount() is what was really read, so a file shorter than count gives a shorter string and one
// that cannot be opened gives an empty one. substr(8) on the result throws when fewer than eight
// bytes came back, which is why the callers first ASSERT that the build succeeded.
std::string FileStart(const std::string& path, size_t count) {
    std::ifstream file(path, std::ios::binary);
    std::string bytes(count, '\0');
    file.read(bytes.data(), static_cast<std::streamsize>(count));
    bytes.resize(static_cast<size_t>(file.gcount()));
    return bytes;
}

TEST(BuildCommand, WrongUsageExitsTwoWithTheReason) {
    TTempFolder folder;
    const std::string in = folder.Write("in", DelegationFixture);
    const std::string out = folder.Path("out.ip4");
    // Each message is matched as a part of stderr, so a case may give only its beginning, as the
    // one for 2003031 does. That date has seven digits, while 20030230 has eight but names 30
    // February, so both the length and the calendar are tried.
    const std::pair<TArguments, std::string> cases[] = {
        {{"build", in}, "build needs the file to write: -o FILE"},
        {{"build", "-o", out}, "build needs at least one input file"},
        {{"build", "-o"}, "-o needs a value"},
        {{"build", "--tag", "ipbb", "-o", out, in}, "--tag is IPDB or IPBB, not ipbb"},
        {{"build", "--method", "3", "-o", out, in}, "--method is 0, 1 or 2, not 3"},
        {{"build", "--date", "20030230", "-o", out, in}, "--date needs a real date as YYYYMMDD, not 20030230"},
        {{"build", "--date=2003031", "-o", out, in}, "--date needs a real date"},
        {{"build", "--level", "9", "-o", out, in}, "unknown option: --level"},
        {{"--db", out, "build", "-o", out, in}, "--db does not apply to build"},
    };
    for (const auto& [args, message] : cases) {
        const TRun run = RunCommand(args);
        EXPECT_EQ(run.Status, 2) << message;
        EXPECT_TRUE(Contains(run.Err, "ornavo-cli: " + message)) << run.Err;
        EXPECT_TRUE(Contains(run.Err, "usage: ornavo-cli build")) << run.Err;
    }
    // One check after the loop is enough, since the cases that name an output all name this one.
    EXPECT_FALSE(std::filesystem::exists(out));
}

TEST(BuildCommand, HelpDescribesTheOptions) {
    const TRun run = RunCommand({"build", "--help"});
    EXPECT_EQ(run.Status, 0);
    for (const char* part : {"--tag", "--method", "--date", "--merge", "-o, --output", "later wins"})
        EXPECT_TRUE(Contains(run.Out, part)) << part;
}

TEST(BuildCommand, InputOfNeitherFormatIsRefusedWithFileAndLine) {
    TTempFolder folder;
    const std::string good = folder.Write("good", DelegationFixture);
    const std::string bad = folder.Write("bad", "# a comment\nnot a table at all\n");
    const std::string out = folder.Path("out.ip4");
    const TRun run = RunCommand({"build", "-o", out, good, bad});
    EXPECT_EQ(run.Status, 2);
    EXPECT_TRUE(Contains(run.Err, "ornavo-cli: " + bad + ":2: neither delegation statistics")) << run.Err;
    EXPECT_FALSE(std::filesystem::exists(out));

    const TRun missing = RunCommand({"build", "-o", out, folder.Path("absent")});
    EXPECT_EQ(missing.Status, 2);
    EXPECT_TRUE(Contains(missing.Err, "Cannot open file \"" + folder.Path("absent") + "\"")) << missing.Err;
}

TEST(BuildCommand, DefaultIsBinaryBodyWithBzip2AndTheSummarySaysWhatHappened) {
    TTempFolder folder;
    const std::string delegated = folder.Write("delegated", DelegationFixture);
    const std::string geoip = folder.Write("geoip", TorFixture);
    const std::string out = folder.Path("country.ip4");
    const TRun run = RunCommand({"build", "-o", out, delegated, geoip});
    ASSERT_EQ(run.Status, 0) << run.Err;
    // The seventh character is the compression method: 2 here, where no --method was given, and 0
    // in the text body test. The date starts at offset 8.
    EXPECT_EQ(FileStart(out, 16).substr(0, 7), "IPBB102");
    EXPECT_EQ(FileStart(out, 16).substr(8), "20260625"); // the tor table's date is the newest
    EXPECT_TRUE(Contains(run.Out, "Read " + delegated + ": delegation statistics, 20 lines")) << run.Out;
    EXPECT_TRUE(Contains(run.Out, "Read " + geoip + ": tor geoip table, 9 lines")) << run.Out;
    EXPECT_TRUE(Contains(run.Out, "Registries: 6 (added to the file: AFRINIC as 6)")) << run.Out;
    EXPECT_TRUE(Contains(run.Out, "added to the file: RS SS")) << run.Out;
    // The tor table, read later, lies over the start of 3.0.0.0/8 (US, ARIN: no change) and of 41.0.0.0/11
    // (ZA under RS: a change).
    EXPECT_TRUE(Contains(run.Out, "Overlaps: 513 addresses claimed by more than one record, 256 of them by another "
                                  "country or registry; the later record won: 2 records trimmed (0 split in pieces), "
                                  "0 removed"))
        << run.Out;
    EXPECT_TRUE(Contains(run.Out, "3 records (16777728 addresses): status neither allocated nor assigned"))
        << run.Out;
    EXPECT_TRUE(Contains(run.Out, "1 records (6 addresses): no country named")) << run.Out;

    // An address in no segment would make the status 1, so the ASSERT already shows that all five
    // are found.
    const TRun located = RunCommand({"--db", out, "locate", "41.79.100.9", "31.7.33.1", "3.0.0.7", "3.9.0.0", "41.0.0.9"});
    ASSERT_EQ(located.Status, 0) << located.Err;
    EXPECT_TRUE(Contains(located.Out, "41.79.100.9: SS South Sudan, AFRINIC, 41.79.100.0 - 41.79.103.255, 20120425"))
        << located.Out;
    EXPECT_TRUE(Contains(located.Out, "31.7.33.1: RS Serbia, RIPE")) << located.Out;
    // The segments that came from the tor table have the date 0, while those of the delegation
    // records keep their own.
    EXPECT_TRUE(Contains(located.Out, "3.0.0.7: US United States, ARIN, 3.0.0.0 - 3.0.0.255, 0")) << located.Out;
    EXPECT_TRUE(Contains(located.Out, "41.0.0.9: RS Serbia, AFRINIC, 41.0.0.0 - 41.0.0.255, 0")) << located.Out;
    EXPECT_TRUE(Contains(located.Out, "3.9.0.0: US United States, ARIN, 3.0.1.1 - 3.255.255.255, 19880223"))
        << located.Out;
}

TEST(BuildCommand, TextBodyOptionsAndWhatItLeavesOut) {
    TTempFolder folder;
    const std::string delegated = folder.Write("delegated", DelegationFixture);
    const std::string out = folder.Path("country.ip4");
    const TRun run = RunCommand({"build", "--tag", "IPDB", "--method=0", "--date", "20030301", "--merge", "-o", out, delegated});
    ASSERT_EQ(run.Status, 0) << run.Err;
    EXPECT_EQ(FileStart(out, 16).substr(0, 7), "IPDB100");
    // The date given with --date wins over the records' own, one of which, 20100712, is later.
    EXPECT_EQ(FileStart(out, 16).substr(8), "20030301");
    EXPECT_TRUE(Contains(run.Out, "Segments: 7 ")) << run.Out;
    EXPECT_TRUE(Contains(run.Out, "2 records (2098176 addresses): registry AFRINIC cannot be named")) << run.Out;
    EXPECT_TRUE(Contains(run.Out, "1 records (2048 addresses): country code not in the built-in table, which an "
                                  "IPDB text body needs: RS"))
        << run.Out;
    EXPECT_TRUE(Contains(run.Out, "Merged: 0")) << run.Out;
    // With method 0 the body is stored uncompressed, so a row can be sought as plain text. The
    // newlines on both sides make it a whole line, which has to fall within the first 4096 bytes.
    EXPECT_TRUE(Contains(FileStart(out, 4096), "\nripencc|FR|ipv4|2.0.0.0|1048576|20100712|allocated\n"));
}

// The four 2014 files together: the command builds them and locate answers with each record's country and
// registry.
TEST(BuildCommand, RealFilesBuildAndLocate) {
    const std::string folder = std::string(ORNAVO_SHARED_DATA) + "/rir-2014/";
    // The empty third element keeps the place of the output path, which is filled in as args[2]
    // once the temporary folder exists. The inputs are appended behind it, so its index does not
    // move.
    TArguments args = {"build", "-o", ""};
    std::vector<std::string> samples, wants;
    for (const char* name : {"afrinic", "apnic", "lacnic", "ripencc"}) {
        const std::string path = folder + "delegated-" + name + "-latest";
        if (!std::filesystem::exists(path))
            ORNAVO_SKIP_WITHOUT_SHARED_DATA("the 2014 delegation files are absent: " << path);
        args.push_back(path);
        std::ifstream file(path);
        // Counted anew for each file, so that each registry gives its own samples: its 500th
        // matching record, its 1000th and so on.
        int n = 0;
        for (std::string line; std::getline(file, line);) {
            const std::vector<std::string> f = testsupport::DelegationFields(line);
            // The size has to be tested first, because f[6] is read in the same condition.
            if (f.size() < 7 || f[2] != "ipv4" || f[1] == "*" || (f[6] != "allocated" && f[6] != "assigned"))
                continue;
            if (++n % 500 != 0)
                continue;
            const std::string registry = f[0] == "ripencc" ? "RIPE" : f[0] == "afrinic" ? "AFRINIC"
                                        : f[0] == "apnic"   ? "APNIC"
                                                            : "LACNIC";
            samples.push_back(f[3]);
            // Two parts are wanted for each sample because the country's name stands between them
            // in the output and is not in the input. A record may say UK where the database says
            // GB.
            wants.push_back(f[3] + ": " + (f[1] == "UK" ? "GB" : f[1]) + " ");
            wants.push_back(", " + registry + ", " + f[3] + " - ");
        }
    }
    TTempFolder temp;
    args[2] = temp.Path("country.ip4");
    const TRun built = RunCommand(args);
    ASSERT_EQ(built.Status, 0) << built.Err;
    // Without overlaps, and with no --merge given, no record is trimmed or joined. Each sampled
    // segment therefore starts at its record's own first address, as the wanted texts assume.
    EXPECT_TRUE(Contains(built.Out, "Overlaps: none")) << built.Out;
    TArguments locate = {"--db", args[2], "locate"};
    locate.insert(locate.end(), samples.begin(), samples.end());
    const TRun located = RunCommand(locate);
    ASSERT_EQ(located.Status, 0) << located.Err;
    // Keeps the test from passing on next to nothing: at one sample in 500, more than 150 samples
    // take at least 75500 matching records.
    ASSERT_GT(samples.size(), 150u);
    for (const std::string& want : wants)
        EXPECT_TRUE(Contains(located.Out, want)) << want;
}

} // namespace
