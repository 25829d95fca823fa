/*
 * Builds database files byte by byte, loads them and checks either the resulting lists or the
 * exact error text. A file is a 16-byte header with tag, version, method and date, followed by a
 * text or binary body that is plain or compressed. A binary body holds three counted sections in
 * fixed order: registries, countries, blocks. LoadFromFile reads header and body and then sorts
 * and links the blocks, while LoadBinary only appends what a stream holds. The fixture's helpers
 * assemble the bytes, and most tests use a fresh database, because loading adds to the built-in
 * lists.
 */
#include "core/DatabaseFixture.h"

#include "address/AddressText.h"
#include "model/IPv4Database.h"
#include "base/Exception.h"
#include "streams/TBZ2Stream.h"
#include "streams/TMemoryStream.h"
#include "streams/TZLibStream.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <sys/resource.h>
#include <tuple>

using namespace fixture;
using namespace std::chrono;

namespace {

// Loads the file and gives the error's message; fails the test when it loads.
std::string LoadFileError(TIPv4Database& database, const std::string& path) {
    // Only the library's own Exception is turned into text; anything else leaves the helper and
    // fails the test by itself.
    try {
        database.LoadFromFile(path);
    } catch (const Exception& e) {
        return e.Message();
    }
    // ADD_FAILURE does not leave the function, so an empty text is returned, and the caller's
    // comparison with the expected message fails as well.
    ADD_FAILURE() << "the file loaded";
    return {};
}

TIPv4 Ip(const char* text) { return StrToIPv4(text); }

// Every block linked to the entries of its own codes, and standing exactly once in each of their lists,
// which are in ascending address order.
void ExpectLinked(const TIPv4Database& database) {
    const TBlockList& blocks = database.Blocks();
    for (const TIPv4Block& block : blocks) {
        // A failed ASSERT returns from this helper only; the calling test goes on.
        ASSERT_NE(block.Country, nullptr);
        ASSERT_NE(block.Center, nullptr);
        ASSERT_EQ(block.Country->Code, block.Code);
        ASSERT_EQ(block.Center->Code, block.NIC);
    }
    // Checks one list of a country or registry and counts in `seen` how often each block turns up.
    // `owner` tells whether a block's own pointer leads back to the entry whose list this is.
    const auto expectListed = [&](const std::vector<TIPv4Block*>& list, std::vector<int>& seen, auto owner) {
        EXPECT_TRUE(std::is_sorted(list.begin(), list.end(),
                                   [](const TIPv4Block* a, const TIPv4Block* b) { return a->StartIP < b->StartIP; }));
        for (const TIPv4Block* block : list) {
            // The lists hold pointers into the block storage. The range check has to come first,
            // since the subtraction below gives a valid index only for a pointer into that array.
            ASSERT_TRUE(block >= blocks.data() && block < blocks.data() + blocks.size());
            EXPECT_TRUE(owner(*block));
            ++seen[static_cast<size_t>(block - blocks.data())];
        }
    };
    std::vector<int> inCountries(blocks.size()), inCenters(blocks.size());
    for (int i = 0; i < database.CountryCount(); ++i) {
        const TIPv4Country& country = database.GetCountry(i);
        expectListed(country.Blocks, inCountries, [&](const TIPv4Block& b) { return b.Country == &country; });
    }
    for (int i = 0; i < database.CenterCount(); ++i) {
        const TIPv4Center& center = database.GetCenter(i);
        expectListed(center.Blocks, inCenters, [&](const TIPv4Block& b) { return b.Center == &center; });
    }
    // A block missing from the lists leaves a 0 and one listed twice leaves a 2, so the number of
    // ones equals the number of blocks only when each is listed exactly once.
    EXPECT_EQ(std::count(inCountries.begin(), inCountries.end(), 1), static_cast<long>(blocks.size()));
    EXPECT_EQ(std::count(inCenters.begin(), inCenters.end(), 1), static_cast<long>(blocks.size()));
}

// The same five segments as a text body and as a binary body, both in descending address order.
const char* const TextBody = "2|arin|20030301|5|19830101|20030228|-0500\n"
                             "lacnic|BR|ipv4|200.0.0.0|256||allocated\n"
                             "apnic|JP|ipv4|150.0.0.0|65536|1997-04-01|allocated\n"
                             "ripencc|uk|IPv4|62.0.0.0|4096|19970401|allocated\n"
                             "arin|US|ipv4|3.0.0.0|256|19880223|assigned\n"
                             "ripencc|DE|ipv4|2.0.0.0|1024|20030301|allocated\n";

// The registry numbers stand for the names in the text body: arin is 2, ripencc 3, apnic 4, lacnic
// 5. The text's "uk" appears here as GB and its empty date as 0, which is what the text reader
// must make of them.
std::string BinaryBody() {
    return TBinaryBody()
        .Count(0)
        .Count(0)
        .Count(5)
        .Block(Ip("200.0.0.0"), 256, 0, "BR", 5)
        .Block(Ip("150.0.0.0"), 65536, 19970401, "JP", 4)
        .Block(Ip("62.0.0.0"), 4096, 19970401, "GB", 3)
        .Block(Ip("3.0.0.0"), 256, 19880223, "US", 2)
        .Block(Ip("2.0.0.0"), 1024, 20030301, "DE", 3)
        .Bytes();
}

std::string Body(const char* tag) { return std::strcmp(tag, "IPDB") == 0 ? TextBody : BinaryBody(); }

} // namespace

