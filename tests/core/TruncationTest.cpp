// Every prefix of a valid database file, in all six formats (text or binary body; stored plain, zlib- or
// bzip2-compressed), must load to a clear outcome and never hang:
// - a prefix shorter than the 16-byte header: the not-valid message;
// - a plain text body: success with the blocks of the lines that the prefix still holds whole up to the
//   "|" after their date, in file order;
// - a plain binary body: the not-valid message;
// - a compressed body of either kind: the not-valid message, since a compressed payload is read to the
//   end of its stream and a cut one never reaches it.

#include "DatabaseFixture.h"

#include "model/IPv4Database.h"
#include "base/Exception.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace {

struct TLine {
    const char* Text;
    TIPv4Block Block;
};

TIPv4Block MakeBlock(TIPv4 start, uint32_t count, uint32_t date, const char code[2], TNicCode nic) {
    TIPv4Block block;
    block.StartIP = start;
    block.Count = count;
    block.Date = date;
    block.Code = static_cast<TCountryCode>((static_cast<unsigned char>(code[0]) << 8) | static_cast<unsigned char>(code[1]));
    block.NIC = nic;
    return block;
}

// In ascending address order, so that the sorted blocks of a prefix are its first lines' blocks.
const TLine Lines[] = {
    {"arin|US|ipv4|3.0.0.0|16777216|19880223|assigned", MakeBlock(0x03000000, 16777216, 19880223, "US", 2)},
    {"RIPENCC|uk|IPv4|62.0.0.0|4096|19970401|allocated", MakeBlock(0x3E000000, 4096, 19970401, "GB", 3)},
    {"lacnic|BR|ipv4|200.0.0.0|256||allocated", MakeBlock(0xC8000000, 256, 0, "BR", 5)},
    {"apnic|JP|ipv4|210.128.0.0|65536|1997-04-01|allocated|extra", MakeBlock(0xD2800000, 65536, 19970401, "JP", 4)},
    {"iana|DE|ipv4|224.0.0.0|0x100|20030301|reserved", MakeBlock(0xE0000000, 256, 20030301, "DE", 1)},
};

std::string TextBody() {
    std::string body = "2|arin|20030301|5|19830101|20030228|-0500\n# comment\n";
    for (const TLine& line : Lines)
        body += std::string(line.Text) + "\r\n";
    return body + "arin|US|ipv6|2001:400::|32|19990803|allocated\n";
}

std::string BinaryBody() {
    fixture::TBinaryBody body;
    body.Count(1).Center(6, "AFRINIC");
    body.Count(1).Country("XA", "Test Land", "Testville", "Nowhere", "Test Dollar", 12345);
    body.Count(6);
    for (const TLine& line : Lines) {
        const TIPv4Block& b = line.Block;
        const char code[2] = {static_cast<char>(b.Code >> 8), static_cast<char>(b.Code & 0xFF)};
        body.Block(b.StartIP, b.Count, b.Date, code, b.NIC);
    }
    body.Block(0x29000000, 256, 0, "XA", 6);
    return body.Bytes();
}

struct TOutcome {
    std::optional<std::string> Failure;
    std::vector<TIPv4Block> Blocks;
    int Countries = 0;
    int Centers = 0;
};

TOutcome Load(const std::string& contents, std::string& path) {
    fixture::TTempFile file(contents);
    path = file.Path();
    TOutcome outcome;
    TIPv4Database database;
    try {
        database.LoadFromFile(file.Path());
    } catch (const Exception& e) {
        outcome.Failure = e.Message();
    }
    for (int i = 0; i < database.BlockCount(); ++i)
        outcome.Blocks.push_back(database.GetBlock(i));
    outcome.Countries = database.CountryCount();
    outcome.Centers = database.CenterCount();
    if (!outcome.Failure)
        for (const TIPv4Block& block : outcome.Blocks) {
            EXPECT_TRUE(block.Country && block.Country->Code == block.Code) << "a block is not linked to its country";
            EXPECT_TRUE(block.Center && block.Center->Code == block.NIC) << "a block is not linked to its registry";
        }
    return outcome;
}

