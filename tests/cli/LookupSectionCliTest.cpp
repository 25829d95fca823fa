// A database that carries the lookup section reads, in every command, exactly as the same file without
// it: a few addresses (answered through the section), many addresses (through the index), the listing,
// the figures and a comparison of the two.

#include "CliFixture.h"
#include "support/TempFiles.h"

#include "base/Crc32c.h"
#include "format/IntegritySection.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

using namespace clifixture;
using testsupport::ReadFile;
using testsupport::TTempFolder;

namespace {

// tor's tables: 700 IPv4 ranges and 400 IPv6 ranges, more than one chunk of each.
struct TTorTables {
    std::string IPv4, IPv6;
    std::vector<std::string> Addresses; // inside, between and around the ranges, of both families
};

TTorTables ManyRanges() {
    static const char* const Codes[] = {"US", "DE", "JP", "BR", "ZA", "NL", "AU"};
    std::mt19937 random(280);
    TTorTables tables;
    uint64_t next = 16777216;
    for (int i = 0; i < 700; ++i) {
        const uint64_t last = next + random() % 200000;
        tables.IPv4 += std::to_string(next) + "," + std::to_string(last) + "," + Codes[random() % 7] + "\n";
        const auto dotted = [](uint64_t a) {
            return std::to_string(a >> 24) + "." + std::to_string((a >> 16) & 255) + "." +
                   std::to_string((a >> 8) & 255) + "." + std::to_string(a & 255);
        };
        if (i % 7 == 0)
            tables.Addresses.push_back(dotted(next));
        if (i % 11 == 0)
            tables.Addresses.push_back(dotted(last + 1));
        next = last + 1 + (random() % 2 == 0 ? 0 : random() % 100000);
    }
    char line[128];
    for (unsigned i = 0; i < 400; ++i) {
        const unsigned group = 0x200 + 3 * i + random() % 2;
        std::snprintf(line, sizeof line, "2001:%x::,2001:%x:ffff:ffff:ffff:ffff:ffff:ffff,%s\n", group, group,
                      Codes[random() % 7]);
        tables.IPv6 += line;
        if (i % 9 == 0) {
            std::snprintf(line, sizeof line, "2001:%x::1", group);
            tables.Addresses.push_back(line);
            std::snprintf(line, sizeof line, "2001:%x::1", group + 1);
            tables.Addresses.push_back(line);
        }
    }
    return tables;
}

// The file as it was written without the lookup section: the bytes before it, sealed by the parts
// before it.
std::string WithoutLookupSection(const std::string& contents) {
    const auto section = TIntegritySection::Find(contents, static_cast<int64_t>(contents.size()));
    if (!section || section->Parts().size() != 4)
        return "";
    const std::vector<TIntegrityPart> parts(section->Parts().begin(), section->Parts().end() - 1);
    uint64_t length = 0;
    for (const TIntegrityPart& part : parts)
        length += part.Length;
    const std::string bytes = contents.substr(0, static_cast<size_t>(length));
    return bytes + EncodeIntegritySection(parts, Crc32c(bytes.data(), bytes.size()));
}

} // namespace

TEST(LookupSectionCli, EveryCommandReadsTheFileAsWithoutIt) {
    TTempFolder folder;
    const TTorTables tables = ManyRanges();
    const std::string geoip = folder.Write("geoip", tables.IPv4);
    const std::string geoip6 = folder.Write("geoip6", tables.IPv6);
    const std::string with = folder.Path("with.ip4");
    const TRun built = RunCommand({"build", "--method", "0", "-o", with, geoip, geoip6});
    ASSERT_EQ(built.Status, 0) << built.Err;
    const std::string contents = ReadFile(with);
    ASSERT_NE(contents.find(std::string("\x89Look\r\n\x1a", 8)), std::string::npos);
    const std::string stripped = WithoutLookupSection(contents);
    ASSERT_FALSE(stripped.empty());
    ASSERT_LT(stripped.size(), contents.size());
    const std::string without = folder.Write("without.ip4", stripped);

    std::string few, many;
    for (size_t i = 0; i < tables.Addresses.size(); ++i) {
        if (i < 40)
            few += tables.Addresses[i] + "\n";
        many += tables.Addresses[i] + "\n";
    }
    ASSERT_GT(tables.Addresses.size(), 150u);
    const std::vector<std::pair<TArguments, std::string>> runs = {
        {{"info"}, ""},
        {{"list", "--all"}, ""},
        {{"list", "--cidr", "JP"}, ""},
        {{"locate", "--no-resolve"}, few},
        {{"locate", "--no-resolve", "--format", "json"}, few},
        {{"locate", "--no-resolve", "--format", "csv"}, many},
        {{"locate", "--no-resolve", tables.Addresses[3]}, ""},
        {{"locate", "--no-resolve", tables.Addresses.back()}, ""},
    };
    for (const auto& [args, input] : runs) {
        TArguments withArgs = {"--db", with}, withoutArgs = {"--db", without};
        withArgs.insert(withArgs.end(), args.begin(), args.end());
        withoutArgs.insert(withoutArgs.end(), args.begin(), args.end());
        const TRun a = RunCommand(withArgs, input);
        const TRun b = RunCommand(withoutArgs, input);
        // locate ends with 1 when an address is in no segment, as some of these are.
        EXPECT_EQ(a.Status, args[0] == "locate" ? 1 : 0) << Joined(args) << a.Err;
        EXPECT_FALSE(a.Out.empty()) << Joined(args);
        EXPECT_EQ(a.Status, b.Status) << Joined(args);
        EXPECT_EQ(a.Out, b.Out) << Joined(args);
        EXPECT_EQ(a.Err, b.Err) << Joined(args);
    }
    const TRun diff = RunCommand({"diff", "--summary", without, with});
    EXPECT_EQ(diff.Status, 0) << diff.Err;
    const TRun diffAll = RunCommand({"diff", without, with});
    EXPECT_EQ(diffAll.Status, 0) << diffAll.Err;
    EXPECT_EQ(diffAll.Out.find("->"), std::string::npos) << diffAll.Out;
}