TEST(Loader, OpenFailureGivesThePlatformMessage) {
    TIPv4Database database;
    // The tail of the message is the system's own text for a missing file, so it follows the
    // platform and not the loader.
    EXPECT_EQ(LoadFileError(database, "/no-such-ornavo-dir/country.ip4"),
              "Cannot open file \"/no-such-ornavo-dir/country.ip4\". No such file or directory");
}

TEST(Loader, HeaderFailuresGiveTheNotValidMessage) {
    // The header takes 4 bytes of tag, 2 of version, 1 of method, 1 that is not checked, and 8 of
    // date.
    const std::string date = "20030301";
    // Twelve zero bytes are three counts of 0, a complete empty body. Where they follow the
    // header, only the header can be the reason for the refusal.
    const std::vector<std::pair<const char*, std::string>> cases = {
        {"three bytes", "IPB"},
        {"empty file", ""},
        {"tag only", "IPBB"},
        {"ends inside the date", "IPBB1000" + date.substr(0, 7)},
        {"tag in lower case", "ipbb1000" + date + std::string(12, '\0')},
        {"unknown tag", "IPXX1000" + date + std::string(12, '\0')},
        {"version 1.1", "IPBB1100" + date + std::string(12, '\0')},
        {"version 2.0", "IPBB2000" + date + std::string(12, '\0')},
        {"method 3", "IPBB1030" + date + std::string(12, '\0')},
        {"method 3 in a text file", "IPDB1030" + date},
    };
    for (const auto& [name, contents] : cases)
        EXPECT_EQ(LoadError(contents), NotValid("PATH")) << name;
}

TEST(Loader, NotValidMessageNamesThePathExactlyAsPassed) {
    // Three bytes are too few for a tag, so the file opens but is refused. Cutting five characters
    // off its path below relies on the path beginning with "/tmp/".
    TTempFile file("IPB");
    // The same file reached through a "./" in the path: the message keeps the path as given.
    const std::string path = "/tmp/./" + file.Path().substr(5);
    TIPv4Database database;
    EXPECT_EQ(LoadFileError(database, path), NotValid(path));
}

TEST(Loader, DatesAreValidatedAsCalendarDates) {
    // An empty body loads without complaint, so the outcome depends on the date alone.
    const std::string emptyBinary = TBinaryBody().Count(0).Count(0).Count(0).Bytes();
    const std::vector<std::pair<const char*, year_month_day>> valid = {
        {"20030301", 2003y / March / 1},
        {"20040229", 2004y / February / 29},
        {"00011231", year(1) / December / 31},
        {"99991231", 9999y / December / 31},
        // The bytes are not tested for being digits: ':' counts as 10, so "0:" is the day 10.
        {"2003030:", 2003y / March / 10},
    };
    for (const auto& [digits, expected] : valid) {
        TTempFile file(File("IPBB", '0', emptyBinary, digits));
        TIPv4Database database;
        database.LoadFromFile(file.Path());
        EXPECT_EQ(database.Created(), expected) << digits;
    }
    // Among these are 29 February 1900, which was no leap year, and months and days of 0 or past
    // the end. A slash counts as -1, so "/1" gives the month -9. A bad date has its own message,
    // unlike the other header failures.
    for (const char* digits : {"20030230", "00000000", "19000229", "20031301", "20030001", "20030100", "20030431",
                               "0000/101", "2003 301"}) {
        EXPECT_EQ(LoadError(File("IPBB", '0', emptyBinary, digits)), "Invalid argument to date encode") << digits;
    }
}

