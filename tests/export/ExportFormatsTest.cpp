// ornavo-cli export: every format of the fixture database against its expected file; nft's own check
// of the nftables output; the syntax of the ipset output; -o and its refusals.

#include "ExportFixture.h"

#include "address/AddressText.h"

#include <cstdio>
#include <map>
#include <regex>

using namespace exportfixture;

namespace {

class ExportFormats : public ::testing::Test {
protected:
    TTempFolder FFolder;
    std::string FDatabase = BuildDatabase(FFolder, "fixture", FixtureStats);

    TRun Export(std::vector<std::string> rest) const {
        TArguments args{"--db", FDatabase, "export"};
        args.insert(args.end(), rest.begin(), rest.end());
        return RunCommand(args);
    }
};

// The output of a command run by the shell, and its status.
std::pair<int, std::string> Shell(const std::string& command) {
    std::string output;
    FILE* pipe = ::popen((command + " 2>&1").c_str(), "r");
    if (pipe == nullptr)
        return {-1, ""};
    char buffer[4096];
    while (size_t got = std::fread(buffer, 1, sizeof buffer, pipe))
        output.append(buffer, got);
    const int status = ::pclose(pipe);
    return {WEXITSTATUS(status), output};
}

} // namespace

TEST_F(ExportFormats, EachTextFormatMatchesItsExpectedFile) {
    struct TCase {
        std::vector<std::string> Args;
        const char* Expected;
    };
    const std::vector<TCase> cases = {
        {{"--format", "cidr", "de", "Austria"}, "de_at.cidr"},
        {{"--format", "cidr", "--registry", "arin", "-4"}, "arin4.cidr"},
        {{"--format", "nftables", "DE", "AT", "--except", "100.64.1.0/24", "--except", "2001:db9::/33"},
         "de_at_except.nft"},
        {{"--format", "nftables", "--table", "ip", "filter", "--name", "blocked", "FR"}, "fr_ip_filter.nft"},
        {{"--format", "ipset", "DE", "AT", "--except", "100.64.1.0/24"}, "de_at_except.ipset"},
    };
    for (const TCase& c : cases) {
        const TRun run = Export(c.Args);
        EXPECT_EQ(run.Status, 0) << Joined(c.Args) << run.Err;
        EXPECT_EQ(run.Err, "");
        ExpectFile(c.Expected, run.Out);
    }
}

TEST_F(ExportFormats, CidrIsTheMergedListingOfTheUnion) {
    // What list --merge --cidr gives for one country, the export gives for it too, after its header.
    const TRun listed = RunCommand({"--db", FDatabase, "list", "--merge", "--cidr", "DE"});
    const TRun exported = Export({"--format", "cidr", "DE"});
    ASSERT_EQ(exported.Status, 0);
    const size_t body = exported.Out.find("\n", exported.Out.find("\n") + 1) + 1;
    EXPECT_EQ(exported.Out.substr(body), listed.Out);
    // DE and AT touch: the union is one range, 100.64.0.0 - 100.64.7.255, a /21.
    EXPECT_TRUE(Contains(Export({"--format", "cidr", "-4", "DE", "AT"}).Out, "\n100.64.0.0/21\n"));
}

TEST_F(ExportFormats, XtGeoipWritesBigEndianRangesPerCountry) {
    const std::string folder = FFolder.Path("xt");
    const TRun run = Export({"--format", "xt_geoip", "--all", "-o", folder});
    ASSERT_EQ(run.Status, 0) << run.Err;
    EXPECT_EQ(run.Out, "Wrote 6 files to " + folder + "\n");
    for (const char* name : {"DE.iv4", "DE.iv6", "AT.iv4", "AT.iv6", "FR.iv4", "FR.iv6"})
        ExpectFile(std::string("xt_geoip/") + name, ReadBytes(folder + "/" + name));
    // DE's IPv4: one range 100.64.0.0 - 100.64.4.255, most significant byte first
    EXPECT_EQ(ReadBytes(folder + "/DE.iv4"), std::string("\x64\x40\x00\x00\x64\x40\x04\xFF", 8));
    EXPECT_EQ(ReadBytes(folder + "/AT.iv6").size(), 32u);
}

TEST_F(ExportFormats, MmdbMatchesItsExpectedFile) {
    const std::string path = FFolder.Path("fixture.mmdb");
    const TRun run = Export({"--format", "mmdb", "--all", "-o", path});
    ASSERT_EQ(run.Status, 0) << run.Err;
    ExpectFile("fixture.mmdb", ReadBytes(path));
}

TEST_F(ExportFormats, OutputReplacesTheFileWhole) {
    const std::string path = FFolder.Write("sets.nft", "old contents\n");
    ASSERT_EQ(Export({"--format", "nftables", "DE", "-o", path}).Status, 0);
    EXPECT_EQ(ReadBytes(path), Export({"--format", "nftables", "DE"}).Out);
    // nothing but the databases, their inputs and the file written
    for (const std::string& name : FFolder.Names())
        EXPECT_FALSE(name.starts_with(".")) << name;
}

