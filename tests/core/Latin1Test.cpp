#include "base/Latin1.h"

#include <gtest/gtest.h>

#include <string>

TEST(Latin1, EveryByteRoundTripsThroughUtf8) {
    std::string all;
    for (int byte = 1; byte < 256; ++byte)
        all += static_cast<char>(byte);
    const std::string utf8 = Latin1ToUtf8(all);
    EXPECT_EQ(utf8.size(), 127u + 2u * 128u);
    EXPECT_EQ(Utf8ToLatin1(utf8), all);
    EXPECT_EQ(Latin1ToUtf8("R\xE9union"), "R\xC3\xA9union");
    EXPECT_EQ(Latin1ToUtf8(std::string("a\0b", 3)), std::string("a\0b", 3));
}

TEST(Latin1, Utf8OutsideLatin1OrMalformedBecomesQuestionMarks) {
    struct Case {
        const char* Utf8;
        const char* Latin1;
    };
    const Case cases[] = {
        {"", ""},
        {"S\xC3\xA3o Tom\xC3\xA9", "S\xE3o Tom\xE9"},
        {"\xC3\xBF", "\xFF"},                  // last character of ISO 8859-1
        {"\xC4\x80", "?"},                     // first character past it
        {"5 \xE2\x82\xAC", "5 ?"},              // euro sign, three bytes
        {"\xF0\x9F\x8C\x8D!", "?!"},            // four bytes
        {"\xC3", "?"},                          // cut at the end
        {"\xC3" "A", "?A"},                     // cut by an ASCII byte
        {"\x80\xBF", "??"},                     // stray continuation bytes
        {"\xC0\xAF", "??"},                     // overlong '/'
        {"\xE0\x80\xAF", "???"},                // overlong, three bytes
        {"\xED\xA0\x80", "???"},                // surrogate
        {"\xF4\x90\x80\x80", "????"},           // past U+10FFFF
        {"\xFF" "x", "?x"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Utf8ToLatin1(c.Utf8), c.Latin1) << "input: " << c.Utf8;
}

TEST(Latin1, UpperCaseCoversTheAccentedLetters) {
    struct Case {
        const char* Text;
        const char* Upper;
    };
    const Case cases[] = {
        {"", ""},
        {"r\xE9union", "R\xC9UNION"},
        {"R\xC9UNION", "R\xC9UNION"},
        {"\xE0\xF6\xF8\xFE", "\xC0\xD6\xD8\xDE"}, // first, last before and first after the division sign, last
        {"\xF7\xD7", "\xF7\xD7"},                   // division and multiplication signs are no letters
        {"\xDF\xFF", "\xDF\xFF"},                   // sharp s and y with diaeresis have no capital here
        {"a-z{}@[`", "A-Z{}@[`"},
        {"\xB5\xAA\xBA", "\xB5\xAA\xBA"},             // micro sign and ordinal indicators stay
    };
    for (const Case& c : cases)
        EXPECT_EQ(UpperLatin1(c.Text), c.Upper) << "input: " << c.Text;
}
