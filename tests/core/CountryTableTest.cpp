/*
 * Checks the built-in country table against expectations written out here: row order, the shape of
 * the fixed-length fields, placeholder values and the encoding of names. Row looks up a single row
 * and DomainsWhere gathers the domains that meet a condition, so failures are mostly told by
 * domain. The tests only read the table and depend on no order among themselves. A deliberate
 * change to a row has to be matched in the lists and counts below.
 */
#include "model/CountryTable.h"
#include "base/Latin1.h"
#include "core/RegionTexts.h"

#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

// The rows' domains in table order: alphabetical, the region entries AP and EU last.
const char* const ExpectedDomains =
    "AD AE AF AG AI AL AM AN AO AQ AR AS AT AU AW AZ BA BB BD BE BF BG BH BI BJ BM BN BO BR BS BT BV BW BY "
    "BZ CA CC CD CF CG CH CI CK CL CM CN CO CR CU CV CX CY CZ DE DJ DK DM DO DZ EC EE EG EH ER ES ET FI FJ "
    "FK FM FO FR FX GA GD GE GF GG GH GI GL GM GN GP GQ GR GS GT GU GW GY HK HM HN HR HT HU ID IE IL IM IN "
    "IO IQ IR IS IT JE JM JO JP KE KG KH KI KM KN KP KR KW KY KZ LA LB LC LI LK LR LS LT LU LV LY MA MC MD "
    "MG MH MK ML MM MN MO MP MQ MR MS MT MU MV MW MX MY MZ NA NC NE NF NG NI NL NO NP NR NU NZ OM PA PE PF "
    "PG PH PK PL PM PN PR PS PT PW PY QA RE RO RU RW SA SB SC SD SE SG SH SI SJ SK SL SM SN SO SR ST SV SY "
    "SZ TC TD TF TG TH TJ TK TM TN TO TP TR TT TV TW TZ UA UG UK UM US UY UZ VA VC VE VG VI VN VU WF WS YE "
    "YT YU ZA ZM ZW AP EU";

// Searches by Domain, not by Code: "UK" finds the United Kingdom, "GB" gives nullptr. The pointer
// leads into the table itself. Most callers dereference it unchecked, so they must pass a domain
// that exists.
const TCountryRec* Row(const std::string& domain) {
    for (const TCountryRec& row : CountryTable)
        if (domain == row.Domain)
            return &row;
    return nullptr;
}

// Takes a plain function pointer, so the lambdas passed in cannot capture anything. The set sorts
// its entries, which lets the expected sets be written in any order.
std::set<std::string> DomainsWhere(bool (*predicate)(const TCountryRec&)) {
    std::set<std::string> domains;
    for (const TCountryRec& row : CountryTable)
        if (predicate(row))
            domains.insert(row.Domain);
    return domains;
}

// The length test comes first, so code[1] is read only when two characters are there.
bool IsUpperPair(const char* code) {
    return std::strlen(code) == 2 && code[0] >= 'A' && code[0] <= 'Z' && code[1] >= 'A' && code[1] <= 'Z';
}

bool HasHighByte(const char* text) {
    // Where char is signed, 0xE9 would read as -23 and never exceed 127, hence the cast.
    for (; *text; ++text)
        if (static_cast<unsigned char>(*text) > 127)
            return true;
    return false;
}

} // namespace

TEST(CountryTable, RowsStandInDomainOrderAndDomainsAreUnique) {
    std::istringstream expected(ExpectedDomains);
    std::vector<std::string> domains;
    // Extraction splits at blanks, so each piece of the literal but the last must end in one, or
    // two domains would fuse.
    for (std::string domain; expected >> domain;)
        domains.push_back(domain);
    // Stops the test on a mismatch, because the loop below indexes domains by table row.
    ASSERT_EQ(domains.size(), CountryTableSize);
    std::set<std::string> seen;
    for (std::size_t i = 0; i < CountryTableSize; ++i) {
        EXPECT_EQ(CountryTable[i].Domain, domains[i]) << "row " << i;
        EXPECT_TRUE(seen.insert(CountryTable[i].Domain).second) << CountryTable[i].Domain;
    }
}

