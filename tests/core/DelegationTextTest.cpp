#include "address/AddressText.h"
#include "model/IPv4Database.h"
#include "base/Exception.h"
#include "streams/TMemoryStream.h"
#include "support/CaseNames.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <optional>
#include <random>
#include <string>
#include <vector>

namespace {

constexpr size_t Window = 16384;

// Holds the read contract (short reads only at the end) and records what every read asked and got.
class RecordingStream : public TStream {
public:
    explicit RecordingStream(std::string data, std::optional<size_t> failAt = std::nullopt)
        : FData(std::move(data)), FFailAt(failAt) {}

    int32_t Read(void* buffer, int32_t count) override {
        if (FFailAt && FPosition + static_cast<size_t>(count) > *FFailAt)
            throw Exception("damaged body");
        const size_t n = std::min(static_cast<size_t>(count), FData.size() - FPosition);
        std::memcpy(buffer, FData.data() + FPosition, n);
        FPosition += n;
        Asked.push_back(count);
        Got.push_back(static_cast<int32_t>(n));
        return static_cast<int32_t>(n);
    }
    int32_t Write(const void*, int32_t) override { throw Exception("read only"); }
    int64_t Seek(int64_t, TSeekOrigin) override { throw Exception("no seek"); }

    std::vector<int32_t> Asked, Got;

private:
    std::string FData;
    std::optional<size_t> FFailAt;
    size_t FPosition = 0;
};

struct Loaded {
    TBlockList blocks;
    std::string error; // message of the exception that ended the load, if any
};

Loaded Load(const std::string& body) {
    TIPv4Database database;
    TMemoryStream stream(body);
    Loaded result;
    try {
        database.LoadText(stream);
    } catch (const Exception& e) {
        result.error = e.Message();
    }
    result.blocks = database.Blocks();
    return result;
}

std::vector<TIPv4> Starts(const TBlockList& blocks) {
    std::vector<TIPv4> starts;
    for (const TIPv4Block& block : blocks)
        starts.push_back(block.StartIP);
    return starts;
}

std::string Record(int i) { return "arin|US|ipv4|" + IPv4ToStr(static_cast<TIPv4>(i) << 8) + "|256|19880223|assigned"; }

// A valid record padded in its status field to exactly length bytes.
std::string PaddedRecord(int i, size_t length) {
    std::string line = Record(i);
    line.resize(length, 'x');
    return line;
}

// ---- ParseTextLine: the worked examples and the field rules ----

struct LineCase {
    const char* line;
    bool accepted;
    TIPv4 start = 0;
    uint32_t count = 0;
    uint32_t date = 0;
    const char* code = "";
    TNicCode nic = 0;
    const char* error = ""; // the load stops with this message
};

class ParseTextLineCases : public testing::TestWithParam<LineCase> {};

TEST_P(ParseTextLineCases, AcceptsSkipsOrStops) {
    const LineCase& c = GetParam();
    TIPv4Database database;
    std::string error;
    try {
        database.ParseTextLine(c.line);
    } catch (const Exception& e) {
        error = e.Message();
    }
    EXPECT_EQ(error, c.error);
    ASSERT_EQ(database.BlockCount(), c.accepted ? 1 : 0);
    if (!c.accepted)
        return;
    const TIPv4Block& block = database.GetBlock(0);
    EXPECT_EQ(block.StartIP, c.start);
    EXPECT_EQ(block.Count, c.count);
    EXPECT_EQ(block.Date, c.date);
    EXPECT_EQ(CodeText(block), c.code);
    EXPECT_EQ(block.NIC, c.nic);
    EXPECT_EQ(block.Country, nullptr);
    EXPECT_EQ(block.Center, nullptr);
}

constexpr TIPv4 Quad(uint32_t a, uint32_t b, uint32_t c, uint32_t d) { return a << 24 | b << 16 | c << 8 | d; }
constexpr const char* UnknownNic = "WARNING: Unknown NIC name";

INSTANTIATE_TEST_SUITE_P(
    WorkedExamples, ParseTextLineCases,
    testing::Values(
        LineCase{"arin|US|ipv4|3.0.0.0|256|19880223|assigned", true, Quad(3, 0, 0, 0), 256, 19880223, "US", 2},
        LineCase{"RIPENCC|uk|IPv4|62.0.0.0|4096|19970401|allocated", true, Quad(62, 0, 0, 0), 4096, 19970401, "GB", 3},
        LineCase{"apnic|JP|ipv4|210.128.0.0|65536|1997-04-01|allocated", true, Quad(210, 128, 0, 0), 65536, 19970401,
                 "JP", 4},
        LineCase{"lacnic|BR|ipv4|200.0.0.0|256||allocated", true, Quad(200, 0, 0, 0), 256, 0, "BR", 5},
        LineCase{"iana|ZZ|ipv4|0.0.0.0|256|19810901|reserved", true, 0, 256, 19810901, "ZZ", 1},
        LineCase{"2|arin|20030301|2345|19830101|20030228|-0500", false},
        LineCase{"arin|*|ipv4|*|1234|summary", false},
        LineCase{"# comment without a separator", false},
        LineCase{"arin|US|asn|1|1|19840101|assigned", false},
        LineCase{"arin|US|ipv6|2001:400::|32|19990803|allocated", false},
        LineCase{"arin|US|ipv4|3.0.0|256|19880223|assigned", false},
        LineCase{"arin|US|ipv4|3.0.0.0|0|19880223|assigned", false},
        LineCase{"arin|US|ipv4|3.0.0.0|256|19880223", false},
        LineCase{"xnic|US|ipv4|3.0.0.0|256|19880223|assigned", false, 0, 0, 0, "", 0, UnknownNic},
        LineCase{"xnic|US|ipv4|3.0.0|256|19880223|assigned", false}),
    testsupport::TCaseName<&LineCase::line>{});

INSTANTIATE_TEST_SUITE_P(
    FieldRules, ParseTextLineCases,
    testing::Values(
        // Case of type and registry; the registry field is matched whole.
        LineCase{"ARIN|US|IPV4|1.0.0.0|1|1|", true, Quad(1, 0, 0, 0), 1, 1, "US", 2},
        LineCase{"arin|US|Ipv4|1.0.0.0|1|1|", true, Quad(1, 0, 0, 0), 1, 1, "US", 2},
        LineCase{"ripencc|FR|ipv4|1.0.0.0|1|1|", true, Quad(1, 0, 0, 0), 1, 1, "FR", 3},
        LineCase{"RipeNcc|FR|ipv4|1.0.0.0|1|1|", true, Quad(1, 0, 0, 0), 1, 1, "FR", 3},
        LineCase{"RIPE|FR|ipv4|1.0.0.0|1|1|", false, 0, 0, 0, "", 0, UnknownNic},
        LineCase{"|FR|ipv4|1.0.0.0|1|1|", false, 0, 0, 0, "", 0, UnknownNic},
        LineCase{"LACNICX|FR|ipv4|1.0.0.0|1|1|", false, 0, 0, 0, "", 0, UnknownNic},
        LineCase{"afrinic|ZA|ipv4|41.0.0.0|1|1|x", false, 0, 0, 0, "", 0, UnknownNic},
        LineCase{" arin|US|ipv4|1.0.0.0|1|1|", false, 0, 0, 0, "", 0, UnknownNic},
        LineCase{"arin|US|ipv|1.0.0.0|1|1|", false},
        LineCase{"arin|US|ipv44|1.0.0.0|1|1|", false},
        LineCase{"arin|US|ipvA|1.0.0.0|1|1|", false},
        // cc: two characters, upper-cased, not tested for being letters; only UK becomes GB.
        LineCase{"arin|gb|ipv4|1.0.0.0|1|1|", true, Quad(1, 0, 0, 0), 1, 1, "GB", 2},
        LineCase{"arin|Uk|ipv4|1.0.0.0|1|1|", true, Quad(1, 0, 0, 0), 1, 1, "GB", 2},
        LineCase{"arin|u1|ipv4|1.0.0.0|1|1|", true, Quad(1, 0, 0, 0), 1, 1, "U1", 2},
        LineCase{"arin|USA|ipv4|1.0.0.0|1|1|", false},
        LineCase{"arin||ipv4|1.0.0.0|1|1|", false},
        // start: a failing dotted quad, and 255.255.255.255, are skipped before the registry is read.
        LineCase{"xnic|US|ipv4|255.255.255.255|1|1|", false},
        LineCase{"arin|US|ipv4|1.0.0.0 |1|1|", false},
        LineCase{"arin|US|ipv4|1.2.3.4.5|1|1|", true, Quad(1, 2, 3, 4), 1, 1, "US", 2},
        // value: the integer text conversion; the low 32 bits must not be 0.
        LineCase{"arin|US|ipv4|1.0.0.0|0x100|1|", true, Quad(1, 0, 0, 0), 256, 1, "US", 2},
        LineCase{"arin|US|ipv4|1.0.0.0|-1|1|", true, Quad(1, 0, 0, 0), 4294967295u, 1, "US", 2},
        LineCase{"arin|US|ipv4|1.0.0.0| 16|1|", true, Quad(1, 0, 0, 0), 16, 1, "US", 2},
        LineCase{"arin|US|ipv4|1.0.0.0|4294967296|1|", false},
        LineCase{"xnic|US|ipv4|1.0.0.0|4294967296|1|", false},
        LineCase{"arin|US|ipv4|1.0.0.0|16 |1|", false},
        LineCase{"arin|US|ipv4|1.0.0.0||1|", false},
        LineCase{"xnic|US|ipv4|1.0.0.0|x|1|", false},
        // date: the digits that remain; 0 when none remain or they do not fit 64 bits.
        LineCase{"arin|US|ipv4|1.0.0.0|1|2003/03/01|", true, Quad(1, 0, 0, 0), 1, 20030301, "US", 2},
        LineCase{"arin|US|ipv4|1.0.0.0|1|none|", true, Quad(1, 0, 0, 0), 1, 0, "US", 2},
        LineCase{"arin|US|ipv4|1.0.0.0|1|-20030301|", true, Quad(1, 0, 0, 0), 1, 20030301, "US", 2},
        LineCase{"arin|US|ipv4|1.0.0.0|1|0x20|", true, Quad(1, 0, 0, 0), 1, 20, "US", 2},
        LineCase{"arin|US|ipv4|1.0.0.0|1|00000000000000000000000000019880223|", true, Quad(1, 0, 0, 0), 1, 19880223,
                 "US", 2},
        LineCase{"arin|US|ipv4|1.0.0.0|1|9223372036854775807|", true, Quad(1, 0, 0, 0), 1, 0xFFFFFFFFu, "US", 2},
        LineCase{"arin|US|ipv4|1.0.0.0|1|9223372036854775808|", true, Quad(1, 0, 0, 0), 1, 0, "US", 2},
        // status must be announced by a "|"; fields after it are ignored.
        LineCase{"arin|US|ipv4|1.0.0.0|1|1|a|b|c|d", true, Quad(1, 0, 0, 0), 1, 1, "US", 2},
        LineCase{"arin|US|ipv4|1.0.0.0|1", false}, LineCase{"", false}, LineCase{"|||||||", false}),
    testsupport::TCaseName<&LineCase::line>{});

TEST(DelegationText, ParseTextLineStopsAtTheFirstNul) {
    TIPv4Database database;
    const char line[] = "arin|US|ipv4|1.0.0.0|256|19880223\0|assigned";
    database.ParseTextLine(line);
    EXPECT_EQ(database.BlockCount(), 0);
    const char withStatus[] = "arin|US|ipv4|1.0.0.0|256|19880223|\0garbage";
    database.ParseTextLine(withStatus);
    EXPECT_EQ(database.BlockCount(), 1);
}

// ---- LoadText: the line splitter ----

TEST(DelegationText, LineEndsBlankLinesAndIndentsGiveTheSameBlocks) {
    const std::vector<std::string> lines = {"2|arin|20030301|3|19830101|20030228|-0500", Record(1), Record(2),
                                            Record(3)};
    auto join = [&](const std::string& end, const std::string& indent) {
        std::string body;
        for (const std::string& line : lines)
            body += indent + line + end;
        return body;
    };
    const std::vector<TIPv4> expected = {Quad(0, 0, 1, 0), Quad(0, 0, 2, 0), Quad(0, 0, 3, 0)};
    for (const std::string& body :
         {join("\n", ""), join("\r\n", ""), join("\r", ""), join("\n\n\r\n", ""), join("\n", " \t "),
          join("\r\n", "\x01\x1F "), join("\n\t\n", "\t"), std::string("\n\r\n") + join("\r", "   "),
          std::string("\0\0", 2) + join("\n", std::string("\0", 1)), join("", "\n")}) {
        const Loaded loaded = Load(body);
        EXPECT_EQ(loaded.error, "");
        EXPECT_EQ(Starts(loaded.blocks), expected) << testing::PrintToString(body);
    }
}

TEST(DelegationText, TrailingBlanksStayInTheLine) {
    // A blank after the count makes the count fail; after the status it is harmless.
    const Loaded loaded = Load("arin|US|ipv4|1.0.0.0|256 |1|x\narin|US|ipv4|2.0.0.0|256|1|x   \t\n");
    EXPECT_EQ(Starts(loaded.blocks), std::vector<TIPv4>{Quad(2, 0, 0, 0)});
}

TEST(DelegationText, EmptyAndBlankBodiesGiveNoBlocks) {
    for (const std::string& body : {std::string(), std::string("\n"), std::string("\r\n \t\r\n"),
                                    std::string(Window, ' '), std::string(Window + 3, '\n')}) {
        const Loaded loaded = Load(body);
        EXPECT_EQ(loaded.error, "");
        EXPECT_TRUE(loaded.blocks.empty());
    }
}

TEST(DelegationText, LastLineWithoutEndIsRead) {
    const Loaded loaded = Load(Record(1) + "\n" + Record(2));
    EXPECT_EQ(Starts(loaded.blocks), (std::vector<TIPv4>{Quad(0, 0, 1, 0), Quad(0, 0, 2, 0)}));
}

TEST(DelegationText, LastLineCarriedOverIsReadWhenTheFinalReadDeliversNothing) {
    // A body of exactly one window whose last line has no end: the second read delivers 0 bytes.
    const std::string first = Record(1) + "\n";
    const std::string body = first + PaddedRecord(2, Window - first.size());
    ASSERT_EQ(body.size(), Window);
    TIPv4Database database;
    RecordingStream stream(body);
    database.LoadText(stream);
    EXPECT_EQ(Starts(database.Blocks()), (std::vector<TIPv4>{Quad(0, 0, 1, 0), Quad(0, 0, 2, 0)}));
    ASSERT_EQ(stream.Got.size(), 2u);
    EXPECT_EQ(stream.Got[1], 0);
    // Each read asks for the free room: the carried line occupies the front of the window.
    EXPECT_EQ(stream.Asked, (std::vector<int32_t>{int32_t(Window), int32_t(first.size())}));
}

TEST(DelegationText, BodyOfExactlyOneWindowEndingWithALineEnd) {
    const std::string first = Record(1) + "\n";
    const std::string body = first + PaddedRecord(2, Window - first.size() - 1) + "\n";
    ASSERT_EQ(body.size(), Window);
    RecordingStream stream(body);
    TIPv4Database database;
    database.LoadText(stream);
    EXPECT_EQ(database.BlockCount(), 2);
    EXPECT_EQ(stream.Asked, (std::vector<int32_t>{int32_t(Window), int32_t(Window)}));
    EXPECT_EQ(stream.Got, (std::vector<int32_t>{int32_t(Window), 0}));
}

// A long line placed at several offsets of the window, between two short lines.
class LongLines : public testing::TestWithParam<size_t> {};

TEST_P(LongLines, LengthDecidesWhetherTheLineIsRead) {
    const size_t lead = GetParam(); // bytes in front of the long line
    // A short record first when it fits, then blank lines up to the long line.
    const bool withFirst = lead >= Record(1).size() + 1;
    std::string prefix = withFirst ? Record(1) + "\n" : std::string();
    prefix.resize(lead, '\n');
    auto starts = [&](std::vector<TIPv4> middle) {
        std::vector<TIPv4> all;
        if (withFirst)
            all.push_back(Quad(0, 0, 1, 0));
        all.insert(all.end(), middle.begin(), middle.end());
        all.push_back(Quad(0, 0, 3, 0));
        return all;
    };
    const std::string last = "\n" + Record(3) + "\n";

    // 16383 bytes: read whole.
    EXPECT_EQ(Starts(Load(prefix + PaddedRecord(2, Window - 1) + last).blocks), starts({Quad(0, 0, 2, 0)}));
    // 16384 bytes: dropped.
    EXPECT_EQ(Starts(Load(prefix + PaddedRecord(2, Window) + last).blocks), starts({}));
    // 16390 bytes: the first 16384 are dropped, the 6 that remain are a line of their own.
    EXPECT_EQ(Starts(Load(prefix + PaddedRecord(2, Window) + "x|y|z|" + last).blocks), starts({}));
    // The remainder after a dropped piece is read as a line, after skipping its leading blanks...
    EXPECT_EQ(Starts(Load(prefix + PaddedRecord(2, Window) + "  " + Record(4) + last).blocks),
              starts({Quad(0, 0, 4, 0)}));
    // ...and every complete piece of a line over two windows long is dropped.
    EXPECT_EQ(Starts(Load(prefix + std::string(2 * Window, 'y') + Record(5) + last).blocks),
              starts({Quad(0, 0, 5, 0)}));
    // A dropped piece whose remainder is the last line without an end.
    EXPECT_EQ(Starts(Load(prefix + std::string(Window, 'y') + Record(6)).blocks).back(), Quad(0, 0, 6, 0));
}

INSTANTIATE_TEST_SUITE_P(DelegationText, LongLines, testing::Values(0, 1, 100, Window / 2, Window - 2, Window - 1,
                                                                    Window, Window + 7),
                         [](const testing::TestParamInfo<size_t>& info) { return "Length" + std::to_string(info.param); });

TEST(DelegationText, LongBodyAgreesWithASimpleSplitterAtEveryWindowBoundary) {
    // Lines of varied length and line ends, so window boundaries fall at every place of a line,
    // between CR and LF, inside indents and inside runs of blank lines.
    std::mt19937 random(12345);
    const char* ends[] = {"\n", "\r\n", "\r", "\n\n", "\r\n\r\n", " \n"};
    std::string body;
    std::vector<TIPv4> expected;
    for (int i = 0; body.size() < 40 * Window; ++i) {
        const int kind = static_cast<int>(random() % 10);
        std::string indent(random() % 4, random() % 2 ? ' ' : '\t');
        std::string line;
        if (kind == 0)
            line = "arin|*|ipv4|*|" + std::to_string(i) + "|summary";
        else if (kind == 1)
            line = "# comment " + std::string(random() % 300, '#');
        else {
            line = PaddedRecord(i, Record(i).size() + random() % 700);
            expected.push_back(static_cast<TIPv4>(i) << 8);
        }
        body += indent + line + ends[random() % std::size(ends)];
    }
    for (size_t cut : {size_t(0), size_t(1), size_t(2)}) { // also end without a line end
        const std::string cutBody = body.substr(0, body.size() - cut);
        EXPECT_EQ(Starts(Load(cutBody).blocks), expected);
    }
}

TEST(DelegationText, UnknownRegistryStopsTheLoadAndKeepsWhatWasRead) {
    const Loaded loaded = Load(Record(1) + "\nxnic|US|ipv4|3.0.0|256|1|x\nxnic|US|ipv4|3.0.0.0|256|1|x\n" + Record(2));
    EXPECT_EQ(loaded.error, UnknownNic);
    EXPECT_EQ(Starts(loaded.blocks), std::vector<TIPv4>{Quad(0, 0, 1, 0)});
}

TEST(DelegationText, StreamErrorEndsTheLoadAndKeepsWhatWasRead) {
    std::string body;
    for (int i = 1; body.size() < 2 * Window; ++i)
        body += Record(i) + "\n";
    TIPv4Database database;
    RecordingStream stream(body, Window + 10);
    EXPECT_THROW(database.LoadText(stream), Exception);
    // Exactly the lines that ended inside the first window were read.
    const auto firstWindow = std::string_view(body).substr(0, Window);
    EXPECT_EQ(database.BlockCount(), std::count(firstWindow.begin(), firstWindow.end(), '\n'));
}

TEST(DelegationText, LoadTextNeitherSortsNorLinks) {
    const Loaded loaded = Load(Record(9) + "\n" + Record(2) + "\n");
    EXPECT_EQ(Starts(loaded.blocks), (std::vector<TIPv4>{Quad(0, 0, 9, 0), Quad(0, 0, 2, 0)}));
    EXPECT_EQ(loaded.blocks[0].Country, nullptr);
    EXPECT_EQ(loaded.blocks[0].Center, nullptr);
}

} // namespace
