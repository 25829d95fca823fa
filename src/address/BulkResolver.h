#pragma once
// Host names in bulk: each distinct name is looked up once per resolver, its answer (an address or the
// resolver's message) remembered, failures too; the lookups of several names run at the same time on
// a few threads, since each mostly waits for a name server. The single lookup is given, so that tests
// can put a fake with delays in the place of the system's resolver.

#include "HostLookup.h"
#include "IPv4Address.h"

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <future>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

// The answer for one name: an address, or the message of the failed lookup.
struct THostAnswer {
    std::optional<TIPAddress> Address;
    std::string Error;
};

class TBulkResolver {
public:
    static constexpr size_t DefaultWorkers = 16;

    TBulkResolver(THostLookup lookup, TAddressFamily family, size_t workers = DefaultWorkers);
    ~TBulkResolver(); // lets the lookups underway finish; those not begun are dropped
    TBulkResolver(const TBulkResolver&) = delete;
    TBulkResolver& operator=(const TBulkResolver&) = delete;

    // The answer for name, now or later: a name asked for before shares the first request's answer.
    std::shared_future<THostAnswer> Request(const std::string& name);

private:
    struct TJob {
        std::string Name;
        std::promise<THostAnswer> Answer;
    };

    void Work();

    THostLookup FLookup;
    TAddressFamily FFamily;
    size_t FWorkerCount;
    std::unordered_map<std::string, std::shared_future<THostAnswer>> FKnown;
    std::mutex FMutex;
    std::condition_variable FWake;
    std::deque<TJob> FQueue;
    bool FStopping = false;
    std::vector<std::thread> FWorkers; // started on the first request; last, so they stop first
};
