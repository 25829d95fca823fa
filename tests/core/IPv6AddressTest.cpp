// IPv6 address text in both directions, and the IPv4-mapped addresses.

#include "address/AddressText.h"
#include "address/IPv6Address.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <cstdio>
#include <random>
#include <string>

namespace {

TIPv6 V6(uint64_t hi, uint64_t lo) { return TIPv6{hi, lo}; }

struct TextCase {
    const char* text;
    TIPv6 address;
};

// Forms inet_pton accepts, each with the value it stands for.
const TextCase Parsed[] = {
    {"::", V6(0, 0)},
    {"::1", V6(0, 1)},
    {"1::", V6(0x0001000000000000, 0)},
    {"2001:db8::1", V6(0x20010db800000000, 1)},
    {"2001:DB8:0:0:0:0:0:1", V6(0x20010db800000000, 1)},
    {"2001:0db8:0000:0000:0000:0000:0000:0001", V6(0x20010db800000000, 1)},
    {"ffff:ffff:ffff:ffff:ffff:ffff:ffff:ffff", V6(~0ull, ~0ull)},
    {"::ffff:192.0.2.1", V6(0, 0x0000ffffc0000201)},
    {"::192.0.2.1", V6(0, 0xc0000201)},
    {"1:2:3:4:5:6:1.2.3.4", V6(0x0001000200030004, 0x0005000601020304)},
    {"1:2:3:4:5:6:7::", V6(0x0001000200030004, 0x0005000600070000)},
    {"::2:3:4:5:6:7:8", V6(0x0000000200030004, 0x0005000600070008)},
    {"fe80::1:2", V6(0xfe80000000000000, 0x0000000000010002)},
};

TEST(IPv6Address, ParsesEveryFormInetPtonAccepts) {
    for (const TextCase& c : Parsed) {
        const auto address = StrToIPv6(c.text);
        ASSERT_TRUE(address.has_value()) << c.text;
        EXPECT_EQ(*address, c.address) << c.text;
    }
}

TEST(IPv6Address, RefusesWhatInetPtonRefuses) {
    for (const char* text : {"", ":", ":::", "1:::2", "1::2::3", "12345::", "g::", "1:2:3:4:5:6:7:8:9",
                             "1:2:3:4:5:6:7", "::ffff:1.2.3", "::ffff:256.1.1.1", " ::1", "::1 ", "fe80::1%eth0",
                             "1.2.3.4", "::1/128", "0x1::"})
        EXPECT_FALSE(StrToIPv6(text).has_value()) << '"' << text << '"';
    // A NUL inside the text does not cut it short.
    EXPECT_FALSE(StrToIPv6(std::string_view("::1\0junk", 8)).has_value());
    EXPECT_FALSE(StrToIPv6(std::string(100, '1')).has_value());
}

TEST(IPv6Address, FormatsInRfc5952Form) {
    const struct {
        TIPv6 address;
        const char* text;
    } cases[] = {
        {V6(0, 0), "::"},
        {V6(0, 1), "::1"},
        {V6(0x20010db800000000, 1), "2001:db8::1"},
        // A single zero group is written as 0, never as "::".
        {V6(0x20010db800000001, 0x0001000100010001), "2001:db8:0:1:1:1:1:1"},
        // The longest run wins; on a tie the first.
        {V6(0x20010db800000000, 0x0001000000000001), "2001:db8::1:0:0:1"},
        {V6(0x2001000000000001, 0x0000000000000001), "2001:0:0:1::1"},
        {V6(0x20010db8aaaabbbb, 0xccccddddeeeeffff), "2001:db8:aaaa:bbbb:cccc:dddd:eeee:ffff"},
        {V6(0x0001000000000000, 0), "1::"},
        {V6(0xABCD000000000000, 0x000000000000000F), "abcd::f"},
        {V6(0, 0x0000ffffc0000201), "::ffff:192.0.2.1"},
        {V6(0, 0x0000ffff00000000), "::ffff:0.0.0.0"},
        // Not mapped: IPv4-compatible and other low addresses stay hexadecimal.
        {V6(0, 0xc0000201), "::c000:201"},
        {V6(0, 0x0001ffffc0000201), "::1:ffff:c000:201"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(IPv6ToStr(c.address), c.text);
}

// A random address with a random subset of its groups zeroed, so that runs of every length and position
// occur.
TIPv6 RandomAddressWithZeroGroups(std::mt19937_64& random) {
    TIPv6 address{random(), random()};
    const unsigned zeros = static_cast<unsigned>(random());
    for (int g = 0; g < 8; ++g)
        if (zeros & (1u << g)) {
            uint64_t& half = g < 4 ? address.Hi : address.Lo;
            half &= ~(uint64_t{0xFFFF} << (16 * (3 - g % 4)));
        }
    return address;
}

// The formatter against inet_ntop and back through the parser, over addresses with many zero groups.
TEST(IPv6Address, TextRoundTripsAndAgreesWithInetNtop) {
    std::mt19937_64 random(6);
    for (int i = 0; i < 20000; ++i) {
        const TIPv6 address = RandomAddressWithZeroGroups(random);
        const std::string text = IPv6ToStr(address);
        ASSERT_EQ(StrToIPv6(text), address) << text;
        unsigned char bytes[16];
        IPv6ToBytes(address, bytes);
        char expected[INET6_ADDRSTRLEN];
        ASSERT_NE(inet_ntop(AF_INET6, bytes, expected, sizeof expected), nullptr);
        // glibc writes IPv4-compatible addresses (::a.b.c.d) in dotted form; RFC 5952 keeps only the
        // mapped ones dotted.
        if (address.Hi == 0 && (address.Lo >> 32) == 0 && address.Lo > 0xFFFF)
            continue;
        EXPECT_EQ(text, expected);
    }
}

// The reader against inet_pton over texts of every form an address can be written in, and its canonical
// answer against the formatter: true exactly for the text IPv6ToStr writes.
TEST(IPv6Address, ReadsAsInetPtonAndKnowsItsOwnWrittenForm) {
    std::mt19937_64 random(20240611);
    const auto check = [](const std::string& text) {
        unsigned char bytes[16];
        const bool accepted = inet_pton(AF_INET6, text.c_str(), bytes) == 1;
        bool canonical = true;
        const std::optional<TIPv6> address = StrToIPv6(text, canonical);
        ASSERT_EQ(address.has_value(), accepted) << '"' << text << '"';
        if (!address)
            return;
        ASSERT_EQ(*address, IPv6FromBytes(bytes)) << text;
        ASSERT_EQ(canonical, IPv6ToStr(*address) == text) << text;
    };
    for (int i = 0; i < 20000; ++i) {
        TIPv6 address = RandomAddressWithZeroGroups(random);
        if (random() % 8 == 0) // small groups, written with and without leading zeros
            address = address & TIPv6{0x000F00FF000F00FF, 0x00FF000F00FF000F};
        const std::string written = IPv6ToStr(address);
        check(written);
        // Every group written out, with leading zeros or not, in either case; and "::" over each
        // run of zero groups in turn, the longest or not.
        std::string full, padded, upper;
        for (int g = 0; g < 8; ++g) {
            char group[8];
            std::snprintf(group, sizeof group, "%x", IPv6Group(address, g));
            full += (g ? ":" : "") + std::string(group);
            std::snprintf(group, sizeof group, "%04x", IPv6Group(address, g));
            padded += (g ? ":" : "") + std::string(group);
            std::snprintf(group, sizeof group, "%X", IPv6Group(address, g));
            upper += (g ? ":" : "") + std::string(group);
        }
        for (const std::string& text : {full, padded, upper})
            check(text);
        for (int first = 0; first < 8; ++first)
            for (int last = first; last < 8 && IPv6Group(address, last) == 0; ++last) {
                std::string text;
                for (int g = 0; g < 8; ++g) {
                    if (g == first)
                        text += "::";
                    if (g >= first && g <= last)
                        continue;
                    if (!text.empty() && text.back() != ':')
                        text += ':';
                    char group[8];
                    std::snprintf(group, sizeof group, "%x", IPv6Group(address, g));
                    text += group;
                }
                check(text);
            }
    }
    // Texts of address characters in any order: what inet_pton refuses, the reader refuses too.
    const char alphabet[] = "0123456789abcdefABCDEF::::::..g ";
    for (int i = 0; i < 200000; ++i) {
        std::string text(random() % 42, ' ');
        for (char& c : text)
            c = alphabet[random() % (sizeof alphabet - 1)];
        check(text);
    }
}

TEST(IPv6Address, TellsIPv4MappedAddresses) {
    EXPECT_TRUE(IsIPv4Mapped(*StrToIPv6("::ffff:8.8.8.8")));
    EXPECT_EQ(MappedIPv4(*StrToIPv6("::ffff:8.8.8.8")), StrToIPv4("8.8.8.8"));
    EXPECT_EQ(IPv4MappedIPv6(StrToIPv4("10.1.2.3")), *StrToIPv6("::ffff:10.1.2.3"));
    EXPECT_TRUE(IsIPv4Mapped(*StrToIPv6("::ffff:0:0")));
    EXPECT_TRUE(IsIPv4Mapped(*StrToIPv6("::ffff:ffff:ffff")));
    for (const char* text : {"::8.8.8.8", "::1:ffff:8.8.8.8", "1::ffff:8.8.8.8", "::fffe:ffff:ffff", "::"})
        EXPECT_FALSE(IsIPv4Mapped(*StrToIPv6(text))) << text;
}

TEST(IPv6Address, PrefixMasksAndSteps) {
    EXPECT_EQ(IPv6HostMask(0), IPv6Highest);
    EXPECT_EQ(IPv6HostMask(128), TIPv6{});
    EXPECT_EQ(IPv6HostMask(64), V6(0, ~0ull));
    EXPECT_EQ(IPv6HostMask(32), V6(0xFFFFFFFF, ~0ull));
    EXPECT_EQ(IPv6HostMask(96), V6(0, 0xFFFFFFFF));
    EXPECT_EQ(PrefixLast(*StrToIPv6("2001:db8::"), 32), *StrToIPv6("2001:db8:ffff:ffff:ffff:ffff:ffff:ffff"));
    EXPECT_TRUE(IsPrefixStart(*StrToIPv6("2001:db8::"), 32));
    EXPECT_FALSE(IsPrefixStart(*StrToIPv6("2001:db8::"), 28));
    EXPECT_FALSE(IsPrefixStart(*StrToIPv6("2001:db8::1"), 127));
    EXPECT_TRUE(IsPrefixStart(*StrToIPv6("2001:db8::1"), 128));
    EXPECT_EQ(NextIPv6(V6(1, ~0ull)), V6(2, 0));
    EXPECT_EQ(NextIPv6(IPv6Highest), TIPv6{});
    EXPECT_EQ(PreviousIPv6(V6(2, 0)), V6(1, ~0ull));
    EXPECT_LT(V6(1, ~0ull), V6(2, 0));
    EXPECT_LT(V6(0x7FFFFFFFFFFFFFFF, 0), V6(0x8000000000000000, 0));
}

} // namespace