TEST(Loader, AnyFourthVersionByteIsAccepted) {
    const std::string body = TBinaryBody().Count(0).Count(0).Count(0).Bytes();
    for (char fourth : {'0', '9', 'x', '\0', '\xff'}) {
        // The fourth byte after the tag is varied over a digit, a letter, NUL and 0xFF, and none
        // may stop the load.
        TTempFile file(Header("IPBB", '0', "20030301", fourth) + body);
        TIPv4Database database;
        EXPECT_NO_THROW(database.LoadFromFile(file.Path())) << int(fourth);
    }
}

TEST(Loader, EmptyBinaryBodyKeepsTheBuiltInListsAndSetsTheDate) {
    // Counts of zero add nothing, so what remains is the built-in stock of 245 countries and 5
    // registries. Other tests here calculate with these two numbers.
    TTempFile file(File("IPBB", '2', TBinaryBody().Count(0).Count(0).Count(0).Bytes(), "20140501"));
    TIPv4Database database;
    database.LoadFromFile(file.Path());
    EXPECT_EQ(database.CountryCount(), 245);
    EXPECT_EQ(database.CenterCount(), 5);
    EXPECT_EQ(database.BlockCount(), 0);
    EXPECT_EQ(database.Created(), 2014y / May / 1);
}

TEST(Loader, AllSixFormatsLoadTheSameSegments) {
    // The first combination of tag and method fills this list, and the later ones are compared
    // with it.
    std::vector<std::tuple<TIPv4, uint32_t, uint32_t, TCountryCode, TNicCode>> first;
    for (const char* tag : {"IPDB", "IPBB"}) {
        for (char method : {'0', '1', '2'}) {
            SCOPED_TRACE(std::string(tag) + " method " + method);
            // File packs the same body by the method: '0' plain, '1' zlib, '2' bzip2.
            TTempFile file(File(tag, method, Body(tag)));
            TIPv4Database database;
            database.LoadFromFile(file.Path());
            EXPECT_EQ(database.Created(), 2003y / March / 1);
            // This must be an ASSERT, as the fixed indexes below need five blocks.
            ASSERT_EQ(database.BlockCount(), 5);
            std::vector<std::tuple<TIPv4, uint32_t, uint32_t, TCountryCode, TNicCode>> blocks;
            for (const TIPv4Block& b : database.Blocks())
                blocks.emplace_back(b.StartIP, b.Count, b.Date, b.Code, b.NIC);
            if (first.empty())
                first = blocks;
            EXPECT_EQ(blocks, first);
            ExpectLinked(database);

            // Both bodies list the blocks from the highest address down, so finding the lowest at
            // index 0 shows that the load has sorted them.
            EXPECT_EQ(database.GetBlock(0).StartIP, Ip("2.0.0.0"));
            EXPECT_EQ(database.GetBlock(4).StartIP, Ip("200.0.0.0"));
            const TIPv4Block& jp = database.GetBlock(database.FindBlock(Ip("150.0.255.255")));
            EXPECT_EQ(CodeText(jp), "JP");
            EXPECT_EQ(jp.Date, 19970401u);
            EXPECT_EQ(jp.Center->Name, "APNIC");
            EXPECT_EQ(CodeText(database.GetBlock(database.FindBlock(Ip("62.0.15.0"))).Code), "GB");
        }
    }
}

