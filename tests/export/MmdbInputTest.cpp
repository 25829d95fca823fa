// build over a MaxMind DB file that another writer made: a network without a country is dropped and
// counted, a network without Ornavo's fields takes its registry from IANA's tables; a damaged file is
// refused with its name.

#include "ExportFixture.h"

#include "address/AddressText.h"
#include "model/IPv4Database.h"

using namespace exportfixture;

namespace {

// A hand-made IPv4 tree of one node: 0.0.0.0/1 holds an empty map, 128.0.0.0/1 a country DE.
std::string ForeignMmdb(uint32_t nodeCount = 1) {
    std::string file("\x00\x00\x11\x00\x00\x12", 6); // records 17 and 18: data at offsets 0 and 1
    file += std::string(16, '\0');
    file += "\xE0";                                        // {}
    file += "\xE1\x47" "country" "\xE1\x48" "iso_code" "\x42" "DE"; // {country: {iso_code: DE}}
    file += std::string("\xAB\xCD\xEF" "MaxMind.com");
    file += "\xE9";
    file += "\x5B" "binary_format_major_version" "\xA1\x02";
    file += "\x5B" "binary_format_minor_version" "\xA0";
    file += "\x4B" "build_epoch";
    file += std::string("\x01\x02\x01", 3); // uint64 (extended type 9) of 1 byte: 1 (libmaxminddb refuses 0)
    file += "\x4D" "database_type" "\x44" "Test";
    file += "\x4B" "description" "\xE0";
    file += "\x4A" "ip_version" "\xA1\x04";
    file += "\x49" "languages";
    file += std::string("\x00\x04", 2); // array (extended type 11) of 0 items
    file += "\x4A" "node_count" "\xC1" + std::string(1, static_cast<char>(nodeCount));
    file += "\x4B" "record_size" "\xA1\x18";
    return file;
}

} // namespace

TEST(MmdbInput, ForeignFileTakesRegistriesFromIanaAndCountsNetworksWithoutCountry) {
    TTempFolder folder;
    const std::string mmdb = folder.Write("foreign.mmdb", ForeignMmdb());
    const std::string out = folder.Path("foreign.ip4");
    const TRun run = RunCommand({"build", "--date", "20260101", "-o", out, mmdb});
    ASSERT_EQ(run.Status, 0) << run.Err;
    EXPECT_TRUE(Contains(run.Out, "Read " + mmdb + ": MaxMind DB, 2 networks\n")) << run.Out;
    EXPECT_TRUE(Contains(run.Out, "1 records (2147483648 addresses): no country named\n")) << run.Out;
    // 128.0.0.0/1 across the /8s of several registries: one segment per run of a registry
    const TRun listed = RunCommand({"--db", out, "list", "--all", "--merge"});
    EXPECT_TRUE(Contains(listed.Out, "128.0.0.0 - ")) << listed.Out;
    EXPECT_TRUE(Contains(listed.Out, "\tDE\t")) << listed.Out;
    TIPv4Database database;
    database.LoadFromFile(out);
    const TIPv4Block& block = database.GetBlock(database.FindBlock(StrToIPv4("193.0.0.1")));
    EXPECT_EQ(CodeText(block.Code), "DE");
    EXPECT_EQ(block.Center->Name, "RIPE"); // 193/8 is RIPE NCC's
    EXPECT_EQ(database.FindBlock(StrToIPv4("10.0.0.1")), -1);
}

TEST(MmdbInput, DamagedFileIsRefusedWithItsName) {
    TTempFolder folder;
    // a node count past what the file holds
    const std::string mmdb = folder.Write("damaged.mmdb", ForeignMmdb(200));
    const TRun run = RunCommand({"build", "-o", folder.Path("out.ip4"), mmdb});
    EXPECT_EQ(run.Status, 2);
    EXPECT_TRUE(Contains(run.Err, mmdb + ": not a MaxMind DB file: ")) << run.Err;
}
