// The whois page table and the segment line text.
#include "SegmentLine.h"
#include "WhoisPage.h"

#include <gtest/gtest.h>

// The address is appended to the registry's own prefix. A number outside 1 to 6 gives an empty
// text; 0 and 7 test both edges of that range.
TEST(WhoisPage, EachRegistryHasItsPageAndOthersNone) {
    struct TCase {
        TNicCode Nic;
        const char* Url;
    };
    const TCase cases[] = {
        {1, "http://whois.arin.net/cgi-bin/whois.pl?queryinput=10.0.0.1"}, // IANA uses ARIN's page
        {2, "http://whois.arin.net/cgi-bin/whois.pl?queryinput=10.0.0.1"},
        {3, "http://www.ripe.net/perl/whois?searchtext=10.0.0.1"},
        {4, "http://wq.apnic.net/apnic-bin/whois.pl?searchtext=10.0.0.1"},
        {5, "http://lacnic.net/cgi-bin/lacnic/whois?qr=10.0.0.1"},
        {0, ""},
        {6, "https://rdap.afrinic.net/rdap/ip/10.0.0.1"}, // AFRINIC, as a binary database carries it
        {7, ""},
        {0xFFFF, ""},
    };
    for (const TCase& c : cases)
        EXPECT_EQ(WhoisURL(c.Nic, "10.0.0.1"), c.Url) << "registry " << c.Nic;
}

// The last address is StartIP + Count - 1: 0x0A000000 + 65535 = 0x0A00FFFF, or 10.0.255.255. A
// block of one address shows it twice.
TEST(SegmentLine, FirstAndLastAddress) {
    TIPv4Block block;
    block.StartIP = 0x0A000000; // 10.0.0.0
    block.Count = 65536;
    EXPECT_EQ(SegmentLine(block), "10.0.0.0 - 10.0.255.255");
    block.StartIP = 0xC0000201; // 192.0.2.1
    block.Count = 1;
    EXPECT_EQ(SegmentLine(block), "192.0.2.1 - 192.0.2.1");
}

// The sum is kept to 32 bits: 0xFFFFFF00 + 511 = 0x1000000FF, which leaves 0x000000FF, or
// 0.0.0.255.
TEST(SegmentLine, LastAddressWrapsPastTheTop) {
    TIPv4Block block;
    block.StartIP = 0xFFFFFF00; // 255.255.255.0
    block.Count = 512;
    EXPECT_EQ(SegmentLine(block), "255.255.255.0 - 0.0.0.255");
}