TEST(Loader, DescendingRecordsGiveAscendingCountryAndRegistryLists) {
    TBinaryBody body;
    body.Count(0).Count(0).Count(300);
    // Block i starts at i * 65536, and the records are written from 299 down to 0. The remainder
    // by 3 picks the country and the remainder by 5 a registry from 1 to 5.
    for (int i = 299; i >= 0; --i)
        body.Block(static_cast<uint32_t>(i) << 16, 256, 20030301, i % 3 == 0 ? "FR" : i % 3 == 1 ? "NL" : "IT",
                   static_cast<uint16_t>(1 + i % 5));
    TTempFile file(File("IPBB", '1', body.Bytes()));
    TIPv4Database database;
    database.LoadFromFile(file.Path());
    ASSERT_EQ(database.BlockCount(), 300);
    for (int i = 0; i < 300; ++i)
        EXPECT_EQ(database.GetBlock(i).StartIP, static_cast<uint32_t>(i) << 16);
    ExpectLinked(database);
    ASSERT_NE(database.CountryBlocks(PackCode('F', 'R')), nullptr);
    // France gets i = 0, 3, ... 297, which is 100 blocks. The block at address 0 was written last
    // and must still stand first.
    EXPECT_EQ(database.CountryBlocks(PackCode('F', 'R'))->size(), 100u);
    EXPECT_EQ(database.CountryBlocks(PackCode('F', 'R'))->front()->StartIP, 0u);
}

TEST(Loader, LookupScopeLinksEveryBlockButFillsNoLists) {
    TBinaryBody body;
    body.Count(0).Count(0).Count(300);
    for (int i = 299; i >= 0; --i)
        body.Block(static_cast<uint32_t>(i) << 16, 256, 20030301, i % 2 == 0 ? "FR" : "NL",
                   static_cast<uint16_t>(1 + i % 5));
    TTempFile file(File("IPBB", '0', body.Bytes()));
    TIPv4Database full, lookup;
    full.LoadFromFile(file.Path());
    // The same file is loaded in both scopes, so the full load serves as the reference for the
    // links.
    lookup.LoadFromFile(file.Path(), TLinkScope::Lookup);
    ASSERT_EQ(lookup.BlockCount(), full.BlockCount());
    for (int i = 0; i < full.BlockCount(); ++i) {
        const TIPv4Block& a = full.GetBlock(i);
        const TIPv4Block& b = lookup.GetBlock(i);
        ASSERT_EQ(b.StartIP, a.StartIP);
        ASSERT_NE(b.Country, nullptr);
        ASSERT_NE(b.Center, nullptr);
        // Codes and names are compared instead of pointers, because each database links to entries
        // of its own.
        EXPECT_EQ(b.Country->Code, a.Country->Code);
        EXPECT_EQ(b.Country->Name, a.Country->Name);
        EXPECT_EQ(b.Center->Code, a.Center->Code);
    }
    for (int i = 0; i < lookup.CountryCount(); ++i)
        EXPECT_TRUE(lookup.GetCountry(i).Blocks.empty()) << lookup.GetCountry(i).Name;
    for (int i = 0; i < lookup.CenterCount(); ++i)
        EXPECT_TRUE(lookup.GetCenter(i).Blocks.empty()) << lookup.GetCenter(i).Name;
    EXPECT_EQ(lookup.FindBlock(Ip("0.7.0.9")), 7);
    // The link errors are the same: only the lists are left out.
    const std::string unknownBody = TBinaryBody().Count(0).Count(0).Count(1).Block(0, 256, 0, "QQ", 3).Bytes();
    TTempFile unknown(File("IPBB", '0', unknownBody));
    TIPv4Database failing;
    try {
        failing.LoadFromFile(unknown.Path(), TLinkScope::Lookup);
        ADD_FAILURE() << "an unknown country linked";
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), "Unknown country code: QQ");
    }
}

