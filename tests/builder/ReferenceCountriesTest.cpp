/*
 * Checks the country records that the builder refers to: the extra table on its own, the lookup by
 * code, and the full list. ExpectComplete holds the rules that any such record must meet, and the
 * tests apply it to the rows, to single lookups and to the list. The last test compares the lookup
 * with a shared data file and is skipped when that file cannot be opened.
 */
#include "builder/ReferenceCountries.h"
#include "core/RegionTexts.h"
#include "support/SharedData.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <sstream>
#include <string>

namespace {

void ExpectComplete(const TCountryRec& record) {
    // Adds the country code to each failure reported below, since the checks themselves do not
    // name the record.
    SCOPED_TRACE(record.Code);
    EXPECT_GT(std::strlen(record.Name), 0u);
    EXPECT_TRUE(RegionTexts().count(record.Region)) << record.Region;
    EXPECT_GE(record.Population, 0);
    EXPECT_EQ(std::strlen(record.CurrencyCode), 3u);
    // Holds in both directions: a record without a currency name has three spaces as its code,
    // which still satisfies the length of 3, and a named currency has a real code.
    EXPECT_EQ(*record.Currency == '\0', std::strcmp(record.CurrencyCode, "   ") == 0);
}

} // namespace

TEST(ReferenceCountries, ExtraRowsAreSortedUniqueAndComplete) {
    for (std::size_t i = 0; i < ExtraCountryTableSize; ++i) {
        const TCountryRec& row = ExtraCountryTable[i];
        ASSERT_EQ(std::strlen(row.Code), 2u) << "row " << i;
        EXPECT_STREQ(row.Domain, row.Code);
        if (i > 0) {
            // Strictly less, so a repeated code fails as well as one out of order.
            EXPECT_LT(std::strcmp(ExtraCountryTable[i - 1].Code, row.Code), 0) << row.Code;
        }
        ExpectComplete(row);
    }
}

TEST(ReferenceCountries, CoversCodesTheBuiltInTableLacksOrHoldsDifferently) {
    for (const char* code : {"RS", "ME", "SS", "CW", "SX", "BQ", "BL", "MF", "AX", "PS", "GG", "IM", "JE",
                             "TL", "CS", "GB", "AN", "YU", "AP", "EU", "US", "DE"}) {
        const TCountryRec* record = FindReferenceCountry(code);
        // Fatal, because the record is dereferenced next.
        ASSERT_NE(record, nullptr) << code;
        EXPECT_STREQ(record->Code, code);
        ExpectComplete(*record);
    }
    EXPECT_STREQ(FindReferenceCountry("TL")->Capital, "Dili");
    EXPECT_STREQ(FindReferenceCountry("GG")->Name, "Guernsey");
    EXPECT_STREQ(FindReferenceCountry("RS")->Name, "Serbia");
    EXPECT_STREQ(FindReferenceCountry("CW")->CurrencyCode, "ANG");
}

TEST(ReferenceCountries, UsesTheBuiltInRowWhereItCarriesRealValues) {
    const TCountryRec* gb = FindReferenceCountry("GB");
    ASSERT_NE(gb, nullptr);
    // The pointer must lie inside CountryTable, which shows that the built-in row itself is
    // returned and not a copy or an extra row.
    EXPECT_TRUE(gb >= CountryTable && gb < CountryTable + CountryTableSize);
    EXPECT_STREQ(gb->Domain, "UK");
    // The same pointer for any mix of case shows that the lookup ignores case.
    EXPECT_EQ(FindReferenceCountry("gb"), gb);
    EXPECT_EQ(FindReferenceCountry("Gb"), gb);
}

TEST(ReferenceCountries, RejectsWhatIsNoIsoCode) {
    // "UK" is refused although the GB record has it as its domain: the lookup goes by code alone.
    for (const char* text : {"", "G", "GBR", "UK", "TP", "FX", "--", "ZZ", "G1"})
        EXPECT_EQ(FindReferenceCountry(text), nullptr) << text;
}

TEST(ReferenceCountries, ListsEveryCodeOnceInOrder) {
    const auto records = ReferenceCountries();
    ASSERT_FALSE(records.empty());
    for (std::size_t i = 0; i < records.size(); ++i) {
        // Compares pointers, so the list and the lookup must agree on the very same record for a
        // code.
        EXPECT_EQ(FindReferenceCountry(records[i]->Code), records[i]) << records[i]->Code;
        if (i > 0) {
            EXPECT_LT(std::strcmp(records[i - 1]->Code, records[i]->Code), 0) << records[i]->Code;
        }
        ExpectComplete(*records[i]);
    }
}

// Every code of the public reference list has a record with the same alpha-3 code.
TEST(ReferenceCountries, CoversEveryCodeOfTheReferenceList) {
    std::ifstream file(ORNAVO_SHARED_DATA "/country-info.tsv");
    if (!file)
        ORNAVO_SKIP_WITHOUT_SHARED_DATA("no " ORNAVO_SHARED_DATA "/country-info.tsv");
    int codes = 0;
    for (std::string line; std::getline(file, line);) {
        // Skips blank lines, remarks and the heading row, whose first column is "iso".
        if (line.empty() || line[0] == '#' || line.rfind("iso\t", 0) == 0)
            continue;
        std::istringstream fields(line);
        std::string iso, iso3;
        std::getline(fields, iso, '\t');
        std::getline(fields, iso3, '\t');
        const TCountryRec* record = FindReferenceCountry(iso);
        ASSERT_NE(record, nullptr) << iso;
        EXPECT_EQ(record->Iso3, iso3) << iso;
        ++codes;
    }
    // Without this count, an empty or cut-off file would pass with little or nothing compared.
    EXPECT_GT(codes, 240);
}
