// The MaxMind DB export read back with libmaxminddb: at every segment edge and at 100,000 random
// addresses of each family the country and registry equal the database's own lookup; the metadata
// says what the file is; and the file built back into a database lists the same segments.

#include "ExportFixture.h"

#include "address/AddressText.h"
#include "model/IPv4Database.h"
#include "export/MmdbWriter.h"

#include <maxminddb.h>

#include <random>

using namespace exportfixture;

namespace {

// An opened MMDB file, closed by the destructor.
class TMmdb {
public:
    explicit TMmdb(const std::string& path) { FStatus = MMDB_open(path.c_str(), MMDB_MODE_MMAP, &FDb); }
    ~TMmdb() {
        if (FStatus == MMDB_SUCCESS)
            MMDB_close(&FDb);
    }
    TMmdb(const TMmdb&) = delete;
    TMmdb& operator=(const TMmdb&) = delete;
    int Status() const { return FStatus; }
    MMDB_s& Db() { return FDb; }

    // "country/registry" of the address, or "" when no network holds it.
    std::string Lookup(const std::string& address) {
        int gai = 0, error = 0;
        MMDB_lookup_result_s found = MMDB_lookup_string(&FDb, address.c_str(), &gai, &error);
        EXPECT_EQ(gai, 0) << address;
        EXPECT_EQ(error, MMDB_SUCCESS) << address;
        if (!found.found_entry)
            return "";
        return Text(found.entry, "country", "iso_code") + "/" + Text(found.entry, "ornavo", "registry");
    }
    template <typename... TKeys>
    static std::string Text(MMDB_entry_s entry, TKeys... keys) {
        MMDB_entry_data_s data{};
        if (MMDB_get_value(&entry, &data, keys..., nullptr) != MMDB_SUCCESS || !data.has_data ||
            data.type != MMDB_DATA_TYPE_UTF8_STRING)
            return "?";
        return std::string(data.utf8_string, data.data_size);
    }

private:
    MMDB_s FDb{};
    int FStatus = -1;
};

std::string CoreLookup(const TIPv4Database& database, TIPv4 address) {
    const int index = database.FindBlock(address);
    if (index < 0)
        return "";
    const TIPv4Block& block = database.GetBlock(index);
    return CodeText(block.Code) + "/" + block.Center->Name;
}

std::string CoreLookup(const TIPv4Database& database, TIPv6 address) {
    const int index = database.IPv6().FindSegment(address);
    if (index < 0)
        return "";
    const TIPv6Segment& segment = database.IPv6().GetSegment(index);
    return CodeText(segment.Code) + "/" + segment.Center->Name;
}

// Delegation statistics of random ranges: countries and registries mixed, dates varied, IPv6 prefixes
// of 20 to 64 bits under 2001::/16 and 2a00::/12; overlaps are the builder's to resolve.
std::string RandomStats(std::mt19937_64& random, int ipv4Count, int ipv6Count) {
    const char* const countries[] = {"DE", "AT", "FR", "US", "CN", "JP", "BR", "ZA", "AU", "IN", "NL", "GB"};
    const char* const registries[] = {"arin", "ripencc", "apnic", "lacnic", "afrinic"};
    std::string stats;
    const auto pick = [&random](auto& list) { return list[random() % std::size(list)]; };
    for (int i = 0; i < ipv4Count; ++i) {
        const uint32_t size = 1u << (random() % 17);
        const TIPv4 start = static_cast<TIPv4>(random()) & ~(size - 1);
        const uint32_t count = random() % 4 == 0 ? size - static_cast<uint32_t>(random() % size) : size; // some not aligned
        if (uint64_t{start} + count > 0x100000000ull)
            continue;
        stats += Format("%s|%s|ipv4|%s|%u|%u|allocated\n", pick(registries), pick(countries), IPv4ToStr(start).c_str(),
                        count, static_cast<unsigned>(19900101 + (random() % 30) * 10000 + (random() % 12) * 100 + random() % 28));
    }
    for (int i = 0; i < ipv6Count; ++i) {
        const int length = 20 + static_cast<int>(random() % 45);
        TIPv6 start{(random() % 2 == 0 ? uint64_t{0x2001} << 48 : uint64_t{0x2a0} << 52) | (random() >> 16), 0};
        start = start & ~IPv6HostMask(length);
        stats += Format("%s|%s|ipv6|%s|%d|%u|allocated\n", pick(registries), pick(countries), IPv6ToStr(start).c_str(),
                        length, 20100101u + static_cast<unsigned>(random() % 9) * 10000);
    }
    return stats;
}

class MmdbReadBack : public ::testing::Test {
protected:
    TTempFolder FFolder;