TEST(Loader, BinaryBodyAddsCountriesAndRegistriesBesideTheBuiltInOnes) {
    // The sections must come in this order, each led by its count. The blocks may use codes added
    // by the same body, such as registry 6, because linking starts after the whole body is read.
    const std::string body = TBinaryBody()
                                 .Count(1)
                                 .Center(6, "AFRINIC")
                                 .Count(2)
                                 .Country("RS", "Serbia", "Belgrade", "Europe", "Serbian Dinar", 7.1e6)
                                 .Country("DE", "Germany (again)", "Berlin", "Europe", "Euro", 82.5e6)
                                 .Count(2)
                                 .Block(Ip("41.0.0.0"), 65536, 20100101, "ZA", 6)
                                 .Block(Ip("46.40.0.0"), 8192, 20101001, "RS", 3)
                                 .Bytes();
    TTempFile file(File("IPBB", '0', body));
    TIPv4Database database;
    database.LoadFromFile(file.Path());
    // Two records on top of 245 give 247: the second DE entry is added beside the built-in one and
    // neither replaces it nor merges with it. FindCountry still finds an entry for the code.
    EXPECT_EQ(database.CountryCount(), 247);
    EXPECT_EQ(database.CenterCount(), 6);
    ExpectLinked(database);

    const int de = database.FindCountry(PackCode('D', 'E'));
    ASSERT_GE(de, 0);
    EXPECT_EQ(CodeText(database.GetCountry(de).Code), "DE");
    int germanies = 0;
    for (int i = 0; i < database.CountryCount(); ++i)
        germanies += database.GetCountry(i).Code == PackCode('D', 'E');
    EXPECT_EQ(germanies, 2);

    const TIPv4Country& serbia = database.GetCountry(database.FindCountry(PackCode('R', 'S')));
    EXPECT_EQ(serbia.Name, "Serbia");
    // The binary country record built here carries no domain, so the field stays empty.
    EXPECT_EQ(serbia.Domain, "");
    EXPECT_EQ(serbia.Capital, "Belgrade");
    EXPECT_EQ(serbia.Region, "Europe");
    EXPECT_EQ(serbia.Currency, "Serbian Dinar");
    // Exact comparison works here because 7.1e6 is a whole number that floating point holds
    // without rounding.
    EXPECT_EQ(serbia.Population, 7.1e6);
    EXPECT_EQ(database.GetBlock(database.FindBlock(Ip("41.0.1.2"))).Center->Name, "AFRINIC");
}

TEST(Loader, AddingCountryDEGivesCountryCount246) {
    // One record for a code that is already built in still raises the count from 245 to 246.
    TTempFile file(File("IPBB", '2', TBinaryBody().Count(0).Count(1).Country("DE", "Deutschland").Count(0).Bytes()));
    TIPv4Database database;
    database.LoadFromFile(file.Path());
    EXPECT_EQ(database.CountryCount(), 246);
    EXPECT_GE(database.FindCountry(PackCode('D', 'E')), 0);
}

TEST(Loader, LinkFailuresNameTheCodes) {
    // Makes a body with a single block, so the error can only come from that block's country or
    // registry code.
    const auto file = [](const char* code, uint16_t nic) {
        return File("IPBB", '0', TBinaryBody().Count(0).Count(0).Count(1).Block(Ip("10.0.0.0"), 256, 0, code, nic).Bytes());
    };
    EXPECT_EQ(LoadError(file("ZZ", 2)), "Unknown country code: ZZ");
    EXPECT_EQ(LoadError(file("US", 7)), "Unknown NIC code: 7");
    // 0 and 65535 are the two ends of the 16-bit registry code.
    EXPECT_EQ(LoadError(file("US", 0)), "Unknown NIC code: 0");
    EXPECT_EQ(LoadError(file("US", 65535)), "Unknown NIC code: 65535");
    // Text bodies link the same way: the reader takes any code, the link refuses it.
    EXPECT_EQ(LoadError(File("IPDB", '1', "iana|ZZ|ipv4|0.0.0.0|256|19810901|reserved\n")),
              "Unknown country code: ZZ");
}

TEST(Loader, LinkFailureKeepsTheDateAndTheBlocksLinkedBeforeIt) {
    TTempFile file(File("IPBB", '0',
                        TBinaryBody()
                            .Count(0)
                            .Count(0)
                            .Count(3)
                            .Block(Ip("30.0.0.0"), 256, 0, "QQ", 2)
                            .Block(Ip("20.0.0.0"), 256, 0, "US", 2)
                            .Block(Ip("10.0.0.0"), 256, 0, "US", 2)
                            .Bytes(),
                        "20120229"));
    TIPv4Database database;
    EXPECT_EQ(LoadFileError(database, file.Path()), "Unknown country code: QQ");
    // The date comes from the header and is set before the link runs, so it survives the failure.
    // A caller that catches the error gets a partly linked database, not an empty one.
    EXPECT_EQ(database.Created(), 2012y / February / 29);
    ASSERT_EQ(database.BlockCount(), 3);
    EXPECT_NE(database.GetBlock(0).Center, nullptr);
    EXPECT_NE(database.GetBlock(1).Center, nullptr);
    EXPECT_EQ(database.GetBlock(2).Country, nullptr);
}

