/*
 * Checks ParseDigestFile by feeding it whole texts of digest files together with the name of the
 * source wanted. Accepted texts must give the bare digest in lower case, whichever layout carried
 * it. Refused texts must throw EDigestFileError, and its message tells a text with no usable
 * digest from a list that lacks the source.
 */
#include "update/DigestFile.h"

#include <gtest/gtest.h>

namespace {

constexpr const char* Name = "delegated-apnic-extended-latest";
constexpr const char* Digest = "0f1e2d3c4b5a69788796a5b4c3d2e1f0";

TEST(DigestFile, ReadsEachLayoutTheRegistriesWrite) {
    // The upper-case text must come back as the lower-case Digest, so the result can be compared
    // as plain text.
    const std::string cases[] = {
        "MD5 (delegated-apnic-extended-latest) = 0f1e2d3c4b5a69788796a5b4c3d2e1f0\n",
        "MD5(delegated-apnic-extended-latest)= 0f1e2d3c4b5a69788796a5b4c3d2e1f0",
        "0f1e2d3c4b5a69788796a5b4c3d2e1f0  delegated-apnic-extended-latest\n",
        "0f1e2d3c4b5a69788796a5b4c3d2e1f0 *delegated-apnic-extended-latest\r\n",
        "0f1e2d3c4b5a69788796a5b4c3d2e1f0\n",
        "0F1E2D3C4B5A69788796A5B4C3D2E1F0",
        "\n  0f1e2d3c4b5a69788796a5b4c3d2e1f0 \r\n\n",
        // the digest of the dated file that "latest" stands for
        "MD5 (delegated-apnic-extended-20261214) = 0f1e2d3c4b5a69788796a5b4c3d2e1f0\n",
    };
    for (const std::string& text : cases)
        EXPECT_EQ(ParseDigestFile(text, Name), Digest) << text;
}

TEST(DigestFile, PicksTheSourceFromAListOfSeveral) {
    // The wanted source stands second, so a parser that took the first digest it met would return
    // the zeros and fail here.
    const std::string text = "00000000000000000000000000000000  delegated-arin-extended-latest\n"
                             "0f1e2d3c4b5a69788796a5b4c3d2e1f0  delegated-apnic-extended-latest\n";
    EXPECT_EQ(ParseDigestFile(text, Name), Digest);
    try {
        ParseDigestFile(text, "delegated-lacnic-extended-latest");
        FAIL() << "a list without the source gave a digest";
    } catch (const EDigestFileError& e) {
        EXPECT_EQ(e.Message(), "it lists no digest for delegated-lacnic-extended-latest");
    }
}

TEST(DigestFile, RefusesTextWithoutADigest) {
    // A bare digest alone is accepted above, but the last text here shows that one followed by
    // another line is not.
    const std::string cases[] = {
        "",
        "\r\n\n",
        "<html><body>Not Found</body></html>\n",
        "0f1e2d3c4b5a69788796a5b4c3d2e1f  delegated-apnic-extended-latest\n",   // 31 digits
        "0f1e2d3c4b5a69788796a5b4c3d2e1f00 delegated-apnic-extended-latest\n", // 33 digits
        "0f1e2d3c4b5a69788796a5b4c3d2e1fg\n",
        "MD5 (delegated-apnic-extended-latest) =\n",
        "SHA1 (delegated-apnic-extended-latest) = 0f1e2d3c4b5a69788796a5b4c3d2e1f0\n",
        "0f1e2d3c4b5a69788796a5b4c3d2e1f0\nsome trailing junk\n",
    };
    for (const std::string& text : cases) {
        try {
            ParseDigestFile(text, Name);
            // ADD_FAILURE lets the loop go on to the remaining texts, where FAIL would leave the
            // test.
            ADD_FAILURE() << "accepted: " << text;
        } catch (const EDigestFileError& e) {
            EXPECT_EQ(e.Message(), "no MD5 digest in it") << text;
        }
    }
}

} // namespace
