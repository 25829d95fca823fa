// locate resolves host names through the lookup it is given: rows keep the input order whatever order
// the answers come in, each distinct name is asked once, and a failure is remembered too.

#include "core/DatabaseFixture.h"

#include "Commands.h"
#include "address/AddressText.h"
#include "base/Exception.h"

#include <gtest/gtest.h>

#include <chrono>
#include <map>
#include <mutex>
#include <sstream>
#include <thread>

using namespace fixture;

TEST(LocateResolve, RowsKeepTheInputOrderAndEachNameIsAskedOnce) {
    TTempFile database(File("IPBB", '0',
                            TBinaryBody().Count(0).Count(0).Count(1).Block(StrToIPv4("8.0.0.0"), 1 << 24, 0, "US", 2).Bytes()));
    std::mutex mutex;
    std::map<std::string, int> calls;
    // The first name answers last.
    const THostLookup lookup = [&](const std::string& name, TAddressFamily) -> TIPAddress {
        {
            // The lock covers the count alone and ends before the sleep, so one slow name cannot
            // hold up a lookup made on another thread.
            const std::lock_guard lock(mutex);
            ++calls[name];
        }
        // The delay gives fast.test time to finish first; rows written in the order of the answers
        // would then start with fast.test and fail the comparison below.
        if (name == "slow.test")
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
        if (name == "nowhere.invalid")
            throw Exception("Name or service not known");
        return TIPAddress::FromIPv4(name == "slow.test" ? StrToIPv4("8.8.8.8") : StrToIPv4("8.8.4.4"));
    };
    // Three names stand here twice each, and the literal address between them must get its row
    // without a lookup.
    std::istringstream in("slow.test\nfast.test\nnowhere.invalid\n1.2.3.4\nfast.test\nnowhere.invalid\nslow.test\n");
    std::ostringstream out, err;
    const int status = RunCli({"--db", database.Path(), "locate", "--format", "tsv", "--fields", "input,address,code"},
                              in, out, err, lookup);
    EXPECT_EQ(status, 1);
    EXPECT_EQ(out.str(), "slow.test\t8.8.8.8\tUS\n"
                         "fast.test\t8.8.4.4\tUS\n"
                         "nowhere.invalid\t\t\n"
                         "1.2.3.4\t1.2.3.4\t\n"
                         "fast.test\t8.8.4.4\tUS\n"
                         "nowhere.invalid\t\t\n"
                         "slow.test\t8.8.8.8\tUS\n");
    // The remembered failure is still reported for each line that holds the name.
    EXPECT_EQ(err.str(), "ornavo-cli: line 3: nowhere.invalid: Name or service not known\n"
                         "ornavo-cli: line 6: nowhere.invalid: Name or service not known\n");
    EXPECT_EQ(calls, (std::map<std::string, int>{{"fast.test", 1}, {"nowhere.invalid", 1}, {"slow.test", 1}}));
}