TEST(Loader, UnknownRegistryNameInTextStopsTheLoad) {
    // An unknown registry name keeps its own message in each method and does not become the
    // not-valid message, unlike a damaged body.
    for (char method : {'0', '1', '2'}) {
        EXPECT_EQ(LoadError(File("IPDB", method,
                                 "arin|US|ipv4|3.0.0.0|256|19880223|assigned\n"
                                 "xnic|US|ipv4|4.0.0.0|256|19880223|assigned\n")),
                  "WARNING: Unknown NIC name")
            << method;
    }
}

TEST(Loader, DamagedCompressedBodyIsNotValid) {
    // Repeated 0x55 bytes begin neither a zlib nor a bzip2 stream, so unpacking fails at the
    // start.
    const std::string garbage(64, '\x55');
    EXPECT_EQ(LoadError(Header("IPBB", '1') + garbage), NotValid("PATH"));
    EXPECT_EQ(LoadError(Header("IPDB", '2') + garbage), NotValid("PATH"));

    // A valid stream with one byte flipped in the middle of its data.
    std::string body = BinaryBody();
    // Adds 200 * 16 = 3200 bytes so that the compressed stream has a middle to damage. The block
    // count still says five, so these bytes lie after the last section.
    for (int i = 0; i < 200; ++i)
        body += body.substr(8, 16);
    std::string compressed = Compress(body, '1');
    compressed[compressed.size() / 2] ^= 0x5A;
    EXPECT_EQ(LoadError(Header("IPBB", '1') + compressed), NotValid("PATH"));
}

TEST(Loader, CountsNoFileCanHoldAreNotValid) {
    // Room asked for = current entries + count: below the current count (a negative count), or above
    // 134217727. No file holds that; a count of -5 registries once said "List capacity out of bounds
    // (0)". LoadBinary over some other stream still names the room.
    const auto streamError = [](const std::string& body) {
        // Reads the body straight from memory, without header or file, where the original error
        // text comes through.
        TMemoryStream stream(body);
        TIPv4Database database;
        try {
            database.LoadBinary(stream);
        } catch (const Exception& e) {
            return e.Message();
        }
        return std::string("loaded");
    };
    // The built-in lists set the starting room: 5 registries, 245 countries, no blocks. For
    // countries, 245 + 134217483 = 134217728 is one above the bound, while a count of 134217482
    // reaches it exactly and is accepted.
    const struct {
        std::string Body;
        std::string StreamError;
    } cases[] = {
        {TBinaryBody().Count(-5).Bytes(), "List capacity out of bounds (0)"},
        {TBinaryBody().Count(-1).Bytes(), "List capacity out of bounds (4)"},
        {TBinaryBody().Count(2000000000).Bytes(), "List capacity out of bounds (2000000005)"},
        {TBinaryBody().Count(0).Count(-245).Bytes(), "List capacity out of bounds (0)"},
        {TBinaryBody().Count(0).Count(134217727 - 244).Bytes(), "List capacity out of bounds (134217728)"},
        {TBinaryBody().Count(0).Count(0).Count(134217728).Bytes(), "List capacity out of bounds (134217728)"},
        {TBinaryBody().Count(0).Count(0).Count(-1).Bytes(), "List capacity out of bounds (-1)"},
        // The sum is taken without overflow.
        {TBinaryBody().Count(2147483647).Bytes(), "List capacity out of bounds (2147483652)"},
        // At the bound itself the count is accepted; the body then lacks the records.
        {TBinaryBody().Count(0).Count(0).Count(134217727).Bytes(), "Stream read error"},
        {TBinaryBody().Count(0).Count(134217727 - 245).Bytes(), "Stream read error"},
    };
    for (const auto& c : cases) {
        // Through a file, every one of these errors appears as the not-valid message, whatever the
        // method.
        for (char method : {'0', '1', '2'})
            EXPECT_EQ(LoadError(File("IPBB", method, c.Body)), NotValid("PATH")) << c.StreamError << ", method " << method;
        EXPECT_EQ(streamError(c.Body), c.StreamError);
    }
}

