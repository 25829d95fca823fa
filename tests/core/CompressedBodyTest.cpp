// A compressed body is read to the end of its compressed data: a damaged, cut or checksum-failing
// stream, and any bytes after it, make the file not valid, while a bzip2 body written as several
// streams back to back loads whole.

#include "core/DatabaseFixture.h"
#include "support/LoadOutcome.h"

#include "model/IPv4Database.h"
#include "base/Exception.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

using namespace fixture;

namespace {

struct TOutcome {
    std::optional<std::string> Failure; // the message, the file's path replaced by "PATH"
    std::vector<TIPv4Block> Blocks;
};

TOutcome Load(const std::string& contents) {
    static TMemoryFile file;
    const std::string& path = file.Hold(contents);
    TIPv4Database database;
    TOutcome outcome;
    try {
        database.LoadFromFile(path);
    } catch (const Exception& e) {
        outcome.Failure = testsupport::WithoutPath(e.Message(), path);
    }
    outcome.Blocks = std::vector<TIPv4Block>(database.Blocks().begin(), database.Blocks().end());
    return outcome;
}

bool SameBlocks(const std::vector<TIPv4Block>& a, const std::vector<TIPv4Block>& b) {
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (a[i].StartIP != b[i].StartIP || a[i].Count != b[i].Count || a[i].Date != b[i].Date ||
            a[i].Code != b[i].Code || a[i].NIC != b[i].NIC)
            return false;
    return true;
}

const char* const TextBody = "2|arin|20030301|3|19830101|20030228|-0500\n"
                             "arin|US|ipv4|3.0.0.0|256|19880223|assigned\n"
                             "ripencc|DE|ipv4|2.0.0.0|1024|20030301|allocated\n"
                             "apnic|JP|ipv4|150.0.0.0|65536|1997-04-01|allocated\n";

std::string BinaryBody() {
    return TBinaryBody()
        .Count(0)
        .Count(0)
        .Count(3)
        .Block(0x03000000, 256, 19880223, "US", 2)
        .Block(0x02000000, 1024, 20030301, "DE", 3)
        .Block(0x96000000, 65536, 19970401, "JP", 4)
        .Bytes();
}

std::string Body(const char* tag) {
    return std::string(tag) == "IPDB" ? TextBody : BinaryBody();
}

} // namespace

TEST(CompressedBody, ABadChecksumAfterAnEmptyBinaryBodyIsNotValid) {
    // Three zero counts: the reader needs nothing after them, so only the end of the stream can tell.
    const std::string body = TBinaryBody().Count(0).Count(0).Count(0).Bytes();
    std::string zlib = Compress(body, '1');
    zlib.back() ^= 0x01; // the last byte of the Adler-32 trailer
    EXPECT_EQ(Load(Header("IPBB", '1') + zlib).Failure.value_or("loaded"), NotValid("PATH"));
    std::string bzip2 = Compress(body, '2');
    bzip2[bzip2.size() - 3] ^= 0x01; // inside the stream's combined CRC
    EXPECT_EQ(Load(Header("IPBB", '2') + bzip2).Failure.value_or("loaded"), NotValid("PATH"));
}

// Every single-bit flip of a small compressed file: refused as not valid, or (a flip that decoding
// never looks at, such as the padding after the last block) the same segments as the intact file.
TEST(CompressedBody, EverySingleBitFlipIsRefusedOrLoadsTheSameSegments) {
    for (const char* tag : {"IPBB", "IPDB"})
        for (char method : {'1', '2'}) {
            const std::string payload = Compress(Body(tag), method);
            const TOutcome intact = Load(Header(tag, method) + payload);
            ASSERT_FALSE(intact.Failure) << *intact.Failure;
            ASSERT_EQ(intact.Blocks.size(), 3u);
            int refused = 0;
            for (size_t bit = 0; bit < payload.size() * 8; ++bit) {
                std::string flipped = payload;
                flipped[bit / 8] ^= static_cast<char>(1 << (bit % 8));
                const TOutcome outcome = Load(Header(tag, method) + flipped);
                if (outcome.Failure) {
                    ASSERT_EQ(*outcome.Failure, NotValid("PATH")) << tag << " method " << method << " bit " << bit;
                    ++refused;
                } else {
                    ASSERT_TRUE(SameBlocks(outcome.Blocks, intact.Blocks))
                        << tag << " method " << method << " bit " << bit << " loaded other segments";
                }
            }
            EXPECT_GT(refused, static_cast<int>(payload.size() * 8 * 9 / 10)) << tag << " method " << method;
        }
}

TEST(CompressedBody, ABzip2BodyOfSeveralStreamsLoadsWhole) {
    for (const char* tag : {"IPBB", "IPDB"}) {
        const std::string body = Body(tag);
        const TOutcome single = Load(Header(tag, '2') + Compress(body, '2'));
        ASSERT_FALSE(single.Failure) << *single.Failure;
        // Split anywhere: inside a count, inside a record or a line, and into an empty stream.
        for (size_t first = 0; first <= body.size(); first += 5)
            for (size_t second : {first, first + 1, first + 17}) {
                if (second > body.size())
                    continue;
                const std::string payload = Compress(body.substr(0, first), '2') +
                                            Compress(body.substr(first, second - first), '2') +
                                            Compress(body.substr(second), '2');
                const TOutcome outcome = Load(Header(tag, '2') + payload);
                ASSERT_FALSE(outcome.Failure)
                    << tag << " split at " << first << ", " << second << ": " << *outcome.Failure;
                ASSERT_TRUE(SameBlocks(outcome.Blocks, single.Blocks))
                    << tag << " split at " << first << ", " << second;
            }
    }
}

TEST(CompressedBody, AnythingAfterACompressedBodyIsRefused) {
    for (const char* tag : {"IPBB", "IPDB"}) {
        const std::string body = Body(tag);
        const std::string zlib = Compress(body, '1'), bzip2 = Compress(body, '2');
        const struct {
            char Method;
            std::string Payload;
        } cases[] = {
            {'1', zlib + '\n'},
            {'1', zlib + std::string(1, '\0')},
            {'1', zlib + zlib}, // zlib has no concatenated form
            {'1', zlib + bzip2},
            {'2', bzip2 + '\n'},
            {'2', bzip2 + std::string(1, '\0')},
            {'2', bzip2 + "BZ"},
            {'2', bzip2 + "BZh"},
            {'2', bzip2 + zlib},
        };
        for (const auto& c : cases)
            EXPECT_EQ(Load(Header(tag, c.Method) + c.Payload).Failure.value_or("loaded"), NotValid("PATH"))
                << tag << " method " << c.Method << ", " << c.Payload.size() << " bytes";
    }
}

TEST(CompressedBody, APlainBinaryBodyStillIgnoresWhatFollowsItsThirdSection) {
    const TOutcome outcome = Load(Header("IPBB", '0') + BinaryBody() + "any bytes at all\n");
    ASSERT_FALSE(outcome.Failure) << *outcome.Failure;
    EXPECT_EQ(outcome.Blocks.size(), 3u);
    // Inside a compressed body the same bytes are part of the body and are ignored as well.
    const TOutcome compressed =
        Load(Header("IPBB", '2') + Compress(BinaryBody() + "any bytes at all\n", '2'));
    ASSERT_FALSE(compressed.Failure) << *compressed.Failure;
    EXPECT_TRUE(SameBlocks(compressed.Blocks, outcome.Blocks));
}
