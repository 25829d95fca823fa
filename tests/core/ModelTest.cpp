/*
 * Checks the in-memory database without any file: what a new one holds, how countries, registries
 * and segments are added, and how they are found. Each test builds its own database, so no state
 * passes between them. A search by code or address gives a position in a list, or -1 for no match,
 * and that position is then passed to the matching getter. The segment tests add their blocks in
 * ascending order of start address before they search.
 */
#include "address/AddressText.h"
#include "model/IPv4Database.h"
#include "base/Exception.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <random>
#include <set>
#include <string>

namespace {

// Each part must be 0 to 255, as a larger one would spill into its neighbour. The parts are
// unsigned, so 200 << 24 does not overflow a signed int. Quad(10, 0, 1, 0) gives 0x0A000100.
constexpr TIPv4 Quad(uint32_t a, uint32_t b, uint32_t c, uint32_t d) { return a << 24 | b << 16 | c << 8 | d; }

// Reads the first two characters unchecked, so the text needs at least two; further ones are
// ignored.
TCountryCode Code(const char* text) { return PackCode(text[0], text[1]); }

// Sets the address range alone; the other fields stay as a default-constructed block has them.
TIPv4Block Block(TIPv4 start, uint32_t count) {
    TIPv4Block block;
    block.StartIP = start;
    block.Count = count;
    return block;
}

// Turns a thrown list error into its text so that a test can compare it. A call that throws
// nothing gives "no error", which then fails the comparison legibly; an exception of another type
// passes through and fails the test.
std::string ListError(const std::function<void()>& call) {
    try {
        call();
    } catch (const EListError& e) {
        return e.Message();
    }
    return "no error";
}

TEST(Model, NewDatabaseHoldsTheBuiltInCountriesAndFiveRegistries) {
    TIPv4Database database;
    EXPECT_EQ(database.CountryCount(), 245);
    EXPECT_EQ(database.CenterCount(), 5);
    EXPECT_EQ(database.BlockCount(), 0);
    EXPECT_FALSE(database.Created().ok());

    // Neighbours may be equal, because four entries share the code "--".
    for (int i = 1; i < database.CountryCount(); ++i)
        EXPECT_LE(database.GetCountry(i - 1).Code, database.GetCountry(i).Code) << i;
    // A set, so the order among the four entries of equal code is left open. They come first
    // because '-' (0x2D) sorts below the letters.
    std::set<std::string> noCode;
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(database.GetCountry(i).Code, Code("--"));
        noCode.insert(database.GetCountry(i).Domain);
    }
    EXPECT_EQ(noCode, (std::set<std::string>{"FX", "GG", "IM", "JE"}));
    EXPECT_NE(database.GetCountry(4).Code, Code("--"));

    const char* names[] = {"IANA", "ARIN", "RIPE", "APNIC", "LACNIC"};
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(database.GetCenter(i).Code, i + 1);
        EXPECT_EQ(database.GetCenter(i).Name, names[i]);
        EXPECT_TRUE(database.GetCenter(i).Blocks.empty());
    }
}

