// The record count that the database writer puts first in a text body ("# IPv4 delegations: N
// records") is checked: fewer or more records than it states make the file not valid, so a cut text
// file no longer loads as a smaller database. A body without that line loads as before.

#include "core/DatabaseFixture.h"
#include "support/LoadOutcome.h"

#include <gtest/gtest.h>

#include <string>

using namespace fixture;
using testsupport::LoadOutcome;
using testsupport::NotValidOutcome;

namespace {

const std::string Us = "arin|US|ipv4|3.0.0.0|256|19880223|assigned\n";
const std::string De = "ripencc|DE|ipv4|2.0.0.0|1024|20030301|allocated\n";
const std::string Jp = "apnic|JP|ipv4|150.0.0.0|65536|1997-04-01|allocated\n";

} // namespace

TEST(TextRecordCount, AStatedCountMustMatchTheRecords) {
    const struct {
        std::string Body;
        std::string Outcome;
    } cases[] = {
        {"# IPv4 delegations: 2 records\n" + Us + De, "loaded 2"},
        {"# IPv4 delegations: 2 records\n" + Us, NotValidOutcome},
        {"# IPv4 delegations: 2 records\n" + Us + De + Jp, NotValidOutcome},
        {"# IPv4 delegations: 0 records\n", "loaded 0"},
        {"# IPv4 delegations: 0 records\n" + Us, NotValidOutcome},
        {"# IPv4 delegations: 1 records\n", NotValidOutcome},
        // Only accepted IPv4 lines are records: version, comment, summary and IPv6 lines are not.
        {"# IPv4 delegations: 1 records\r\n2|arin|20030301|3|19830101|20030228|-0500\r\n# note\r\n"
         "arin|*|ipv4|*|1|summary\r\narin|US|ipv6|2001:400::|32|19990803|allocated\r\n" +
             Us,
         "loaded 1"},
        // The line stands first, after blank lines at most; elsewhere it is an ordinary comment.
        {"\n\n  # IPv4 delegations: 2 records\n" + Us, NotValidOutcome},
        {Us + "# IPv4 delegations: 2 records\n", "loaded 1"},
        // Without the line, or with a line that only resembles it, a body loads as before.
        {Us + De, "loaded 2"},
        {"# IPv4 delegations: 2 records.\n" + Us, "loaded 1"},
        {"# IPv4 delegations: two records\n" + Us, "loaded 1"},
        {"# IPv4 delegations:  records\n" + Us, "loaded 1"},
    };
    for (const auto& c : cases)
        for (char method : {'0', '1', '2'})
            EXPECT_EQ(LoadOutcome(File("IPDB", method, c.Body)), c.Outcome) << "method " << method << ", body:\n"
                                                                            << c.Body;
}

TEST(TextRecordCount, AStatedCountPastTheBoundIsRefusedAtOnce) {
    // The message says what is wrong: the number the first line states, as written.
    const struct {
        std::string Count;
        std::string Shown;
    } cases[] = {
        {"16777217", "16777217"},
        {"100000000000000000000", "100000000000000000000"},
        {"99999999999999999999999", "99999999999999999999999"},
        {"0000000000000000000000000016777217", "16777217"},
        {"1234567890123456789012345678", "123456789012345678901234..."},
    };
    for (const auto& c : cases)
        for (char method : {'0', '1', '2'})
            EXPECT_EQ(LoadOutcome(File("IPDB", method, "# IPv4 delegations: " + c.Count + " records\n" + Us)),
                      "The file PATH states " + c.Shown +
                          " records on its first line, more than the 16777216 one body may hold")
                << c.Count << ", method " << method;
    // At the bound the count is only a promise; the records it lacks make the file not valid.
    EXPECT_EQ(LoadOutcome(File("IPDB", '0', "# IPv4 delegations: 16777216 records\n" + Us)), NotValidOutcome);
}
