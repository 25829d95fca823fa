// CRC-32C, the integrity section's digest: the published check values, continuation, and the table
// agreeing with the processor's instruction at every length and alignment.

#include "base/Crc32c.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

TEST(Crc32c, GivesThePublishedCheckValues) {
    const std::string ascending = [] {
        std::string bytes;
        for (int i = 0; i < 32; ++i)
            bytes += static_cast<char>(i);
        return bytes;
    }();
    const struct {
        std::string Bytes;
        uint32_t Crc;
    } cases[] = {
        {"", 0x00000000u},
        {"123456789", 0xE3069283u},
        {std::string(32, '\0'), 0x8A9136AAu},        // RFC 3720, B.4
        {std::string(32, '\xFF'), 0x62A8AB43u},
        {ascending, 0x46DD794Eu},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Crc32c(c.Bytes.data(), c.Bytes.size()), c.Crc) << c.Bytes.size() << " bytes";
        EXPECT_EQ(Crc32cByTable(c.Bytes.data(), c.Bytes.size()), c.Crc) << c.Bytes.size() << " bytes";
    }
}

TEST(Crc32c, ContinuesFromTheDigestOfTheBytesBefore) {
    const std::string text = "123456789";
    for (size_t cut = 0; cut <= text.size(); ++cut) {
        EXPECT_EQ(Crc32c(text.data() + cut, text.size() - cut, Crc32c(text.data(), cut)), 0xE3069283u) << cut;
        EXPECT_EQ(Crc32cByTable(text.data() + cut, text.size() - cut, Crc32cByTable(text.data(), cut)), 0xE3069283u);
    }
}

TEST(Crc32c, TheTableAndTheInstructionAgree) {
    std::mt19937 random(20240611);
    std::vector<unsigned char> bytes(4096 + 16);
    for (unsigned char& byte : bytes)
        byte = static_cast<unsigned char>(random());
    for (size_t offset = 0; offset < 16; ++offset)
        for (size_t length : {0, 1, 7, 8, 9, 15, 16, 17, 63, 64, 65, 1000, 4096})
            EXPECT_EQ(Crc32c(bytes.data() + offset, length, 0x12345678u),
                      Crc32cByTable(bytes.data() + offset, length, 0x12345678u))
                << offset << " + " << length;
}

// Large inputs are digested in three stretches side by side and joined: every length around the
// stretches' edges, and a start register that is not zero, give the table's value.
TEST(Crc32c, TheTableAndTheInstructionAgreeOverLargeInputs) {
    std::mt19937 random(20240612);
    std::vector<unsigned char> bytes(5 * 12288 + 64);
    for (unsigned char& byte : bytes)
        byte = static_cast<unsigned char>(random());
    for (size_t length : {12287, 12288, 12289, 12295, 12296, 24575, 24576, 24583, 5 * 12288 + 61})
        for (size_t offset : {0, 3})
            for (uint32_t crc : {0u, 0x12345678u})
                EXPECT_EQ(Crc32c(bytes.data() + offset, length, crc), Crc32cByTable(bytes.data() + offset, length, crc))
                    << offset << " + " << length << " from " << crc;
    // Joining digests: the whole equals its two halves continued, at a cut inside a stretch.
    const uint32_t whole = Crc32c(bytes.data(), 40000);
    EXPECT_EQ(Crc32c(bytes.data() + 13001, 40000 - 13001, Crc32c(bytes.data(), 13001)), whole);
    EXPECT_EQ(whole, Crc32cByTable(bytes.data(), 40000));
}
