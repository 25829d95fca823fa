// The countries offered to the user and what a typed country text resolves to.

#include "DatabaseFixture.h"
#include "address/AddressText.h"
#include "model/CountryChoices.h"
#include "model/IPv4Database.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace fixture;

namespace {

// A binary body that adds Guernsey under its own code, as files built from the registries do, and
// Serbia, which no built-in row stands in for.
std::string GuernseyBody() {
    return TBinaryBody()
        .Count(0)
        .Count(2)
        .Country("GG", "Guernsey")
        .Country("RS", "Serbia")
        .Count(2)
        .Block(StrToIPv4("46.235.128.0"), 2048, 20100101, "GG", 3)
        .Block(StrToIPv4("46.40.0.0"), 8192, 20101001, "RS", 3)
        .Bytes();
}

std::vector<const TCountryChoice*> Named(const TCountryChoices& choices, const std::string& name) {
    std::vector<const TCountryChoice*> found;
    for (const TCountryChoice& item : choices.Items())
        if (item.Name == name)
            found.push_back(&item);
    return found;
}

std::vector<std::string> DomainsOfCode(const TCountryChoices& choices, const char code[3]) {
    std::vector<std::string> domains;
    for (const TCountryChoice& item : choices.Items())
        if (CodeText(item.Code) == code)
            domains.push_back(item.Domain);
    std::sort(domains.begin(), domains.end());
    return domains;
}

} // namespace

TEST(CountryChoices, BuiltInTableOffersEveryRow) {
    const TIPv4Database database;
    const TCountryChoices choices(database);
    ASSERT_EQ(choices.Items().size(), 245u);
    EXPECT_EQ(DomainsOfCode(choices, "--"), (std::vector<std::string>{"FX", "GG", "IM", "JE"}));
    EXPECT_EQ(DomainsOfCode(choices, "GB"), std::vector<std::string>{"UK"});
    // Without a file defining GG, the name Guernsey stays with its built-in row.
    EXPECT_EQ(choices.Find("Guernsey"), PackCode('-', '-'));
}

TEST(CountryChoices, AddedCountryShowsItsCodeAndReplacesTheRowStandingInForIt) {
    TTempFile file(File("IPBB", '0', GuernseyBody()));
    TIPv4Database database;
    database.LoadFromFile(file.Path());
    const TCountryChoices choices(database);

    // 245 built-in rows and 2 added, less the "--" row with domain GG.
    EXPECT_EQ(choices.Items().size(), 246u);
    const auto guernseys = Named(choices, "Guernsey");
    ASSERT_EQ(guernseys.size(), 1u);
    EXPECT_EQ(CodeText(guernseys[0]->Code), "GG");
    EXPECT_EQ(guernseys[0]->Domain, "GG");
    EXPECT_EQ(DomainsOfCode(choices, "RS"), std::vector<std::string>{"RS"});
    EXPECT_EQ(DomainsOfCode(choices, "--"), (std::vector<std::string>{"FX", "IM", "JE"}));
    for (const TCountryChoice& item : choices.Items())
        EXPECT_EQ(item.Domain.size(), 2u) << item.Name;
    ASSERT_NE(database.CountryBlocks(guernseys[0]->Code), nullptr);
    EXPECT_EQ(database.CountryBlocks(guernseys[0]->Code)->size(), 1u);
}

TEST(CountryChoices, TypedTextFindsDomainCodeOrNameInAnyCase) {
    TTempFile file(File("IPBB", '0', GuernseyBody()));
    TIPv4Database database;
    database.LoadFromFile(file.Path());
    const TCountryChoices choices(database);
    struct TCase {
        const char* Typed; // ISO 8859-1
        const char* Code;  // empty: no country
    };
    const TCase cases[] = {
        {"GG", "GG"}, {"gg", "GG"}, {"Guernsey", "GG"}, {"GUERNSEY", "GG"},
        {"rs", "RS"}, {"serbia", "RS"},
        {"uk", "GB"}, {"GB", "GB"}, {"united kingdom", "GB"},
        {"IM", "--"}, {"Man, Isle of", "--"}, {"FX", "--"}, // no country IM in this file
        {"R\xE9union", "RE"}, {"R\xC9UNION", "RE"}, {"r\xE9UNION", "RE"},
        {"", ""}, {"Atlantis", ""}, {"QQ", ""}, {"Reunion", ""},
    };
    for (const TCase& c : cases) {
        const std::optional<TCountryCode> found = choices.Find(c.Typed);
        EXPECT_EQ(found ? CodeText(*found) : std::string(), c.Code) << c.Typed;
    }
}

TEST(CountryChoices, NameOfALeftOutRowNamesTheCountryThatReplacesIt) {
    // The file names IM "Isle of Man"; the built-in name still finds it.
    TTempFile file(File("IPBB", '0',
                        TBinaryBody()
                            .Count(0)
                            .Count(1)
                            .Country("IM", "Isle of Man")
                            .Count(1)
                            .Block(StrToIPv4("5.62.80.0"), 4096, 0, "IM", 3)
                            .Bytes()));
    TIPv4Database database;
    database.LoadFromFile(file.Path());
    const TCountryChoices choices(database);
    EXPECT_TRUE(Named(choices, "Man, Isle of").empty());
    for (const char* typed : {"Man, Isle of", "isle of man", "im"}) {
        const std::optional<TCountryCode> found = choices.Find(typed);
        ASSERT_TRUE(found.has_value()) << typed;
        EXPECT_EQ(CodeText(*found), "IM") << typed;
    }
}
