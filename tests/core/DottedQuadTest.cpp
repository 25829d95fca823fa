// The plain dotted-quad reader agrees with the system's parser on everything it accepts.

#include "address/AddressResolver.h"
#include "address/AddressText.h"
#include "address/DottedQuad.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>

#include <random>

namespace {

std::optional<TIPv4> Aton(const std::string& text) {
    in_addr address{};
    if (inet_aton(text.c_str(), &address) == 0)
        return std::nullopt;
    return ntohl(address.s_addr);
}

} // namespace

TEST(DottedQuad, TableOfTexts) {
    struct TCase {
        const char* Text;
        std::optional<TIPv4> Fast;    // what the plain reader gives
        std::optional<TIPv4> Address; // what ParseAddress gives in the end
    };
    const std::vector<TCase> cases = {
        {"8.8.8.8", 0x08080808u, 0x08080808u},
        {"0.0.0.0", 0u, 0u},
        {"255.255.255.255", 0xFFFFFFFFu, 0xFFFFFFFFu},
        {"192.168.1.10", 0xC0A8010Au, 0xC0A8010Au},
        {"010.0.0.1", std::nullopt, 0x08000001u},   // octal for the system's parser
        {"10.0.0.01", std::nullopt, 0x0A000001u},   // "01" is octal 1
        {"10.0.0.08", std::nullopt, std::nullopt},  // not an octal number
        {"10.1", std::nullopt, 0x0A000001u},        // short form
        {"0x0A.0.0.1", std::nullopt, 0x0A000001u},  // hexadecimal
        {"256.0.0.1", std::nullopt, std::nullopt},
        {"1.2.3.4.5", std::nullopt, std::nullopt},
        {"1.2.3.", std::nullopt, std::nullopt},
        {".1.2.3", std::nullopt, std::nullopt},
        {"1..2.3", std::nullopt, std::nullopt},
        {"1.2.3.1000", std::nullopt, std::nullopt},
        {"1.2.3.4 ", std::nullopt, 0x01020304u},    // the system's parser stops at a blank
        {"", std::nullopt, std::nullopt},
        {"+1.2.3.4", std::nullopt, std::nullopt},
        {"100.200.250.199", 0x64C8FAC7u, 0x64C8FAC7u},
        {"1.22.333.4", std::nullopt, std::nullopt},
        {"1.2.3:4", std::nullopt, std::nullopt},    // ':' and '/' border the digits
        {"1/2.3.4.5", std::nullopt, std::nullopt},
        {"255.255.255.2550", std::nullopt, std::nullopt},
    };
    for (const TCase& c : cases) {
        EXPECT_EQ(ParseDottedQuad(c.Text), c.Fast) << c.Text;
        EXPECT_EQ(ParseAddress(c.Text), c.Address) << c.Text;
    }
    EXPECT_EQ(ParseAddress(std::string_view("1.2.3.4\0junk", 12)), std::nullopt) << "an embedded NUL";
}

TEST(DottedQuad, RandomTextsAgreeWithInetAton) {
    std::mt19937 random(1234);
    static constexpr char Alphabet[] = "0123456789....x ";
    int accepted = 0;
    for (int i = 0; i < 300000; ++i) {
        std::string text;
        if (i % 2 == 0) {
            // A quad of random numbers, some with leading zeros or above 255.
            for (int part = 0; part < 4; ++part) {
                const unsigned n = random() % 10 == 0 ? random() % 1000 : random() % 256;
                text += (part ? "." : "") + std::string(random() % 12 == 0 ? "0" : "") + std::to_string(n);
            }
        } else {
            const size_t length = 1 + random() % 18;
            for (size_t k = 0; k < length; ++k)
                text += Alphabet[random() % (sizeof Alphabet - 1)];
        }
        // Accepted exactly when the system reads an address whose dotted form is the text itself.
        const std::optional<TIPv4> fast = ParseDottedQuad(text);
        const std::optional<TIPv4> aton = Aton(text);
        const bool canonical = aton && IPv4ToStr(*aton) == text;
        ASSERT_EQ(fast.has_value(), canonical) << text;
        if (fast) {
            ++accepted;
            ASSERT_EQ(fast, aton) << text;
        }
        ASSERT_EQ(ParseAddress(text), aton) << text;
    }
    EXPECT_GT(accepted, 50000);
}