bool SameBlock(const TIPv4Block& a, const TIPv4Block& b) {
    return a.StartIP == b.StartIP && a.Count == b.Count && a.Date == b.Date && a.Code == b.Code && a.NIC == b.NIC;
}

class TruncationTest : public ::testing::TestWithParam<char> {};

} // namespace

TEST_P(TruncationTest, EveryPrefixOfATextFileGivesTheBlocksOfItsWholeLines) {
    const char method = GetParam();
    const std::string body = TextBody();
    const std::string file = fixture::File("IPDB", method, body);
    // Where each line's date field ends: a prefix of the plain body holds the line's block once it
    // reaches the "|" after the date.
    std::vector<size_t> needed;
    for (const TLine& line : Lines) {
        const std::string text = line.Text;
        size_t bar = 0;
        for (int i = 0; i < 6; ++i)
            bar = text.find('|', bar) + 1;
        needed.push_back(body.find(text) + bar);
    }
    size_t previous = 0;
    for (size_t cut = 0; cut <= file.size(); ++cut) {
        SCOPED_TRACE("method " + std::string(1, method) + ", prefix of " + std::to_string(cut) + " of " +
                     std::to_string(file.size()) + " bytes");
        std::string path;
        const TOutcome outcome = Load(file.substr(0, cut), path);
        if (cut < 16 || (method != '0' && cut < file.size())) {
            ASSERT_EQ(outcome.Failure.value_or("success"), fixture::NotValid(path));
            for (const TIPv4Block& block : outcome.Blocks)
                ASSERT_EQ(block.Country, nullptr) << "a refused body is refused before linking";
            continue;
        }
        ASSERT_FALSE(outcome.Failure) << *outcome.Failure;
        ASSERT_LE(outcome.Blocks.size(), std::size(Lines));
        for (size_t i = 0; i < outcome.Blocks.size(); ++i)
            ASSERT_TRUE(SameBlock(outcome.Blocks[i], Lines[i].Block)) << "block " << i;
        if (method == '0') {
            size_t whole = 0;
            while (whole < needed.size() && needed[whole] <= cut - 16)
                ++whole;
            ASSERT_EQ(outcome.Blocks.size(), whole);
        }
        // A longer prefix never gives fewer blocks, and the whole file gives them all.
        ASSERT_GE(outcome.Blocks.size(), previous);
        previous = outcome.Blocks.size();
    }
    EXPECT_EQ(previous, std::size(Lines));
}

TEST_P(TruncationTest, EveryPrefixOfABinaryFileIsRefusedOrComplete) {
    const char method = GetParam();
    const std::string file = fixture::File("IPBB", method, BinaryBody());
    std::string path;
    const TOutcome complete = Load(file, path);
    ASSERT_FALSE(complete.Failure) << *complete.Failure;
    ASSERT_EQ(complete.Blocks.size(), std::size(Lines) + 1);

    for (size_t cut = 0; cut < file.size(); ++cut) {
        SCOPED_TRACE("method " + std::string(1, method) + ", prefix of " + std::to_string(cut) + " of " +
                     std::to_string(file.size()) + " bytes");
        const TOutcome outcome = Load(file.substr(0, cut), path);
        // Also a cut into a compressed payload's trailer, which leaves the body itself whole.
        ASSERT_EQ(outcome.Failure.value_or("success"), fixture::NotValid(path));
        // A refused body is refused before linking: no block is half linked.
        for (const TIPv4Block& block : outcome.Blocks)
            ASSERT_EQ(block.Country, nullptr);
    }
}

INSTANTIATE_TEST_SUITE_P(AllMethods, TruncationTest, ::testing::Values('0', '1', '2'),
                         [](const ::testing::TestParamInfo<char>& info) {
                             return std::string(info.param == '0' ? "Plain" : info.param == '1' ? "ZLib" : "BZip2");
                         });
