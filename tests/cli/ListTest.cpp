// ornavo-cli list: CIDR prefixes, merging and the listing of every segment.

#include "core/DatabaseFixture.h"

#include "CliFixture.h"
#include "address/AddressText.h"

#include <gtest/gtest.h>

using namespace fixture;
using namespace clifixture;

namespace {

// DE: 768 addresses, a touching segment of RIPE, then a touching one of ARIN, then after a gap one
// more. FR touches DE's last segment.
std::string ListBody() {
    return TBinaryBody()
        .Count(0)
        .Count(0)
        .Count(6)
        .Block(StrToIPv4("100.64.0.0"), 768, 20010101, "DE", 3)
        .Block(StrToIPv4("100.64.3.0"), 256, 20010102, "DE", 3)
        .Block(StrToIPv4("100.64.4.0"), 512, 20010103, "DE", 2)
        .Block(StrToIPv4("100.64.8.0"), 5, 20010104, "DE", 3)
        .Block(StrToIPv4("100.64.8.5"), 3, 20010105, "FR", 3)
        .Block(StrToIPv4("255.255.255.254"), 2, 20010106, "DE", 3)
        .Bytes();
}

class List : public ::testing::Test {
protected:
    TTempFile FDatabase{File("IPBB", '0', ListBody())};
    TRun Run(std::initializer_list<std::string> rest) const {
        TArguments args{"--db", FDatabase.Path(), "list"};
        args.insert(args.end(), rest);
        return RunCommand(args);
    }
};

} // namespace

TEST_F(List, EachWayOfListingACountry) {
    struct TCase {
        std::vector<std::string> Options;
        std::string Expected;
    };
    const std::vector<TCase> cases = {
        {{}, "100.64.0.0 - 100.64.2.255\n100.64.3.0 - 100.64.3.255\n100.64.4.0 - 100.64.5.255\n"
             "100.64.8.0 - 100.64.8.4\n255.255.255.254 - 255.255.255.255\n"},
        // 768 addresses from x.x.0.0 are a /23 and a /24; five addresses a /30 and a /32.
        {{"--cidr"}, "100.64.0.0/23\n100.64.2.0/24\n100.64.3.0/24\n100.64.4.0/23\n"
                     "100.64.8.0/30\n100.64.8.4/32\n255.255.255.254/31\n"},
        // Touching segments join whatever registry delegated them; the gap and FR's segment do not.
        {{"--merge"}, "100.64.0.0 - 100.64.5.255\n100.64.8.0 - 100.64.8.4\n255.255.255.254 - 255.255.255.255\n"},
        {{"--merge", "--cidr"}, "100.64.0.0/22\n100.64.4.0/23\n100.64.8.0/30\n100.64.8.4/32\n255.255.255.254/31\n"},
    };
    for (const TCase& c : cases) {
        std::vector<std::string> args = c.Options;
        args.push_back("de");
        const TRun run = RunCommand([&] {
            TArguments all{"--db", FDatabase.Path(), "list"};
            all.insert(all.end(), args.begin(), args.end());
            return all;
        }());
        EXPECT_EQ(run.Status, 0) << run.Err;
        EXPECT_EQ(run.Out, c.Expected) << Joined(args);
        EXPECT_EQ(run.Err, "");
    }
}

TEST_F(List, AllListsEverySegmentWithCountryAndRegistry) {
    EXPECT_EQ(Run({"--all"}).Out, "100.64.0.0 - 100.64.2.255\tDE\tRIPE\n"
                                  "100.64.3.0 - 100.64.3.255\tDE\tRIPE\n"
                                  "100.64.4.0 - 100.64.5.255\tDE\tARIN\n"
                                  "100.64.8.0 - 100.64.8.4\tDE\tRIPE\n"
                                  "100.64.8.5 - 100.64.8.7\tFR\tRIPE\n"
                                  "255.255.255.254 - 255.255.255.255\tDE\tRIPE\n");
    // With --all, only segments of the same country and registry join.
    EXPECT_EQ(Run({"--all", "--merge", "--cidr"}).Out, "100.64.0.0/22\tDE\tRIPE\n"
                                                        "100.64.4.0/23\tDE\tARIN\n"
                                                        "100.64.8.0/30\tDE\tRIPE\n"
                                                        "100.64.8.4/32\tDE\tRIPE\n"
                                                        "100.64.8.5/32\tFR\tRIPE\n"
                                                        "100.64.8.6/31\tFR\tRIPE\n"
                                                        "255.255.255.254/31\tDE\tRIPE\n");
}