TEST(Loader, BinaryBodyCutShortIsNotValid) {
    const std::string full = TBinaryBody()
                                 .Count(1)
                                 .Center(6, "AFRINIC")
                                 .Count(1)
                                 .Country("RS", "Serbia", "Belgrade", "Europe", "Dinar", 7.1e6)
                                 .Count(2)
                                 .Block(Ip("46.40.0.0"), 8192, 20101001, "RS", 3)
                                 .Block(Ip("41.0.0.0"), 65536, 20100101, "ZA", 6)
                                 .Bytes();
    // Every cut: inside a count, a registry, a country's texts or its population, or a block record.
    for (size_t length = 0; length < full.size(); ++length) {
        // The compressed bodies take the same reader; a few cuts suffice for them.
        for (char method : {'0', '1', '2'}) {
            // The compressed methods try only the lengths 4, 13, 22 and so on, which saves time
            // and still moves the cut through the different fields.
            if (method != '0' && length % 9 != 4)
                continue;
            EXPECT_EQ(LoadError(File("IPBB", method, full.substr(0, length))), NotValid("PATH"))
                << "length " << length << " method " << method;
        }
    }
    // The whole body loads, in every method.
    for (char method : {'0', '1', '2'}) {
        // The uncut body must load, which shows that the failures above come from the cuts and not
        // from the body.
        TTempFile file(File("IPBB", method, full));
        TIPv4Database database;
        EXPECT_NO_THROW(database.LoadFromFile(file.Path()));
    }
}

TEST(Loader, CutInsideTheBlocksKeepsTheWholeRecordsBeforeIt) {
    TBinaryBody body;
    // The body announces 5000 blocks, but 4000 follow and then three stray bytes, so the data ends
    // inside a record.
    body.Count(0).Count(0).Count(5000);
    for (uint32_t i = 0; i < 4000; ++i)
        body.Block(i << 8, 256, 0, "US", 2);
    TTempFile file(File("IPBB", '0', body.Bytes() + "\x01\x02\x03"));
    TIPv4Database database;
    EXPECT_EQ(LoadFileError(database, file.Path()), NotValid(file.Path()));
    // The load fails, yet the 4000 complete records stay in the list. A caller must not take a
    // failed load for an empty database.
    EXPECT_EQ(database.BlockCount(), 4000);
}

TEST(Loader, ZlibPayloadCutShortIsNotValid) {
    TBinaryBody body;
    body.Count(0).Count(0).Count(1000);
    // The factor 7919 spreads the start addresses. The largest, 999 * 7919 = 7911081, is below
    // 2^24, so shifting by 8 bits does not overflow.
    for (uint32_t i = 0; i < 1000; ++i)
        body.Block(i * 7919u << 8, 256, 0, "US", 2);
    const std::string compressed = Compress(body.Bytes(), '1');
    const std::string bzipped = Compress(body.Bytes(), '2');
    // Half of the packed bytes cannot yield the announced 1000 blocks, and for both methods that
    // must give the not-valid message.
    EXPECT_EQ(LoadError(Header("IPBB", '1') + compressed.substr(0, compressed.size() / 2)), NotValid("PATH"));
    EXPECT_EQ(LoadError(Header("IPBB", '2') + bzipped.substr(0, bzipped.size() / 2)), NotValid("PATH"));
}

TEST(Loader, AHugeCountInATinyFileReservesOnlyABoundedRoom) {
    // 30 bytes that announce 100 million blocks and hold none of them.
    const std::string contents = File("IPBB", '0', TBinaryBody().Count(0).Count(0).Count(100000000).Raw("xx").Bytes());
    // 16 bytes of header, three counts of 4 bytes and the two stray bytes make 30.
    ASSERT_EQ(contents.size(), 30u);
    TTempFile file(contents);
    TIPv4Database database;
    EXPECT_EQ(LoadFileError(database, file.Path()), NotValid(file.Path()));
    EXPECT_EQ(database.BlockCount(), 0);
    // The capacity may not exceed 4 MiB, so the reserve made before reading is bounded by a
    // constant and not by the announced count.
    EXPECT_LE(database.Blocks().capacity() * sizeof(TIPv4Block), 4u << 20);
}