TEST(Model, FindCountryByCode) {
    TIPv4Database database;
    const int gb = database.FindCountry(Code("GB"));
    ASSERT_GE(gb, 0);
    // Code and domain are separate fields: GB has the domain UK, and TL below has TP.
    EXPECT_EQ(database.GetCountry(gb).Domain, "UK");
    EXPECT_EQ(database.GetCountry(gb).Name, "United Kingdom");
    EXPECT_EQ(database.GetCountry(gb - 1).Code, Code("GA"));
    EXPECT_EQ(database.GetCountry(gb + 1).Code, Code("GD"));
    const int tl = database.FindCountry(Code("TL"));
    ASSERT_GE(tl, 0);
    EXPECT_EQ(database.GetCountry(tl).Name, "East Timor");
    EXPECT_EQ(database.GetCountry(tl).Domain, "TP");
    EXPECT_GE(database.FindCountry(Code("AP")), 0);
    EXPECT_GE(database.FindCountry(Code("EU")), 0);
    // Four entries have this code, so any position from 0 to 3 is a right answer.
    const int none = database.FindCountry(Code("--"));
    EXPECT_GE(none, 0);
    EXPECT_LT(none, 4);
    // UK and TP exist as domains but not as codes, and "gb" shows that case counts.
    for (const char* absent : {"UK", "TP", "gb", "ZZ", "AA"})
        EXPECT_EQ(database.FindCountry(Code(absent)), -1) << absent;
    // The lowest and highest 16-bit values lie outside the codes in the list and try both ends of
    // the search.
    EXPECT_EQ(database.FindCountry(0), -1);
    EXPECT_EQ(database.FindCountry(0xFFFF), -1);
    // Every country is found by its own code.
    for (int i = 0; i < database.CountryCount(); ++i) {
        // Codes are compared rather than positions, since a search for "--" may give another of
        // the four entries.
        const int found = database.FindCountry(database.GetCountry(i).Code);
        ASSERT_GE(found, 0);
        EXPECT_EQ(database.GetCountry(found).Code, database.GetCountry(i).Code);
    }
}

TEST(Model, FindCenterByCode) {
    TIPv4Database database;
    EXPECT_EQ(database.GetCenter(database.FindCenter(3)).Name, "RIPE");
    for (TNicCode code = 1; code <= 5; ++code)
        EXPECT_EQ(database.GetCenter(database.FindCenter(code)).Code, code);
    EXPECT_EQ(database.FindCenter(0), -1);
    EXPECT_EQ(database.FindCenter(6), -1);
    EXPECT_EQ(database.FindCenter(0xFFFF), -1);
}

TEST(Model, CodeLookupsFindOneOfSeveralEqualEntries) {
    TIPv4Database database;
    // Appended after the highest built-in code, so the list stays sorted.
    database.AddCountry("ZZ", "First", "", "", "", "", 0);
    // Equal codes are accepted, not merged. The three entries take positions 245 to 247, and the
    // search may give any of them.
    database.AddCountry("ZZ", "Second", "", "", "", "", 0);
    database.AddCountry("ZZ", "Third", "", "", "", "", 0);
    const int found = database.FindCountry(Code("ZZ"));
    ASSERT_GE(found, 245);
    EXPECT_EQ(database.GetCountry(found).Code, Code("ZZ"));
    database.AddCenter(7, "Seven");
    database.AddCenter(7, "Seven again");
    EXPECT_GE(database.FindCenter(7), 5);
}

TEST(Model, IndexOutsideAListIsAListError) {
    TIPv4Database database;
    // The count itself is the first position past the end, and the message carries the position
    // asked for.
    EXPECT_EQ(ListError([&] { database.GetCountry(database.CountryCount()); }), "List index out of bounds (245)");
    EXPECT_EQ(ListError([&] { database.GetCountry(-1); }), "List index out of bounds (-1)");
    EXPECT_EQ(ListError([&] { database.GetCenter(5); }), "List index out of bounds (5)");
    EXPECT_EQ(ListError([&] { database.GetBlock(0); }), "List index out of bounds (0)");
    // Through a const reference, so that reading without the right to change is checked too.
    const TIPv4Database& constant = database;
    EXPECT_EQ(ListError([&] { constant.GetBlock(-2); }), "List index out of bounds (-2)");
    database.AddBlock(Block(Quad(1, 0, 0, 0), 256));
    EXPECT_EQ(database.GetBlock(0).Count, 256u);
    EXPECT_EQ(ListError([&] { database.GetBlock(1); }), "List index out of bounds (1)");
}

