// What an input of ornavo-cli locate is taken for, and the output buffer's number writing.

#include "address/AddressInput.h"
#include "rows/OutputBuffer.h"
#include "address/AddressText.h"

#include <gtest/gtest.h>

#include <sstream>

TEST(AddressInput, ClassifiesTexts) {
    struct TCase {
        std::string Text;
        TInputKind Kind;
        TIPv4 Address;
    };
    const std::vector<TCase> cases = {
        {"8.8.8.8", TInputKind::Address, 0x08080808u},
        {"10.1", TInputKind::Address, 0x0A000001u},
        {"0x0A.0.0.1", TInputKind::Address, 0x0A000001u},
        {"010.0.0.1", TInputKind::Address, 0x08000001u},
        {"1.2.3.4 junk", TInputKind::Malformed, 0}, // inet_aton alone would take 1.2.3.4
        {"1.2.3.4\tx", TInputKind::Malformed, 0},
        {"1.2.3.400", TInputKind::Malformed, 0},
        {"999", TInputKind::Address, 999u},         // one number is the whole address
        {"4294967296", TInputKind::Malformed, 0},
        {"", TInputKind::Malformed, 0},
        {"example.org", TInputKind::HostName, 0},
        {"example.org.", TInputKind::HostName, 0},
        {"localhost", TInputKind::HostName, 0},
        {"_dmarc.xn--bcher-kva.example", TInputKind::HostName, 0},
        {"a-b.c0", TInputKind::HostName, 0},
        {"foo..bar", TInputKind::Malformed, 0},
        {"-foo.org", TInputKind::Malformed, 0},
        {"foo-.org", TInputKind::Malformed, 0},
        {"foo bar", TInputKind::Malformed, 0},
        {"foo/bar", TInputKind::Malformed, 0},
        {"http://example.org", TInputKind::Malformed, 0},
        {std::string(64, 'a') + ".org", TInputKind::Malformed, 0},
        {std::string(63, 'a') + ".org", TInputKind::HostName, 0},
        {std::string("a\0b", 3), TInputKind::Malformed, 0},
        {"\xc3\xa9t\xc3\xa9.fr", TInputKind::Malformed, 0}, // a name not in its ASCII form
    };
    for (const TCase& c : cases) {
        const TInputText text = ClassifyInput(c.Text);
        EXPECT_EQ(text.Kind, c.Kind) << c.Text;
        // For the other kinds the 0 in the table is only a filler and is not compared.
        if (c.Kind == TInputKind::Address) {
            EXPECT_EQ(text.Address, c.Address) << c.Text;
        }
    }
    // 63 times "a." and 7 letters make 126 + 7 = 133 characters in 64 labels, so many short labels
    // are no obstacle.
    std::string longest;
    for (int i = 0; i < 63; ++i)
        longest += "a.";
    longest += "abcdefg"; // 133 characters: fine
    EXPECT_TRUE(IsPlausibleHostName(longest));
    EXPECT_FALSE(IsPlausibleHostName(std::string(120, 'a') + "." + std::string(60, 'b') + "." + std::string(80, 'c')))
        << "longer than 253 characters";
}