TEST(CountryTable, FixedFieldsHaveTheirLengthAndCodesAreUpperCaseOrNone) {
    for (const TCountryRec& row : CountryTable) {
        SCOPED_TRACE(row.Domain);
        EXPECT_TRUE(IsUpperPair(row.Domain));
        EXPECT_TRUE(IsUpperPair(row.Code) || std::strcmp(row.Code, "--") == 0);
        EXPECT_TRUE(IsUpperPair(row.Fips) || std::strcmp(row.Fips, "--") == 0);
        EXPECT_TRUE(std::strlen(row.Iso3) == 3 || std::strcmp(row.Iso3, "--") == 0);
        EXPECT_EQ(std::strlen(row.CurrencyCode), 3u);
        EXPECT_NE(row.Name, nullptr);
        EXPECT_NE(row.Capital, nullptr);
        EXPECT_NE(row.Region, nullptr);
        EXPECT_NE(row.Currency, nullptr);
        // Name is the one text that may not be empty; Capital, Region and Currency may be "".
        EXPECT_GT(std::strlen(row.Name), 0u);
        // The casts drop any fraction, so equality holds only for whole numbers: 64342 passes,
        // 64342.5 would be compared with 64342 and fail.
        EXPECT_EQ(row.Population, static_cast<double>(static_cast<long long>(row.Population)));
        EXPECT_EQ(row.IsoNumber, static_cast<float>(static_cast<int>(row.IsoNumber)));
    }
}

TEST(CountryTable, CodeDiffersFromDomainInExactlySixRows) {
    const std::set<std::string> differing =
        DomainsWhere([](const TCountryRec& row) { return std::strcmp(row.Code, row.Domain) != 0; });
    // Four rows have no code of their own and carry "--"; TP and UK carry a code that differs from
    // the domain. Comparing the whole set also catches a seventh row.
    EXPECT_EQ(differing, (std::set<std::string>{"FX", "GG", "IM", "JE", "TP", "UK"}));
    for (const char* domain : {"FX", "GG", "IM", "JE"}) {
        SCOPED_TRACE(domain);
        EXPECT_STREQ(Row(domain)->Code, "--");
        EXPECT_STREQ(Row(domain)->Iso3, "--");
        EXPECT_EQ(Row(domain)->IsoNumber, -1.0f);
    }
    EXPECT_STREQ(Row("TP")->Code, "TL");
    EXPECT_STREQ(Row("UK")->Code, "GB");
}

TEST(CountryTable, TellingRowsCarryTheirValues) {
    struct Case {
        const char* Domain;
        const char* Code;
        const char* Name;
        const char* Capital;
        const char* Region;
        const char* Currency;
        double Population;
    };
    // "--" and "" are distinct values: the capital of FX and AQ is "--", that of TP and AP is
    // empty. Likewise a population of -1 is kept apart from 0.
    const Case cases[] = {
        {"FX", "--", "France, Metropolitan", "--", "", "Euro", -1},
        {"GG", "--", "Guernsey", "Saint Peter Port", "Europe", "Pound Sterling", 64342},
        {"IM", "--", "Man, Isle of", "Douglas", "Europe", "Pound Sterling", 73489},
        {"JE", "--", "Jersey", "Saint Helier", "Europe", "Pound Sterling", 89361},
        {"TP", "TL", "East Timor", "", "", "Timor Escudo", -1},
        {"UK", "GB", "United Kingdom", "London", "Europe", "Pound Sterling", 59647790},
        {"AP", "AP", "Asia/Pacific Region", "", "", "", 0},
        {"EU", "EU", "Europe", "", "Europe", "Euro", 0},
        {"AQ", "AQ", "Antarctica", "--", "Antarctic Region", "", 0},
        {"PS", "PS", "Palestinian Territory, Occupied", "", "", "", -1},
        {"BN", "BN", "Brunei Darussalam", "Bandar Seri Begawan", "Southeast Asia", "Brunei Dollar", -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Domain);
        const TCountryRec* row = Row(c.Domain);
        ASSERT_NE(row, nullptr);
        EXPECT_STREQ(row->Code, c.Code);
        EXPECT_STREQ(row->Name, c.Name);
        EXPECT_STREQ(row->Capital, c.Capital);
        EXPECT_STREQ(row->Region, c.Region);
        EXPECT_STREQ(row->Currency, c.Currency);
        EXPECT_EQ(row->Population, c.Population);
    }
}