TEST(Model, AddCountryNeedsATwoCharacterCodeAndKeepsItsCase) {
    TIPv4Database database;
    // Codes of one, three and no characters are dropped without an error: the count stays 245.
    database.AddCountry("X", "One", "X", "", "", "", 1);
    database.AddCountry("XYZ", "Three", "XY", "", "", "", 1);
    database.AddCountry("", "None", "", "", "", "", 1);
    EXPECT_EQ(database.CountryCount(), 245);
    database.AddCountry("xy", "Lower", "xy", "Capital", "Region", "Currency", 1234.0);
    ASSERT_EQ(database.CountryCount(), 246);
    const TIPv4Country& country = database.GetCountry(245);
    EXPECT_EQ(country.Code, PackCode('x', 'y'));
    EXPECT_EQ(country.Name, "Lower");
    EXPECT_EQ(country.Domain, "xy");
    EXPECT_EQ(country.Capital, "Capital");
    EXPECT_EQ(country.Region, "Region");
    EXPECT_EQ(country.Currency, "Currency");
    EXPECT_EQ(country.Population, 1234.0);
    EXPECT_TRUE(country.Blocks.empty());
}

TEST(Model, CountryBlocksIsTheListOfTheCountryFound) {
    TIPv4Database database;
    const auto* blocks = database.CountryBlocks(Code("GB"));
    ASSERT_NE(blocks, nullptr);
    // Compares addresses, so the result must be the country's own list and not a copy. An unknown
    // code gives null, which tells it apart from a country with no segments.
    EXPECT_EQ(blocks, &database.GetCountry(database.FindCountry(Code("GB"))).Blocks);
    EXPECT_EQ(database.CountryBlocks(Code("UK")), nullptr);
    EXPECT_EQ(database.CountryBlocks(Code("ZZ")), nullptr);
}

// Segments with gaps between them, on both sides of 128.0.0.0, the last one ending at 255.255.255.255.
class FindBlockTest : public testing::Test {
protected:
    void SetUp() override {
        // Positions 0 to 6 here are the expected values in the test below. The last segment's
        // start plus count is 2^32, which is 0 in 32 bits, so an end computed in that width would
        // lose the whole segment.
        for (const TIPv4Block& block : {Block(Quad(10, 0, 0, 0), 256), Block(Quad(10, 0, 1, 0), 256),
                                        Block(Quad(10, 0, 4, 0), 1024), Block(Quad(127, 255, 255, 0), 256),
                                        Block(Quad(128, 0, 0, 0), 1), Block(Quad(200, 0, 0, 0), 65536),
                                        Block(Quad(255, 0, 0, 0), 16777216)})
            database.AddBlock(block);
    }
    TIPv4Database database;
};

TEST_F(FindBlockTest, FindsTheContainingSegmentOrNone) {
    const struct {
        TIPv4 address;
        int expected;
    } cases[] = {
        {0, -1},
        {Quad(9, 255, 255, 255), -1},
        {Quad(10, 0, 0, 0), 0},
        {Quad(10, 0, 0, 255), 0},
        {Quad(10, 0, 1, 0), 1}, // start + count of segment 0 starts segment 1
        {Quad(10, 0, 1, 255), 1},
        {Quad(10, 0, 2, 0), -1}, // gap
        {Quad(10, 0, 3, 255), -1},
        {Quad(10, 0, 4, 0), 2},
        {Quad(10, 0, 7, 255), 2},
        {Quad(10, 0, 8, 0), -1},
        {Quad(127, 255, 255, 255), 3},
        {Quad(128, 0, 0, 0), 4},
        {Quad(128, 0, 0, 1), -1},
        {Quad(199, 255, 255, 255), -1},
        {Quad(200, 0, 0, 0), 5},
        {Quad(200, 0, 255, 255), 5},
        {Quad(200, 1, 0, 0), -1},
        {Quad(254, 255, 255, 255), -1},
        {Quad(255, 0, 0, 0), 6},
        {Quad(255, 255, 255, 255), 6},
    };
    for (const auto& c : cases)
        EXPECT_EQ(database.FindBlock(c.address), c.expected) << IPv4ToStr(c.address);
}