TEST_F(List, UnknownCountryWritesNothingAndExits1) {
    const TRun run = Run({"--cidr", "Atlantis"});
    EXPECT_EQ(run.Status, 1);
    EXPECT_EQ(run.Out, "");
    EXPECT_EQ(run.Err, "ornavo-cli: unknown country: Atlantis\n");
}

TEST(ListOfTheWholeSpace, OneSegmentOfAllAddressesIsSlashZero) {
    // Two halves, as the builder writes the whole address space; merged they are 0.0.0.0/0.
    TTempFile database(File("IPBB", '0',
                            TBinaryBody()
                                .Count(0)
                                .Count(0)
                                .Count(2)
                                .Block(0, 0x80000000u, 0, "US", 2)
                                .Block(0x80000000u, 0x80000000u, 0, "US", 2)
                                .Bytes()));
    EXPECT_EQ(RunCommand({"--db", database.Path(), "list", "--merge", "--cidr", "US"}).Out, "0.0.0.0/0\n");
    EXPECT_EQ(RunCommand({"--db", database.Path(), "list", "--cidr", "US"}).Out, "0.0.0.0/1\n128.0.0.0/1\n");
}

TEST(ListOfEmptySegments, ASegmentOfNoAddressesGivesNoPrefix) {
    // Only a hand-made file has one; as a range its last address would wrap to 255.255.255.255.
    TTempFile database(File("IPBB", '0',
                            TBinaryBody()
                                .Count(0)
                                .Count(0)
                                .Count(2)
                                .Block(0, 0, 0, "US", 2)
                                .Block(StrToIPv4("8.0.0.0"), 256, 0, "US", 2)
                                .Bytes()));
    for (const TArguments& args : {TArguments{"--db", database.Path(), "list", "--cidr", "US"},
                                   TArguments{"--db", database.Path(), "list", "--cidr", "--merge", "US"}}) {
        const TRun run = RunCommand(args);
        EXPECT_EQ(run.Status, 0) << run.Err;
        EXPECT_EQ(run.Out, "8.0.0.0/24\n") << Joined(args);
    }
    EXPECT_EQ(RunCommand({"--db", database.Path(), "list", "--all", "--merge", "--cidr"}).Out, "8.0.0.0/24\tUS\tARIN\n");
}

TEST(ListOfAddedCountries, ACountryTheFileAddsIsFoundByCodeAndByName) {
    // The file adds Guernsey under its own code; the built-in "--" row with domain GG must not win.
    TTempFile database(File("IPBB", '0',
                            TBinaryBody()
                                .Count(0)
                                .Count(1)
                                .Country("GG", "Guernsey")
                                .Count(2)
                                .Block(StrToIPv4("46.235.128.0"), 2048, 0, "GG", 3)
                                .Block(StrToIPv4("41.213.128.0"), 32768, 0, "RE", 3)
                                .Bytes()));
    struct TCase {
        const char* Country; // as typed on a UTF-8 command line
        const char* Out;
    };
    const TCase cases[] = {
        {"GG", "46.235.128.0 - 46.235.135.255\n"},
        {"gg", "46.235.128.0 - 46.235.135.255\n"},
        {"Guernsey", "46.235.128.0 - 46.235.135.255\n"},
        {"R\xC3\x89UNION", "41.213.128.0 - 41.213.255.255\n"}, // RÉUNION
        {"r\xC3\xA9union", "41.213.128.0 - 41.213.255.255\n"}, // réunion
    };
    for (const TCase& c : cases) {
        const TRun run = RunCommand({"--db", database.Path(), "list", c.Country});
        EXPECT_EQ(run.Status, 0) << c.Country << ": " << run.Err;
        EXPECT_EQ(run.Out, c.Out) << c.Country;
    }
    // A character outside ISO 8859-1 is in no name.
    const TRun run = RunCommand({"--db", database.Path(), "list", "R\xC4\x80union"});
    EXPECT_EQ(run.Status, 1);
    EXPECT_EQ(run.Err, "ornavo-cli: unknown country: R\xC4\x80union\n");
}
