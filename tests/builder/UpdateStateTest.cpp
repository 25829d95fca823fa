/*
 * Checks the text form of the update state: what is written reads back the same, the exact lines,
 * and which texts are refused as a whole. A sample state with three sources goes through the
 * formatter, the parser or a file in a temporary folder. One bad line makes the whole text count
 * as no state, while a bad validator costs only that validator.
 */
#include "update/UpdateState.h"
#include "support/TempFiles.h"

#include <gtest/gtest.h>

namespace {

// The three sources cover the kinds of validators: a tag with a date, a tag alone as for a local
// file, and none.
TUpdateState SampleState() {
    TUpdateState state;
    state.Settings = "IPBB 0";
    state.DatabaseMd5 = "9e107d9d372bb6826bd81d3542a419d6";
    state.Sources = {
        {"https://ftp.apnic.net/stats/apnic/delegated-apnic-extended-latest", "0cc175b9c0f1b6a831c399e269772661",
         {"\"5f3a-62b1c\"", "Tue, 15 Dec 2026 00:12:01 GMT"}},
        {"/srv/mirror/delegated-arin-extended-latest", "900150983cd24fb0d6963f7d28e17f72",
         {"1024-1765843200.000000000", ""}},
        {"http://127.0.0.1:8000/f", "d41d8cd98f00b204e9800998ecf8427e", {"", ""}},
    };
    return state;
}

TEST(UpdateState, ReadsBackWhatItWrote) {
    testsupport::TTempFolder folder;
    const std::string path = UpdateStatePath(folder.Path("country.ip4"));
    EXPECT_EQ(path, folder.Path("country.ip4.update-state"));
    const TUpdateState state = SampleState();
    WriteUpdateState(path, state);
    const std::optional<TUpdateState> read = ReadUpdateState(path);
    ASSERT_TRUE(read);
    EXPECT_EQ(read->Settings, state.Settings);
    EXPECT_EQ(read->DatabaseMd5, state.DatabaseMd5);
    // Fatal, because the loop below indexes both lists by the size of one.
    ASSERT_EQ(read->Sources.size(), state.Sources.size());
    for (size_t i = 0; i < state.Sources.size(); ++i) {
        EXPECT_EQ(read->Sources[i].Address, state.Sources[i].Address);
        EXPECT_EQ(read->Sources[i].Md5, state.Sources[i].Md5);
        EXPECT_EQ(read->Sources[i].Validators, state.Sources[i].Validators);
    }
    // Compares addresses, not values: Find gives a pointer into the list itself, valid only as
    // long as the state and its list are left alone.
    EXPECT_EQ(read->Find("/srv/mirror/delegated-arin-extended-latest"), &read->Sources[1]);
    EXPECT_EQ(read->Find("/srv/mirror/other"), nullptr);
    // the state file is replaced whole: no temporary file stays behind
    EXPECT_EQ(folder.Names(), std::vector<std::string>{"country.ip4.update-state"});
}

TEST(UpdateState, IsOneLinePerSourceWithTabs) {
    // Empty validators keep their tabs, so each source line has five fields and the place of a
    // field tells what it is.
    EXPECT_EQ(FormatUpdateState(SampleState()),
              "# ornavo-cli update: the sources of the database beside this file, as they were fetched.\n"
              "database\tIPBB 0\t9e107d9d372bb6826bd81d3542a419d6\n"
              "source\thttps://ftp.apnic.net/stats/apnic/delegated-apnic-extended-latest\t"
              "0cc175b9c0f1b6a831c399e269772661\t\"5f3a-62b1c\"\tTue, 15 Dec 2026 00:12:01 GMT\n"
              "source\t/srv/mirror/delegated-arin-extended-latest\t900150983cd24fb0d6963f7d28e17f72\t"
              "1024-1765843200.000000000\t\n"
              "source\thttp://127.0.0.1:8000/f\td41d8cd98f00b204e9800998ecf8427e\t\t\n");
}

// A validator with a control character would break the line: it is left out, so that source is
// simply fetched in full next time.
TEST(UpdateState, LeavesOutValidatorsThatDoNotFitALine) {
    TUpdateState state = SampleState();
    // A tab would start a new field and a line end a new line.
    state.Sources[0].Validators = {"\"a\tb\"", "Tue,\n15 Dec"};
    const std::optional<TUpdateState> read = ParseUpdateState(FormatUpdateState(state));
    ASSERT_TRUE(read);
    ASSERT_EQ(read->Sources.size(), 3u);
    EXPECT_TRUE(read->Sources[0].Validators.Empty());
}

TEST(UpdateState, TextOfAnotherShapeCountsAsNoState) {
    const std::string good = FormatUpdateState(SampleState());
    // The last source has no validators, so its line still has all five fields after the cut; only
    // the missing line end shows that the text is not complete.
    const std::string cases[] = {
        "",
        "# only a comment\n",
        good.substr(0, good.size() - 1),                  // cut short in the last line
        good + "source\tonly-an-address\n",               // too few fields
        good + "database\tIPBB 0\t0\n",                   // a second database line
        "source\ta\tb\tc\td\n",                           // no database line
        good + "extra\tline\n",
    };
    for (const std::string& text : cases)
        EXPECT_FALSE(ParseUpdateState(text)) << text;
    testsupport::TTempFolder folder;
    EXPECT_FALSE(ReadUpdateState(folder.Path("absent")));
}

} // namespace