TEST(Model, FindBlockOnEmptyAndSingleLists) {
    TIPv4Database database;
    EXPECT_EQ(database.FindBlock(0), -1);
    EXPECT_EQ(database.FindBlock(Quad(255, 255, 255, 255)), -1);
    database.AddBlock(Block(Quad(255, 255, 255, 255), 1));
    EXPECT_EQ(database.FindBlock(Quad(255, 255, 255, 255)), 0);
    EXPECT_EQ(database.FindBlock(Quad(255, 255, 255, 254)), -1);
}

TEST(Model, FindBlockAgreesWithALinearSearch) {
    // A fixed seed gives the same segments on each run, so a failure can be repeated.
    std::mt19937 random(7);
    TIPv4Database database;
    std::vector<TIPv4Block> blocks;
    TIPv4 next = 0;
    while (blocks.size() < 2000) {
        // About a third of the gaps are zero, which makes segments that touch. The count below is
        // at least 1, so no segment is empty.
        const uint32_t gap = random() % 3 == 0 ? 0 : random() % 5000;
        const uint32_t count = 1 + random() % 5000;
        blocks.push_back(Block(next + gap, count));
        next += gap + count;
        if (blocks.size() == 1000)
            next += 0x7FFFFFFFu; // jump across 128.0.0.0 towards the top of the address space
    }
    // The count is 2^32 - next, which fits in 32 bits because next is above 0 here.
    blocks.push_back(Block(next, 0xFFFFFFFFu - next + 1)); // up to 255.255.255.255
    for (const TIPv4Block& block : blocks)
        database.AddBlock(block);
    // The plain reference answer. The end is summed in 64 bits, as the last segment's end is 2^32
    // and would wrap to 0.
    auto linear = [&](TIPv4 address) {
        for (size_t i = 0; i < blocks.size(); ++i)
            if (address >= blocks[i].StartIP && uint64_t(address) < uint64_t(blocks[i].StartIP) + blocks[i].Count)
                return static_cast<int>(i);
        return -1;
    };
    // Tries both edges of each segment, the address just outside each edge, and a random one. The
    // end of the last segment wraps to address 0, which is still a valid question for both
    // searches.
    for (const TIPv4Block& block : blocks)
        for (TIPv4 address : {block.StartIP - 1, block.StartIP, block.StartIP + block.Count - 1,
                              block.StartIP + block.Count, static_cast<TIPv4>(random())})
            ASSERT_EQ(database.FindBlock(address), linear(address)) << IPv4ToStr(address);
}

TEST(Model, ComparersOrderUnsigned) {
    EXPECT_EQ(CompareBlocks(Block(Quad(128, 0, 0, 0), 1), Block(Quad(127, 255, 255, 255), 1)), 1);
    EXPECT_EQ(CompareBlocks(Block(Quad(1, 0, 0, 0), 1), Block(Quad(200, 0, 0, 0), 1)), -1);
    // Only the start decides: counts 1 and 99 compare as equal.
    EXPECT_EQ(CompareBlocks(Block(Quad(1, 0, 0, 0), 1), Block(Quad(1, 0, 0, 0), 99)), 0);
    TIPv4Country low, high;
    low.Code = Code("--");
    // The top bit of the 16-bit code is set, so a signed comparison would put it below "--";
    // 0x8000 does the same for registries below.
    high.Code = 0xFF00;
    EXPECT_EQ(CompareCountries(low, high), -1);
    EXPECT_EQ(CompareCountries(high, low), 1);
    EXPECT_EQ(CompareCountries(low, low), 0);
    TIPv4Center one, big;
    one.Code = 1;
    big.Code = 0x8000;
    EXPECT_EQ(CompareCenters(one, big), -1);
    EXPECT_EQ(CompareCenters(big, one), 1);
    EXPECT_EQ(CompareCenters(big, big), 0);
}

} // namespace
