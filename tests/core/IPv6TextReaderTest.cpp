// StrToIPv6 reads the common form itself: it must agree with inet_pton on every text, accepted or not.

#include "address/IPv6Address.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>

#include <random>
#include <string>

namespace {

std::optional<TIPv6> Pton(const std::string& text) {
    unsigned char bytes[16];
    if (inet_pton(AF_INET6, text.c_str(), bytes) != 1)
        return std::nullopt;
    return IPv6FromBytes(bytes);
}

} // namespace

TEST(IPv6TextReader, AgreesWithInetPtonOnTextsNearTheForm) {
    const char* table[] = {"::", ":::", "::1", "1::", "1:", ":1", "1::2::3", "1:2:3:4:5:6:7:8", "1:2:3:4:5:6:7:8:9",
                           "1:2:3:4:5:6:7", "1:2:3:4:5:6:7::", "::2:3:4:5:6:7:8", "1:2:3:4:5:6:7:8::",
                           "::1:2:3:4:5:6:7:8", "12345::", "0000:0000::", "00000::", "FFFF::fFfF", "g::",
                           "1::2:3.4.5.6", "::ffff:1.2.3.4", "1:2:3:4:5:6:7:8 ", " ::1", "1:2::3:", "2001:db8::1"};
    for (const char* text : table)
        EXPECT_EQ(StrToIPv6(text), Pton(text)) << text;

    // Random texts of the characters that matter, with shapes close to real addresses.
    std::mt19937 random(20240611);
    const std::string alphabet = "0123456789abcdefABCDEF::::::.g ";
    for (int round = 0; round < 300000; ++round) {
        std::string text;
        const size_t length = 1 + random() % 41;
        for (size_t i = 0; i < length; ++i)
            text += alphabet[random() % alphabet.size()];
        ASSERT_EQ(StrToIPv6(text), Pton(text)) << text;
    }
    // Valid addresses written every way: long and short forms of random values with runs of zeros.
    for (int round = 0; round < 100000; ++round) {
        TIPv6 address{random() % 3 ? uint64_t{random()} << 32 : 0, random() % 2 ? uint64_t{random()} : 0};
        unsigned char bytes[16];
        IPv6ToBytes(address, bytes);
        char text[INET6_ADDRSTRLEN];
        ASSERT_NE(inet_ntop(AF_INET6, bytes, text, sizeof text), nullptr);
        ASSERT_EQ(StrToIPv6(text), address) << text;
        char full[40];
        std::snprintf(full, sizeof full, "%X:%x:%04x:%x:%x:%X:%x:%x", IPv6Group(address, 0), IPv6Group(address, 1),
                      IPv6Group(address, 2), IPv6Group(address, 3), IPv6Group(address, 4), IPv6Group(address, 5),
                      IPv6Group(address, 6), IPv6Group(address, 7));
        ASSERT_EQ(StrToIPv6(full), address) << full;
    }
}

// The reader classifies whole 16-byte blocks of the text at once: one byte beside the digit ranges, at
// any place of a text of any length, must still fail where inet_pton fails, and the canonical flag
// must hold for exactly the written form.
TEST(IPv6TextReader, AgreesWithInetPtonOnOneByteChangedAnywhere) {
    const char nearMisses[] = {'/', ':', '@', 'G', '`', 'g', '.', '[', '\x80', '\xC1', '\xE1', '\0', 'F', 'f', '0', '9'};
    std::mt19937_64 random(20140630);
    for (int round = 0; round < 3000; ++round) {
        // Group values of every width, so that texts of every length from 15 to 39 occur.
        TIPv6 address;
        for (int g = 0; g < 8; ++g) {
            const uint64_t group = random() & (0xFFFFu >> (4 * (random() % 4)));
            (g < 4 ? address.Hi : address.Lo) |= group << (16 * (3 - g % 4));
        }
        if (round % 3 == 0)
            address.Lo &= 0xFFFF0000FFFFFFFFull; // a single zero group, not written as "::"
        if (round % 3 == 1)
            address.Hi &= 0xFFFF00000000FFFFull; // a run of zeros that becomes "::"
        const std::string written = IPv6ToStr(address);
        bool canonical = false;
        ASSERT_EQ(StrToIPv6(written, canonical), address) << written;
        ASSERT_TRUE(canonical) << written;
        for (size_t at = 0; at < written.size(); ++at) {
            std::string text = written;
            text[at] = nearMisses[random() % sizeof nearMisses];
            // A NUL inside is refused, where inet_pton would read the text up to it.
            const std::optional<TIPv6> expected =
                text.find('\0') == std::string::npos ? Pton(text) : std::nullopt;
            const std::optional<TIPv6> got = StrToIPv6(text, canonical);
            ASSERT_EQ(got, expected) << text;
            if (got) {
                ASSERT_EQ(canonical, IPv6ToStr(*got) == text) << text;
            }
        }
    }
}
