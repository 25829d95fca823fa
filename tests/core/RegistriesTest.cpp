/*
 * Checks the registry table in both directions and the ASCII text helpers. The first test goes
 * from each code to its names and Whois host, and from the delegation name back to the code. The
 * second feeds that way back names it must turn down, where 0 means not found. The third tries
 * case folding and decimal writing on their own.
 */
#include "base/DecimalText.h"
#include "base/Latin1.h"
#include "model/Registries.h"

#include <gtest/gtest.h>

#include <string>

TEST(Registries, CodesNamesAndDelegationNamesMatchRowByRow) {
    struct TCase {
        TNicCode Code;
        const char* Name;
        const char* StatsName;
        const char* WhoisHost; // nullptr: no page
    };
    const TCase cases[] = {
        {1, "IANA", "iana", "whois.arin.net"},   {2, "ARIN", "arin", "whois.arin.net"},
        {3, "RIPE", "ripencc", "www.ripe.net"},  {4, "APNIC", "apnic", "wq.apnic.net"},
        {5, "LACNIC", "lacnic", "lacnic.net"},   {6, "AFRINIC", "afrinic", "rdap.afrinic.net"},
    };
    // Without this check, a registry added to the table but not to the rows here would go
    // untested.
    ASSERT_EQ(Registries().size(), std::size(cases));
    for (const TCase& c : cases) {
        const TRegistry* registry = FindRegistry(c.Code);
        ASSERT_NE(registry, nullptr) << c.Code;
        EXPECT_EQ(registry->Code, c.Code);
        EXPECT_STREQ(RegistryName(c.Code), c.Name);
        EXPECT_STREQ(RegistryStatsName(c.Code), c.StatsName);
        EXPECT_EQ(RegistryFromStatsName(UpperAscii(c.StatsName)), c.Code);
        if (c.WhoisHost)
            EXPECT_STREQ(registry->Whois->Host, c.WhoisHost) << c.Code;
        else
            EXPECT_EQ(registry->Whois, nullptr) << c.Code;
    }
    EXPECT_EQ(FindRegistry(0), nullptr);
    EXPECT_EQ(FindRegistry(7), nullptr);
    EXPECT_STREQ(RegistryName(7), "");
}

TEST(Registries, DelegationNamesAreLookedUpWholeAndWithinTheGivenCodes) {
    EXPECT_EQ(RegistryFromStatsName("RipeNcc"), NicRipe);
    EXPECT_EQ(RegistryFromStatsName("ripe"), 0);    // the display name is no delegation name
    EXPECT_EQ(RegistryFromStatsName("ripencc "), 0);
    EXPECT_EQ(RegistryFromStatsName(""), 0);
    EXPECT_EQ(RegistryFromStatsName("afrinic"), NicAfrinic);
    // The line above finds this same name; the limit on the highest code is what hides it here.
    EXPECT_EQ(RegistryFromStatsName("afrinic", NicBuiltInHighest), 0);
}

TEST(TextHelpers, CaseChangesOnlyAsciiLettersAndNumbersAreWrittenWhole) {
    // The characters { and ` stand right after z and right before a, so a range off by one would
    // change them.
    EXPECT_EQ(UpperAscii(std::string_view("r\xE9union-az{`")), "R\xE9UNION-AZ{`");
    EXPECT_TRUE(EqualNoCase("Allocated", "aLLOCATED"));
    EXPECT_FALSE(EqualNoCase("\xE9", "\xC9")); // only ASCII letters fold
    EXPECT_FALSE(EqualNoCase("ipv4", "ipv"));
    for (const uint64_t value : {uint64_t{0}, uint64_t{7}, uint64_t{20260625}, UINT64_MAX}) {
        // UINT64_MAX has exactly 20 digits, so there is no room for a terminator; the string takes
        // its length from the value WriteDecimal returns.
        char text[20];
        EXPECT_EQ(std::string(text, WriteDecimal(text, value)), std::to_string(value));
    }
}