TEST_F(ExportFormats, RefusesWhatItCannotWrite) {
    struct TCase {
        std::vector<std::string> Args;
        int Status;
        const char* Message;
    };
    const std::vector<TCase> cases = {
        {{"--format", "pf", "DE"}, 2, "--format is one of nftables, ipset, xt_geoip, mmdb, cidr, not pf"},
        {{"--format", "cidr"}, 2, "export needs the countries, --registry NAME or --all"},
        {{"--format", "cidr", "Atlantis"}, 1, "unknown country: Atlantis"},
        {{"--format", "cidr", "--registry", "nowhere"}, 1, "unknown registry: nowhere"},
        {{"--format", "cidr", "DE", "--except", "100.64.0.1/16"}, 2, "bits are set after the prefix length"},
        {{"--format", "cidr", "DE", "--except", "100.64.0.0/33"}, 2, "an IPv4 prefix is at most 32 bits long"},
        {{"--format", "cidr", "DE", "--except", "host.example"}, 2, "not an IPv4 or IPv6 prefix"},
        {{"--format", "mmdb", "DE"}, 2, "--format mmdb writes the whole database: give --all alone"},
        {{"--format", "xt_geoip", "DE"}, 2, "--format xt_geoip needs the folder to write: -o FOLDER"},
        {{"--format", "nftables", "--name", "9lives", "DE"}, 2, "a set name is a letter"},
        {{"--format", "nftables", "--table", "arp", "t", "DE"}, 2, "the family is one of ip, ip6, inet"},
        {{"--format", "ipset", "--table", "inet", "t", "DE"}, 2, "--table applies to --format nftables only"},
        {{"DE"}, 2, "export needs --format"},
    };
    for (const TCase& c : cases) {
        const TRun run = Export(c.Args);
        EXPECT_EQ(run.Status, c.Status) << Joined(c.Args) << run.Err;
        EXPECT_TRUE(Contains(run.Err, c.Message)) << Joined(c.Args) << run.Err;
        EXPECT_EQ(run.Out, "") << Joined(c.Args);
    }
}

TEST_F(ExportFormats, NftAcceptsTheSetsOfBothFamilies) {
    // nft -c parses and checks without changing the ruleset; it needs nft and a netlink socket it may use.
    const auto [probeStatus, probe] = Shell("nft -c -f /dev/null");
    if (probeStatus != 0)
        GTEST_SKIP() << "nft cannot run here: " << (probeStatus == 127 ? "not installed (apt-get install nftables)" : probe);
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"--format", "nftables", "DE", "AT"},
          std::vector<std::string>{"--format", "nftables", "--table", "ip6", "geo", "FR"},
          std::vector<std::string>{"--format", "nftables", "--all"}}) {
        const std::string path = FFolder.Path("check.nft");
        std::vector<std::string> withOutput = args;
        withOutput.insert(withOutput.end(), {"-o", path});
        ASSERT_EQ(Export(withOutput).Status, 0);
        const auto [status, output] = Shell("nft -c -f " + path);
        EXPECT_EQ(status, 0) << Joined(args) << output;
    }
    // and nft refuses what is not a set of addresses, so the check can fail
    const std::string bad = FFolder.Write("bad.nft", "add table inet ornavo\nadd set inet ornavo x { type ipv4_addr; flags interval; }\n"
                                                     "add element inet ornavo x { 2001:db8::/32 }\n");
    EXPECT_NE(Shell("nft -c -f " + bad).first, 0);
}

TEST_F(ExportFormats, IpsetOutputIsRestoreInput) {
    // The grammar of `ipset restore` for what the export writes, checked here rather than by loading it
    // into the kernel: comments, create with -exist, flush, add; every add into a set created before, of
    // its family, at most maxelem elements each.
    const TRun run = Export({"--format", "ipset", "--all"});
    ASSERT_EQ(run.Status, 0);
    const std::regex comment(R"(#.*)");
    const std::regex create(R"(create ([A-Za-z][A-Za-z0-9_-]{0,30}) hash:net family (inet|inet6) maxelem ([0-9]+) -exist)");
    const std::regex flush(R"(flush ([A-Za-z][A-Za-z0-9_-]{0,30}))");
    const std::regex add(R"(add ([A-Za-z][A-Za-z0-9_-]{0,30}) ([0-9a-f.:]+)/([0-9]+))");
    struct TSet {
        bool IPv6;
        size_t Maxelem;
        size_t Elements = 0;
    };
    std::map<std::string, TSet> sets;
    std::istringstream lines(run.Out);
    std::string line;
    std::smatch m;
    while (std::getline(lines, line)) {
        if (std::regex_match(line, comment))
            continue;
        if (std::regex_match(line, m, create)) {
            sets[m[1]] = {m[2] == "inet6", std::stoul(m[3])};
        } else if (std::regex_match(line, m, flush)) {
            EXPECT_TRUE(sets.contains(m[1])) << line;
        } else if (std::regex_match(line, m, add)) {
            ASSERT_TRUE(sets.contains(m[1])) << line;
            TSet& set = sets[m[1]];
            const int length = std::stoi(m[3]);
            if (set.IPv6) {
                EXPECT_TRUE(StrToIPv6(m[2].str())) << line;
                EXPECT_TRUE(length >= 1 && length <= 128) << line;
            } else {
                EXPECT_NE(StrToIPv4(m[2].str()), IPv4None) << line;
                EXPECT_TRUE(length >= 1 && length <= 32) << line;
            }
            ++set.Elements;
        } else {
            ADD_FAILURE() << "not ipset restore input: " << line;
        }
    }
    ASSERT_EQ(sets.size(), 2u);
    EXPECT_EQ(sets["all4"].Elements, 2u); // 100.64.0.0/21 and 192.0.2.0/24
    EXPECT_EQ(sets["all6"].Elements, 2u); // DE's and AT's touch: 2001:db8::/30; then 2001:dc0::/32
    for (const auto& [name, set] : sets)
        EXPECT_LE(set.Elements, set.Maxelem) << name;
}