    // Exports the database as MMDB and gives its path.
    std::string ExportMmdb(const std::string& database) const {
        const std::string path = database + ".mmdb";
        const TRun run = RunCommand({"--db", database, "export", "--format", "mmdb", "--all", "-o", path});
        EXPECT_EQ(run.Status, 0) << run.Err;
        return path;
    }

    void ExpectSameAnswers(const std::string& databasePath, int randomCount) const {
        TIPv4Database database;
        database.LoadFromFile(databasePath);
        TMmdb mmdb(ExportMmdb(databasePath));
        ASSERT_EQ(mmdb.Status(), MMDB_SUCCESS);
        size_t checked = 0, found = 0;
        const auto check4 = [&](TIPv4 address) {
            const std::string expected = CoreLookup(database, address);
            ASSERT_EQ(mmdb.Lookup(IPv4ToStr(address)), expected) << IPv4ToStr(address);
            ++checked;
            found += expected.empty() ? 0 : 1;
        };
        const auto check6 = [&](TIPv6 address) {
            if (address.Hi == 0 && address.Lo <= 0xFFFFFFFFu)
                return; // ::/96 is the IPv4 addresses'
            const std::string expected = CoreLookup(database, address);
            ASSERT_EQ(mmdb.Lookup(IPv6ToStr(address)), expected) << IPv6ToStr(address);
            ++checked;
            found += expected.empty() ? 0 : 1;
        };
        for (const TIPv4Block& block : database.Blocks()) {
            const TIPv4 last = block.StartIP + block.Count - 1;
            for (const TIPv4 edge : {block.StartIP - 1, block.StartIP, last, last + 1})
                check4(edge);
        }
        for (const TIPv6Segment& segment : database.IPv6().Segments())
            for (const TIPv6 edge : {PreviousIPv6(segment.First), segment.First, segment.Last(), NextIPv6(segment.Last())})
                check6(edge);
        std::mt19937_64 random(20260625);
        const auto& blocks = database.Blocks();
        const auto& segments = database.IPv6().Segments();
        for (int i = 0; i < randomCount; ++i) {
            // one in two inside a segment, the others anywhere
            if (i % 2 == 0 && !blocks.empty()) {
                const TIPv4Block& block = blocks[random() % blocks.size()];
                check4(block.StartIP + static_cast<TIPv4>(random() % std::max<uint32_t>(block.Count, 1)));
            } else {
                check4(static_cast<TIPv4>(random()));
            }
            if (i % 2 == 0 && !segments.empty()) {
                const TIPv6Segment& segment = segments[random() % segments.size()];
                check6(segment.First | (TIPv6{random(), random()} & IPv6HostMask(segment.PrefixLength)));
            } else {
                check6(TIPv6{(uint64_t{0x2} << 60) | (random() >> 4), random()}); // 2000::/4
            }
        }
        EXPECT_GT(found, checked / 4); // the check is not one of empty answers
        // The IPv4-mapped addresses answer as the IPv4 addresses do.
        for (const TIPv4Block& block : database.Blocks())
            EXPECT_EQ(mmdb.Lookup("::ffff:" + IPv4ToStr(block.StartIP)), CoreLookup(database, block.StartIP));
    }
};

} // namespace

TEST_F(MmdbReadBack, RandomDatabaseAnswersAsTheCoreDoes) {
    std::mt19937_64 random(42);
    const std::string database = BuildDatabase(FFolder, "random", RandomStats(random, 3000, 2000));
    ExpectSameAnswers(database, 100000);
}

TEST_F(MmdbReadBack, TorTablesAnswerAsTheCoreDoes) {
    if (::access("/usr/share/tor/geoip", R_OK) != 0 || ::access("/usr/share/tor/geoip6", R_OK) != 0) {
        if (std::getenv("ORNAVO_REQUIRE_DATA") != nullptr)
            FAIL() << "tor's geoip tables are missing (apt-get install tor-geoipdb)";
        GTEST_SKIP() << "tor's geoip tables are missing (apt-get install tor-geoipdb)";
    }
    const std::string database = FFolder.Path("tor.ip4");
    ASSERT_EQ(RunCommand({"build", "-o", database, "/usr/share/tor/geoip", "/usr/share/tor/geoip6"}).Status, 0);
    ExpectSameAnswers(database, 100000);
}

