/*
 * Checks the MD5 code against known digests, through the one-call Md5Hex, the incremental TMd5 and
 * Md5HexOfFile. The incremental tests compare TMd5 with the same digests that the one-call form
 * must give, so both ways of feeding a message have to agree.
 */
#include "streams/Md5.h"
#include "support/TempFiles.h"
#include "base/Exception.h"

#include <gtest/gtest.h>

namespace {

// The test suite of RFC 1321, appendix A.5.
TEST(Md5, GivesTheDigestsOfTheReferenceSuite) {
    const std::pair<std::string, std::string> cases[] = {
        {"", "d41d8cd98f00b204e9800998ecf8427e"},
        {"a", "0cc175b9c0f1b6a831c399e269772661"},
        {"abc", "900150983cd24fb0d6963f7d28e17f72"},
        {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
        {"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
        {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789", "d174ab98d277d9f5a5611c2c9f419d9f"},
        {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
         "57edf4a22be3c955ac49da2e2107b67a"},
    };
    for (const auto& [message, digest] : cases)
        EXPECT_EQ(Md5Hex(message), digest) << '"' << message << '"';
}

// Lengths around the 56- and 64-byte edges of the padding, fed in pieces of every size, give the same
// digest as in one piece; the one-piece digests of these lengths come from md5sum.
TEST(Md5, DigestDoesNotDependOnHowTheMessageIsCut) {
    // 55 bytes are the most that fit one block with their padding: 55 + 1 marker byte + 8 length
    // bytes = 64. At 56 the padding needs a second block.
    const std::pair<size_t, std::string> lengths[] = {
        {55, "ef1772b6dff9a122358552954ad0df65"},  {56, "3b0c8ac703f828b04c6c197006d17218"},
        {63, "b06521f39153d618550606be297466d5"},  {64, "014842d480b571495a4a0363793f7367"},
        {65, "c743a45e0d2e6a95cb859adae0248435"},  {1000, "cabe45dcc9ae5b66ba86600cca6b8ba8"},
    };
    for (const auto& [length, digest] : lengths) {
        const std::string message(length, 'a');
        ASSERT_EQ(Md5Hex(message), digest) << length;
        // Pieces up to 70 bytes cover updates smaller than a 64-byte block, exactly one block, and
        // larger than one.
        for (size_t piece = 1; piece <= 70; ++piece) {
            TMd5 md5;
            // substr shortens the last piece: 1000 bytes in pieces of 70 are 14 full ones and one
            // of 20.
            for (size_t at = 0; at < message.size(); at += piece)
                md5.Update(std::string_view(message).substr(at, piece));
            EXPECT_EQ(md5.FinishHex(), digest) << length << " bytes in pieces of " << piece;
        }
    }
}

// FinishHex has to reset the object: the second digest is that of "a" alone, not of "abca".
TEST(Md5, StartsOverAfterFinishing) {
    TMd5 md5;
    md5.Update("abc");
    EXPECT_EQ(md5.FinishHex(), "900150983cd24fb0d6963f7d28e17f72");
    md5.Update("a");
    EXPECT_EQ(md5.FinishHex(), "0cc175b9c0f1b6a831c399e269772661");
}

TEST(Md5, DigestsAFileAndNamesOneItCannotRead) {
    testsupport::TTempFolder folder;
    EXPECT_EQ(Md5HexOfFile(folder.Write("f", "message digest")), "f96b697d7cb7938d525a2f31aaf161d0");
    // The name is only formed, no file is written under it, so opening it must fail.
    EXPECT_THROW(Md5HexOfFile(folder.Path("absent")), EFOpenError);
}

} // namespace