#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
// In a child whose address space is capped, a reservation for the announced blocks (3.2 GB) would end
// in bad_alloc instead of the not-valid message.
TEST(LoaderDeathTest, AHugeCountNeverAllocatesForRecordsThatAreNotThere) {
    // In this style the child process runs the test binary afresh instead of going on from a fork,
    // so its memory use does not depend on earlier tests.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const std::string contents = File("IPBB", '2', TBinaryBody().Count(0).Count(0).Count(100000000).Bytes());
    TTempFile file(contents);
    // The child reports through its exit code: 0 for the expected message, 3 for another message,
    // 4 for a failed allocation, 5 if the load succeeds. The limit of 512 MiB is set before the
    // database exists, so it covers the whole load.
    EXPECT_EXIT(
        {
            rlimit limit{};
            getrlimit(RLIMIT_AS, &limit);
            limit.rlim_cur = 512u << 20;
            setrlimit(RLIMIT_AS, &limit);
            TIPv4Database database;
            try {
                database.LoadFromFile(file.Path());
            } catch (const Exception& e) {
                // _Exit ends the child at once, without running destructors or exit handlers that
                // could change the result.
                std::_Exit(e.Message() == NotValid(file.Path()) ? 0 : 3);
            } catch (const std::bad_alloc&) {
                std::_Exit(4);
            }
            std::_Exit(5);
        },
        ::testing::ExitedWithCode(0), "");
}
#endif

TEST(Loader, LoadBinaryReadsNothingAfterTheThirdSection) {
    TBinaryBody body;
    body.Count(0).Count(0).Count(5000);
    // Start addresses fall from 5000 * 256 to 256, so file order and address order are opposite
    // and the test can tell whether sorting took place.
    for (uint32_t i = 0; i < 5000; ++i)
        body.Block((5000 - i) << 8, 256, 20000101 + i % 28, "NL", 3);
    const size_t sections = body.Bytes().size();
    TMemoryStream stream(body.Bytes() + "trailing bytes that are not read");
    TIPv4Database database;
    database.LoadBinary(stream);
    // The position must be exactly the end of the third section, so a caller can go on reading the
    // stream from there.
    EXPECT_EQ(stream.Position(), static_cast<int64_t>(sections));
    EXPECT_EQ(database.BlockCount(), 5000);
    // Appended in file order: not sorted or linked yet.
    EXPECT_EQ(database.GetBlock(0).StartIP, 5000u << 8);
    // Linking is a separate step: LoadFromFile does it, LoadBinary leaves it to the caller.
    EXPECT_EQ(database.GetBlock(0).Country, nullptr);

    // The same body with its trailer loads from a file as well.
    TTempFile file(File("IPBB", '1', body.Bytes() + "trailing"));
    TIPv4Database loaded;
    loaded.LoadFromFile(file.Path());
    EXPECT_EQ(loaded.BlockCount(), 5000);
    ExpectLinked(loaded);
}

TEST(Loader, ManyBlocksLoadWithoutSlack) {
    // More blocks than are reserved before any arrives, so the list has to grow while reading.
    constexpr uint32_t count = 150000;
    TBinaryBody body;
    body.Count(0).Count(0).Count(count);
    const char* codes[] = {"US", "GB", "JP", "BR", "DE", "AP", "EU"};
    // Blocks of 1024 addresses follow each other without gaps. Some dates are no calendar days,
    // such as 19901098 for i = 997, and are expected back unchanged: unlike the header date, a
    // block's date is kept as a plain number.
    for (uint32_t i = 0; i < count; ++i)
        body.Block(i << 10, 1024, 19900101 + i % 1000, codes[i % 7], static_cast<uint16_t>(1 + i % 5));
    TTempFile file(File("IPBB", '0', body.Bytes()));
    TIPv4Database database;
    database.LoadFromFile(file.Path());
    ASSERT_EQ(database.BlockCount(), static_cast<int>(count));
    // The list grew while reading, so equal capacity and size show that the spare room is given
    // back before the load ends.
    EXPECT_EQ(database.Blocks().capacity(), database.Blocks().size());
    // A step of 997 checks 151 blocks. It is a multiple of neither 7 nor 5, so the samples pass
    // through all the country codes and registries.
    for (uint32_t i = 0; i < count; i += 997) {
        const TIPv4Block& block = database.GetBlock(database.FindBlock((i << 10) + 5));
        EXPECT_EQ(block.StartIP, i << 10);
        EXPECT_EQ(block.Date, 19900101 + i % 1000);
        EXPECT_EQ(CodeText(block), codes[i % 7]);
        EXPECT_EQ(block.NIC, 1 + i % 5);
    }
    ExpectLinked(database);
}