TEST_F(MmdbReadBack, MetadataNamesTheDatabase) {
    const std::string database = BuildDatabase(FFolder, "fixture", FixtureStats);
    TMmdb mmdb(ExportMmdb(database));
    ASSERT_EQ(mmdb.Status(), MMDB_SUCCESS);
    const MMDB_metadata_s& meta = mmdb.Db().metadata;
    EXPECT_STREQ(meta.database_type, "Ornavo-Country");
    EXPECT_EQ(meta.build_epoch, 1782345600u); // 2026-06-25 00:00 UTC
    EXPECT_EQ(meta.ip_version, 6);
    EXPECT_EQ(meta.binary_format_major_version, 2);
    EXPECT_EQ(meta.binary_format_minor_version, 0);
    EXPECT_EQ(meta.record_size, 24);
    ASSERT_EQ(meta.languages.count, 1u);
    EXPECT_STREQ(meta.languages.names[0], "en");
    ASSERT_EQ(meta.description.count, 1u);
    EXPECT_STREQ(meta.description.descriptions[0]->language, "en");
    EXPECT_STREQ(meta.description.descriptions[0]->description, "Ornavo country database dated 2026-06-25");
    // A record as the country readers expect it, and Ornavo's own fields.
    int gai = 0, error = 0;
    MMDB_lookup_result_s found = MMDB_lookup_string(&mmdb.Db(), "100.64.3.1", &gai, &error);
    ASSERT_TRUE(found.found_entry);
    EXPECT_EQ(found.netmask, 96 + 24);
    EXPECT_EQ(TMmdb::Text(found.entry, "country", "iso_code"), "DE");
    EXPECT_EQ(TMmdb::Text(found.entry, "country", "names", "en"), "Germany");
    EXPECT_EQ(TMmdb::Text(found.entry, "registered_country", "iso_code"), "DE");
    EXPECT_EQ(TMmdb::Text(found.entry, "ornavo", "registry"), "ARIN");
    EXPECT_EQ(TMmdb::Text(found.entry, "ornavo", "date"), "2001-01-03");
    // 6to4 leads into the IPv4 tree where no IPv6 segment claims 2002::/16
    EXPECT_EQ(mmdb.Lookup("2002:6440:301::"), "DE/ARIN");
    EXPECT_EQ(mmdb.Lookup("::ffff:100.64.3.1"), "DE/ARIN");
    EXPECT_EQ(mmdb.Lookup("10.0.0.1"), "");
}

TEST_F(MmdbReadBack, BuiltBackListsTheSameSegments) {
    std::mt19937_64 random(7);
    for (const std::string& stats : {std::string(FixtureStats), RandomStats(random, 2000, 1000)}) {
        const std::string database = BuildDatabase(FFolder, "original", stats);
        const std::string mmdb = ExportMmdb(database);
        const std::string back = FFolder.Path("back.ip4");
        const TRun built = RunCommand({"build", "-o", back, mmdb});
        ASSERT_EQ(built.Status, 0) << built.Err;
        EXPECT_TRUE(Contains(built.Out, "Read " + mmdb + ": MaxMind DB, ")) << built.Out;
        EXPECT_TRUE(Contains(built.Out, "dated 20260625")) << built.Out;
        // A network of the file holds the segments that touch and share country, registry and date; so
        // the segments compare joined where they touch and share country and registry.
        for (const char* family : {"-4", "-6"}) {
            const TRun before = RunCommand({"--db", database, "list", "--all", "--merge", family});
            const TRun after = RunCommand({"--db", back, "list", "--all", "--merge", family});
            ASSERT_EQ(before.Status, 0);
            EXPECT_GT(before.Out.size(), 0u);
            EXPECT_EQ(after.Out, before.Out) << family;
        }
    }
}

TEST(MmdbWriter, RecordsAreSharedPerCountryRegistryAndDate) {
    TTempFolder folder;
    const std::string path = BuildDatabase(folder, "fixture", FixtureStats);
    TIPv4Database database;
    database.LoadFromFile(path);
    TMmdbFigures figures;
    const std::string bytes = WriteMmdb(database, &figures);
    // DE RIPE 20010101, DE RIPE 20010102, DE ARIN, AT RIPE IPv4, FR IPv4, DE IPv6, AT IPv6, FR IPv6
    EXPECT_EQ(figures.Records, 8u);
    EXPECT_TRUE(figures.MappedAlias);
    EXPECT_TRUE(figures.SixToFourAlias);
    // the tree, 6 bytes a node, then the 16 zero bytes before the data section
    ASSERT_EQ(figures.RecordSize, 24);
    EXPECT_EQ(bytes.substr(figures.Nodes * 6u, 16), std::string(16, '\0'));
    EXPECT_NE(bytes.substr(figures.Nodes * 6u - 6, 6), std::string(6, '\0'));
    EXPECT_NE(bytes.rfind(MmdbMetadataMarker), std::string::npos);
}
