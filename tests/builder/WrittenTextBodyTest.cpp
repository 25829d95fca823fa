// A text body as the writer makes it states its record count on its first line, so the loader refuses
// a cut file rather than loading it as a smaller database.

#include "core/DatabaseFixture.h"
#include "support/LoadOutcome.h"

#include "format/DatabaseWriter.h"

#include <gtest/gtest.h>

#include <string>

using fixture::File;
using testsupport::LoadOutcome;
using testsupport::NotValidOutcome;

TEST(WrittenTextBody, EveryCutThatLosesARecordIsNotValid) {
    TDatabaseImage image;
    image.Date = 20030301;
    const char* codes[] = {"US", "DE", "JP", "BR"};
    for (uint32_t i = 0; i < 12; ++i)
        image.Blocks.push_back({(i + 1) << 24, 1u << 16, 20000101 + i,
                                static_cast<TCountryCode>(codes[i % 4][0] << 8 | codes[i % 4][1]),
                                static_cast<TNicCode>(1 + i % 5), i % 2 == 0});
    const std::string body = DatabaseBody(image, TDatabaseTag::Text);
    ASSERT_EQ(body.substr(0, body.find('\n')), "# IPv4 delegations: 12 records");
    ASSERT_EQ(LoadOutcome(File("IPDB", '0', body)), "loaded 12");
    // A cut that leaves every record's line up to the "|" after its date keeps all 12: only the last
    // status field can go. Every earlier cut loses a record, unless it cuts the count line itself,
    // which then no longer states a count.
    const size_t lastRecordWhole = body.rfind('|') + 1;
    for (size_t cut = 0; cut < body.size(); ++cut) {
        const std::string outcome = LoadOutcome(File("IPDB", '0', body.substr(0, cut)));
        const std::string expected = cut >= lastRecordWhole   ? "loaded 12"
                                     : cut >= body.find('\n') ? NotValidOutcome
                                                              : "loaded 0";
        EXPECT_EQ(outcome, expected) << "cut at " << cut << " of " << body.size();
    }
}
