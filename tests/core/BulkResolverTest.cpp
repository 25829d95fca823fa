// Host names in bulk: each distinct name is looked up once, failures included, and the lookups of
// several names run at the same time. The lookup is a fake, so no name server is asked.

#include "address/BulkResolver.h"
#include "base/Exception.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>

namespace {

// Counts the lookups of each name; names beginning with "bad" fail.
class TCountingLookup {
public:
    TIPAddress operator()(const std::string& name, TAddressFamily family) {
        {
            const std::lock_guard lock(FMutex);
            ++FCalls[name];
            FFamilies.push_back(family);
        }
        if (name.rfind("bad", 0) == 0)
            throw Exception("Name or service not known");
        return TIPAddress::FromIPv4(static_cast<TIPv4>(name.size()));
    }
    std::vector<TAddressFamily> Families() {
        const std::lock_guard lock(FMutex);
        return FFamilies;
    }
    std::map<std::string, int> Calls() {
        const std::lock_guard lock(FMutex);
        return FCalls;
    }

private:
    std::mutex FMutex;
    std::map<std::string, int> FCalls;
    std::vector<TAddressFamily> FFamilies;
};

} // namespace

TEST(BulkResolver, EachDistinctNameIsLookedUpOnceAndFailuresAreRemembered) {
    TCountingLookup counting;
    std::map<std::string, int> calls;
    {
        TBulkResolver resolver(
            [&counting](const std::string& name, TAddressFamily family) { return counting(name, family); },
            TAddressFamily::IPv6, 4);
        std::vector<std::shared_future<THostAnswer>> answers;
        for (int round = 0; round < 100; ++round)
            for (const char* name : {"bad.invalid", "good.example", "bad2.invalid"})
                answers.push_back(resolver.Request(name));
        for (size_t i = 0; i < answers.size(); ++i) {
            const THostAnswer& answer = answers[i].get();
            if (i % 3 == 1) {
                ASSERT_TRUE(answer.Address.has_value());
                EXPECT_EQ(*answer.Address, TIPAddress::FromIPv4(12u));
            } else {
                EXPECT_FALSE(answer.Address.has_value());
                EXPECT_EQ(answer.Error, "Name or service not known");
            }
        }
        calls = counting.Calls();
        // Every lookup asks for the family the resolver was made for.
        for (const TAddressFamily family : counting.Families())
            EXPECT_EQ(family, TAddressFamily::IPv6);
    }
    EXPECT_EQ(calls, (std::map<std::string, int>{{"bad.invalid", 1}, {"bad2.invalid", 1}, {"good.example", 1}}));
}

// Each lookup waits until four are underway at once; one after another they would never get there,
// and the wait gives up after a while, failing the lookup.
TEST(BulkResolver, LookupsOfSeveralNamesRunAtTheSameTime) {
    std::mutex mutex;
    std::condition_variable changed;
    int underway = 0;
    const auto lookup = [&](const std::string&, TAddressFamily) -> TIPAddress {
        std::unique_lock lock(mutex);
        ++underway;
        changed.notify_all();
        if (!changed.wait_for(lock, std::chrono::seconds(20), [&] { return underway >= 4; }))
            throw Exception("alone");
        return TIPAddress::FromIPv4(1);
    };
    TBulkResolver resolver(lookup, TAddressFamily::Any, 4);
    std::vector<std::shared_future<THostAnswer>> answers;
    for (const char* name : {"a.test", "b.test", "c.test", "d.test"})
        answers.push_back(resolver.Request(name));
    for (auto& answer : answers)
        EXPECT_EQ(answer.get().Error, "");
}
