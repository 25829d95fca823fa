#include "address/AddressText.h"
#include "model/IPv4Types.h"
#include "support/CaseNames.h"

#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <optional>

namespace {

// The first part is the highest byte: Quad(10, 0, 0, 1) is 0x0A000001. Each part must be below
// 256, or its upper bits would run into its neighbour.
constexpr TIPv4 Quad(uint32_t a, uint32_t b, uint32_t c, uint32_t d) { return a << 24 | b << 16 | c << 8 | d; }

struct IPv4Case {
    const char* text;
    TIPv4 expected;
};

class StrToIPv4Cases : public testing::TestWithParam<IPv4Case> {};

TEST_P(StrToIPv4Cases, ConvertsOrFails) {
    EXPECT_EQ(StrToIPv4(GetParam().text), GetParam().expected) << '"' << GetParam().text << '"';
}

INSTANTIATE_TEST_SUITE_P(
    AddressText, StrToIPv4Cases,
    testing::Values(IPv4Case{"10.0.0.1", Quad(10, 0, 0, 1)}, IPv4Case{" 10. 0. 0. 1", Quad(10, 0, 0, 1)},
                    IPv4Case{"0x0A.0.0.1", Quad(10, 0, 0, 1)}, IPv4Case{"$a.x0.X1.0X2", Quad(10, 0, 1, 2)},
                    IPv4Case{"10.0.0.1.5", Quad(10, 0, 0, 1)}, IPv4Case{"10.0.0.1.garbage", Quad(10, 0, 0, 1)},
                    IPv4Case{"-0.0.0.0", 0}, IPv4Case{"+1.2.3.4", Quad(1, 2, 3, 4)},
                    IPv4Case{"200.128.255.7", Quad(200, 128, 255, 7)}, IPv4Case{"010.000.000.001", Quad(10, 0, 0, 1)},
                    // Only the low 32 bits of a part are tested against 255.
                    IPv4Case{"10.0.0.4294967297", Quad(10, 0, 0, 1)},
                    // The all-ones address cannot be told from a failure.
                    IPv4Case{"255.255.255.255", IPv4None},
                    // Failures.
                    IPv4Case{"10.0.0", IPv4None}, IPv4Case{"10.0.0.", IPv4None}, IPv4Case{"10.0.0.256", IPv4None},
                    IPv4Case{"10..0.1", IPv4None}, IPv4Case{"10.0.0.1 ", IPv4None}, IPv4Case{"", IPv4None},
                    IPv4Case{"10.0.0.-1", IPv4None}, IPv4Case{"10.0.0.1a", IPv4None}, IPv4Case{"a.b.c.d", IPv4None},
                    IPv4Case{"10.0.0.0x", IPv4None}, IPv4Case{"\t10.0.0.1", IPv4None}, IPv4Case{"...", IPv4None}),
    testsupport::TCaseName<&IPv4Case::text>{});

struct Int64Case {
    const char* text;
    std::optional<int64_t> expected;
};

class StrToInt64Cases : public testing::TestWithParam<Int64Case> {};

TEST_P(StrToInt64Cases, ConvertsOrFails) {
    EXPECT_EQ(StrToInt64(GetParam().text), GetParam().expected) << '"' << GetParam().text << '"';
}

constexpr int64_t Max64 = std::numeric_limits<int64_t>::max();
constexpr int64_t Min64 = std::numeric_limits<int64_t>::min();

// The sign comes first and the hexadecimal prefix directly after it, so "-0x10" is -16 but "0x-1"
// and "00x1" fail. Min64 has a magnitude one above Max64, so each end is tried together with its
// next neighbour outside. 0xFFFFFFFFFFFFFFFF fails: the digits are a number, not the bit pattern
// of -1.
INSTANTIATE_TEST_SUITE_P(
    AddressText, StrToInt64Cases,
    testing::Values(
        Int64Case{"0", 0}, Int64Case{"42", 42}, Int64Case{"   42", 42}, Int64Case{"+7", 7}, Int64Case{"-7", -7},
        Int64Case{"  -7", -7}, Int64Case{"0000000000000000000000000000012", 12}, Int64Case{"$ff", 255},
        Int64Case{"xFF", 255}, Int64Case{"XfF", 255}, Int64Case{"0x100", 256}, Int64Case{"0X100", 256},
        Int64Case{"-0x10", -16}, Int64Case{"+$10", 16}, Int64Case{"0x0", 0}, Int64Case{"00x1", std::nullopt},
        Int64Case{"9223372036854775807", Max64}, Int64Case{"-9223372036854775808", Min64},
        Int64Case{"0x7FFFFFFFFFFFFFFF", Max64}, Int64Case{"-0x8000000000000000", Min64},
        // Failures: nothing to convert, characters after the digits, or no room in 64 bits.
        Int64Case{"", std::nullopt}, Int64Case{"   ", std::nullopt}, Int64Case{"-", std::nullopt},
        Int64Case{"+", std::nullopt}, Int64Case{"$", std::nullopt}, Int64Case{"0x", std::nullopt},
        Int64Case{"-0x", std::nullopt}, Int64Case{"+-1", std::nullopt}, Int64Case{"- 1", std::nullopt},
        Int64Case{"1 ", std::nullopt}, Int64Case{"1a", std::nullopt}, Int64Case{"0x1g", std::nullopt},
        Int64Case{"0x-1", std::nullopt}, Int64Case{"1.5", std::nullopt}, Int64Case{"1e3", std::nullopt},
        Int64Case{"\t1", std::nullopt}, Int64Case{"ff", std::nullopt},
        Int64Case{"9223372036854775808", std::nullopt}, Int64Case{"-9223372036854775809", std::nullopt},
        Int64Case{"0x8000000000000000", std::nullopt}, Int64Case{"0xFFFFFFFFFFFFFFFF", std::nullopt},
        Int64Case{"-0x8000000000000001", std::nullopt}, Int64Case{"99999999999999999999999", std::nullopt}),
    testsupport::TCaseName<&Int64Case::text>{});

TEST(AddressText, StrToInt64StopsAtTheEndOfTheView) {
    // A view into a longer text: the characters after it are not part of the number.
    const std::string text = "12345|x";
    // The view ends before the '|'; a parser that read on past its end would meet that character
    // and fail.
    EXPECT_EQ(StrToInt64(std::string_view(text).substr(0, 5)), 12345);
    EXPECT_EQ(StrToIPv4(std::string_view("1.2.3.4|junk").substr(0, 7)), Quad(1, 2, 3, 4));
}

TEST(AddressText, SwapIPv4TurnsNetworkOrderIntoHostOrder) {
    const unsigned char bytes[4] = {127, 0, 0, 1}; // 127.0.0.1 as the network delivers it
    uint32_t network;
    // memcpy takes the bytes as they lie in memory, which gives 0x0100007F on a little-endian
    // machine. A big-endian one would read 0x7F000001, already in host order, so the test is
    // skipped there.
    std::memcpy(&network, bytes, sizeof network);
    if (network != 0x0100007Fu)
        GTEST_SKIP() << "byte order of this machine is not little-endian";
    EXPECT_EQ(SwapIPv4(network), Quad(127, 0, 0, 1));
    EXPECT_EQ(SwapIPv4(SwapIPv4(network)), network);
    EXPECT_EQ(SwapIPv4(0x11223344u), 0x44332211u);
}

TEST(AddressText, IPv4ToStrWritesTheDottedQuadThatStrToIPv4Reads) {
    for (TIPv4 address : {Quad(0, 0, 0, 0), Quad(10, 1, 2, 3), Quad(127, 255, 255, 255), Quad(128, 0, 0, 0),
                          Quad(255, 255, 255, 254), Quad(1, 10, 100, 200)})
        EXPECT_EQ(StrToIPv4(IPv4ToStr(address)), address) << IPv4ToStr(address);
    EXPECT_EQ(IPv4ToStr(Quad(10, 1, 2, 3)), "10.1.2.3");
    EXPECT_EQ(IPv4ToStr(IPv4None), "255.255.255.255");
}

TEST(AddressText, CodeTextUnpacksHighByteFirst) {
    // 'G' is 0x47 and 'B' is 0x42, so 0x47 << 8 | 0x42 gives 0x4742. '-' is 0x2D, which puts "--"
    // at 0x2D2D, below "AA" at 0x4141.
    EXPECT_EQ(PackCode('G', 'B'), 0x4742);
    EXPECT_EQ(CodeText(0x4742), "GB");
    EXPECT_EQ(CodeText(PackCode('-', '-')), "--");
    EXPECT_LT(PackCode('-', '-'), PackCode('A', 'A')); // "--" sorts before every letter code
    TIPv4Block block;
    block.Code = PackCode('u', 'S'); // no change of case
    EXPECT_EQ(CodeText(block), "uS");
}

} // namespace