TEST(CountryTable, PlaceholderConventionsHoldInExactlyTheirRows) {
    using Set = std::set<std::string>;
    EXPECT_EQ(DomainsWhere([](const TCountryRec& r) { return r.Population == -1; }),
              (Set{"BN", "FX", "PS", "TP"}));
    EXPECT_EQ(DomainsWhere([](const TCountryRec& r) { return r.Population == 0; }),
              (Set{"AQ", "BV", "GS", "HK", "HM", "IO", "TF", "UM", "AP", "EU"}));
    // With this, -1 is the lowest population a row may hold.
    EXPECT_EQ(DomainsWhere([](const TCountryRec& r) { return r.Population < -1; }), Set{});
    EXPECT_EQ(DomainsWhere([](const TCountryRec& r) { return r.IsoNumber == -1.0f; }),
              (Set{"FX", "GG", "IM", "JE"}));
    EXPECT_EQ(DomainsWhere([](const TCountryRec& r) { return r.IsoNumber == 0.0f; }), (Set{"AP", "EU"}));
    EXPECT_EQ(DomainsWhere([](const TCountryRec& r) { return r.IsoNumber < -1.0f || r.IsoNumber > 999.0f; }),
              Set{});
    // A missing currency code is three spaces, not "" or "--", which keeps the field at its length
    // of 3. EU is not in the set, as its currency is the Euro.
    EXPECT_EQ(DomainsWhere([](const TCountryRec& r) { return std::strcmp(r.CurrencyCode, "   ") == 0; }),
              (Set{"AQ", "PS", "AP"}));
    // Checks these three rows only; it does not say that no other row has "--" here.
    for (const char* domain : {"FX", "PS", "UM"})
        EXPECT_STREQ(Row(domain)->Fips, "--") << domain;
}

TEST(CountryTable, RegionIsOneOfTheFifteenTextsOrEmptyInFiveRows) {
    int empty = 0;
    for (const TCountryRec& row : CountryTable) {
        if (*row.Region == '\0')
            ++empty;
        else
            EXPECT_TRUE(RegionTexts().count(row.Region)) << row.Domain << ": " << row.Region;
    }
    // FX, TP, AP and PS are pinned as empty by the value test above; the fifth row is held by this
    // count alone.
    EXPECT_EQ(empty, 5);
}

TEST(CountryTable, OnlyTheNamesOfReAndStUseBytesAbove127) {
    for (const TCountryRec& row : CountryTable) {
        SCOPED_TRACE(row.Domain);
        const bool accented = std::strcmp(row.Domain, "RE") == 0 || std::strcmp(row.Domain, "ST") == 0;
        // Equality works both ways: RE and ST must contain a high byte, and every other name must
        // not.
        EXPECT_EQ(HasHighByte(row.Name), accented);
        EXPECT_FALSE(HasHighByte(row.Capital));
        EXPECT_FALSE(HasHighByte(row.Region));
        EXPECT_FALSE(HasHighByte(row.Currency));
    }
}

TEST(CountryTable, AccentedNamesAreIso88591AndRoundTripThroughUtf8) {
    // The accented letter is one byte in the table, 0xE9, and becomes two in UTF-8, 0xC3 0xA9, so
    // the name grows from 7 bytes to 8.
    EXPECT_EQ(Latin1ToUtf8(Row("RE")->Name), "R\u00e9union");
    EXPECT_EQ(Latin1ToUtf8(Row("ST")->Name), "S\u00e3o Tom\u00e9 and Pr\u00edncipe");
    for (const char* domain : {"RE", "ST"})
        EXPECT_EQ(Utf8ToLatin1(Latin1ToUtf8(Row(domain)->Name)), Row(domain)->Name) << domain;
}
