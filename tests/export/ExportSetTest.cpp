// The set arithmetic of export: excepted prefixes cut out of merged ranges, at the edges of both
// address spaces too, and the parsing of the prefixes.

#include "export/ExportSet.h"

#include "address/AddressText.h"

#include <gtest/gtest.h>

namespace {

// Both ends belong to the range, so equal texts make a range of one address.
TAddressRange R4(const char* first, const char* last) { return {StrToIPv4(first), StrToIPv4(last)}; }
// The parse results are dereferenced unchecked, so both texts must be valid IPv6 addresses.
TIPv6Range R6(const char* first, const char* last) { return {*StrToIPv6(first), *StrToIPv6(last)}; }

} // namespace

TEST(ExportSet, SubtractCutsEachRangeAroundTheCuts) {
    struct TCase {
        std::vector<TAddressRange> Ranges, Cuts, Expected;
    };
    const std::vector<TCase> cases = {
        // a cut in the middle splits; at either end trims; over all removes
        {{R4("10.0.0.0", "10.0.3.255")}, {R4("10.0.1.0", "10.0.1.255")},
         {R4("10.0.0.0", "10.0.0.255"), R4("10.0.2.0", "10.0.3.255")}},
        {{R4("10.0.0.0", "10.0.3.255")}, {R4("9.0.0.0", "10.0.0.255")}, {R4("10.0.1.0", "10.0.3.255")}},
        {{R4("10.0.0.0", "10.0.3.255")}, {R4("10.0.3.0", "11.0.0.0")}, {R4("10.0.0.0", "10.0.2.255")}},
        {{R4("10.0.0.0", "10.0.3.255")}, {R4("0.0.0.0", "255.255.255.255")}, {}},
        // one cut across two ranges; two cuts in one range
        {{R4("10.0.0.0", "10.0.0.255"), R4("10.0.2.0", "10.0.2.255")}, {R4("10.0.0.128", "10.0.2.127")},
         {R4("10.0.0.0", "10.0.0.127"), R4("10.0.2.128", "10.0.2.255")}},
        {{R4("10.0.0.0", "10.0.0.255")}, {R4("10.0.0.1", "10.0.0.1"), R4("10.0.0.3", "10.0.0.3")},
         {R4("10.0.0.0", "10.0.0.0"), R4("10.0.0.2", "10.0.0.2"), R4("10.0.0.4", "10.0.0.255")}},
        // the edges of the space
        {{R4("0.0.0.0", "255.255.255.255")}, {R4("0.0.0.0", "0.0.0.0"), R4("255.255.255.255", "255.255.255.255")},
         {R4("0.0.0.1", "255.255.255.254")}},
        {{R4("10.0.0.0", "10.0.0.255")}, {}, {R4("10.0.0.0", "10.0.0.255")}},
    };
    for (const TCase& c : cases)
        EXPECT_EQ(SubtractRanges(c.Ranges, c.Cuts), c.Expected);
}

TEST(ExportSet, SubtractIPv6ReachesTheLastAddress) {
    // The cut takes the lowest 2^32 addresses, so the rest starts with a carry into the next
    // group, ::1:0:0. The range ends where no next address exists.
    EXPECT_EQ(SubtractIPv6Ranges({R6("::", "ffff:ffff:ffff:ffff:ffff:ffff:ffff:ffff")}, {R6("::", "::ffff:ffff")}),
              std::vector<TIPv6Range>{R6("::1:0:0", "ffff:ffff:ffff:ffff:ffff:ffff:ffff:ffff")});
    // One address is cut. The low 64 bits of 2001:db8:8000:: are zero, so the address before it
    // borrows from the high half, giving 2001:db8:7fff:ffff and all ones below.
    EXPECT_EQ(SubtractIPv6Ranges({R6("2001:db8::", "2001:db8:ffff:ffff:ffff:ffff:ffff:ffff")},
                                 {R6("2001:db8:8000::", "2001:db8:8000::")}),
              (std::vector<TIPv6Range>{R6("2001:db8::", "2001:db8:7fff:ffff:ffff:ffff:ffff:ffff"),
                                       R6("2001:db8:8000::1", "2001:db8:ffff:ffff:ffff:ffff:ffff:ffff")}));
}

TEST(ExportSet, PrefixTexts) {
    EXPECT_EQ(ParsePrefixText("10.0.0.0/8").Range4, R4("10.0.0.0", "10.255.255.255"));
    // Length 0 leaves all 32 bits free, a count by which a 32-bit value cannot be shifted in C++.
    EXPECT_EQ(ParsePrefixText("0.0.0.0/0").Range4, R4("0.0.0.0", "255.255.255.255"));
    // Without a slash the text means a single address, the same as /32 below.
    EXPECT_EQ(ParsePrefixText("192.0.2.7").Range4, R4("192.0.2.7", "192.0.2.7"));
    EXPECT_EQ(ParsePrefixText("192.0.2.7/32").Range4, R4("192.0.2.7", "192.0.2.7"));
    const TParsedPrefix six = ParsePrefixText("2001:db8::/32");
    EXPECT_TRUE(six.IPv6);
    EXPECT_EQ(six.Range6, R6("2001:db8::", "2001:db8:ffff:ffff:ffff:ffff:ffff:ffff"));
    EXPECT_EQ(ParsePrefixText("::/0").Range6, R6("::", "ffff:ffff:ffff:ffff:ffff:ffff:ffff:ffff"));
    // 2001:db8::1/32 is refused because its last bit lies beyond the first 32, rather than being
    // rounded down to 2001:db8::.
    for (const char* bad : {"10.0.0.0/", "10.0.0.0/x", "10.0.0.0/-1", "10.1/8", "10.0.0.0/8/8", "2001:db8::1/32",
                            "2001:db8::/129", "", "/8"})
        EXPECT_THROW(ParsePrefixText(bad), EExportRequest) << bad;
}