// The one classifier in its two readings over the same inputs: the command line's strict one, and the
// window's lenient one, which reads its edit as the system does and leaves any other text to the
// resolver.
TEST(AddressInput, WindowReadsLenientlyWhereTheCommandLineIsStrict) {
    struct TRead {
        TInputKind Kind;
        bool IsIPv6;
        const char* Address; // the address's text, for TInputKind::Address
    };
    struct TCase {
        std::string Text;
        TRead Strict, Lenient;
    };
    constexpr TInputKind A = TInputKind::Address, H = TInputKind::HostName, M = TInputKind::Malformed;
    const std::vector<TCase> cases = {
        {"1.2.3.4", {A, false, "1.2.3.4"}, {A, false, "1.2.3.4"}},
        {"1.2.3.4 junk", {M, false, ""}, {A, false, "1.2.3.4"}},
        {"1.2.3.4\tjunk", {M, false, ""}, {A, false, "1.2.3.4"}},
        {"1.2.3.4 ::1", {M, false, ""}, {A, false, "1.2.3.4"}}, // the IPv4 reading comes first
        {"10.1", {A, false, "10.0.0.1"}, {A, false, "10.0.0.1"}},
        {"0x0A.0.0.1", {A, false, "10.0.0.1"}, {A, false, "10.0.0.1"}},
        {"::ffff:8.8.8.8", {A, false, "8.8.8.8"}, {A, false, "8.8.8.8"}},
        {"2001:db8::1", {A, true, "2001:db8::1"}, {A, true, "2001:db8::1"}},
        {"2001:DB8::1", {A, true, "2001:db8::1"}, {A, true, "2001:db8::1"}},
        {"example.org", {H, false, ""}, {H, false, ""}},
        {"localhost", {H, false, ""}, {H, false, ""}},
        {"foo..bar", {M, false, ""}, {H, false, ""}},      // the resolver tells the window what is wrong
        {"1.2.3.400", {M, false, ""}, {H, false, ""}},
        {"1.2.3.4:80", {M, false, ""}, {H, false, ""}},
        {"2001:db8::1%eth0", {M, false, ""}, {H, false, ""}},
        {"http://example.org", {M, false, ""}, {H, false, ""}},
        {"", {M, false, ""}, {M, false, ""}},
    };
    // A failed ASSERT leaves only this lambda, so the other reading and the remaining texts are
    // still checked.
    const auto check = [](const std::string& text, TInputReading reading, const TRead& expected) {
        const TInputText input = ClassifyInput(text, reading);
        ASSERT_EQ(input.Kind, expected.Kind);
        if (expected.Kind != TInputKind::Address)
            return;
        ASSERT_EQ(input.IsIPv6, expected.IsIPv6);
        // IsIPv6 tells which of the two address members holds the result, so only that one is
        // turned into text.
        EXPECT_EQ(input.IsIPv6 ? IPv6ToStr(input.Address6) : IPv4ToStr(input.Address), expected.Address);
    };
    for (const TCase& c : cases) {
        // Adds the input to any failure reported in this round; the inner blocks end each
        // reading's trace before the next begins.
        SCOPED_TRACE(c.Text);
        {
            SCOPED_TRACE("strict");
            check(c.Text, TInputReading::Strict, c.Strict);
        }
        {
            SCOPED_TRACE("lenient");
            check(c.Text, TInputReading::Lenient, c.Lenient);
        }
    }
    EXPECT_EQ(ClassifyInput("8.8.8.8").Kind, ClassifyInput("8.8.8.8", TInputReading::Strict).Kind)
        << "the strict reading is the default";
    // This text is read differently by the two readings, so it shows which one applies when none
    // is given.
    EXPECT_EQ(ClassifyInput("1.2.3.4 junk").Kind, TInputKind::Malformed) << "the strict reading is the default";
}

TEST(OutputBuffer, WritesAddressesAndNumbersAndLongTexts) {
    std::ostringstream out;
    {
        // With false, the end of a line does not send anything out, which the check on the still
        // empty stream relies on.
        TOutputBuffer buffer(out, false);
        // Together these have octets of one, two and three digits, and both ends of the range:
        // 0x640A6309 is 100.10.99.9.
        for (const TIPv4 a : {0u, 0xFFFFFFFFu, 0x0A00FF01u, 0x640A6309u}) {
            buffer.AppendAddress(a);
            buffer.Put(' ');
        }
        buffer.AppendNumber(0);
        buffer.Put(' ');
        // The largest 64-bit number, 2^64 - 1, with 20 digits.
        buffer.AppendNumber(18446744073709551615ull);
        buffer.EndLine();
        EXPECT_EQ(out.str(), "") << "nothing goes out before the buffer fills or is flushed";
        // Longer than the whole buffer, and the odd 17 keeps it from being a multiple of the
        // capacity.
        buffer.Append(std::string(3 * TOutputBuffer::Capacity + 17, 'x'));
        for (int i = 0; i < 10000; ++i)
            buffer.AppendAddress(0xC0A80000u + static_cast<TIPv4>(i));
        // Sends out the rest, so that the stream is complete when it is compared below.
        buffer.Flush();
    }
    std::string expected = "0.0.0.0 255.255.255.255 10.0.255.1 100.10.99.9 0 18446744073709551615\n" +
                           std::string(3 * TOutputBuffer::Capacity + 17, 'x');
    for (int i = 0; i < 10000; ++i)
        expected += IPv4ToStr(0xC0A80000u + static_cast<TIPv4>(i));
    EXPECT_TRUE(out.str() == expected);

    std::ostringstream terminal;
    TOutputBuffer lines(terminal, true);
    lines.Append("row");
    lines.EndLine();
    // Read without a Flush and while the buffer still exists, so it was the end of the line that
    // sent the row out.
    EXPECT_EQ(terminal.str(), "row\n") << "a line-buffered output writes each row at once";
}
