/*
 * Hands each new name to a small pool of threads and gives callers a shared future for its answer.
 * One mutex guards the known answers, the queue, the stop flag and the growth of the pool; lookups
 * run outside it.
 */
#include "BulkResolver.h"

#include "base/Exception.h"

TBulkResolver::TBulkResolver(THostLookup lookup, TAddressFamily family, size_t workers)
    : FLookup(std::move(lookup)), FFamily(family), FWorkerCount(workers == 0 ? 1 : workers) {}

TBulkResolver::~TBulkResolver() {
    {
        const std::lock_guard lock(FMutex);
        // Set under the mutex, so a worker about to wait cannot miss it.
        FStopping = true;
    }
    FWake.notify_all();
    for (std::thread& worker : FWorkers)
        worker.join();
}

std::shared_future<THostAnswer> TBulkResolver::Request(const std::string& name) {
    std::shared_future<THostAnswer> answer;
    {
        const std::lock_guard lock(FMutex);
        if (const auto known = FKnown.find(name); known != FKnown.end())
            return known->second;
        TJob job{name, {}};
        // The future is taken before the job moves into the queue.
        answer = job.Answer.get_future().share();
        FKnown.emplace(name, answer);
        FQueue.push_back(std::move(job));
        // Threads start as names come, up to the limit.
        if (FWorkers.size() < FWorkerCount)
            FWorkers.emplace_back([this] { Work(); });
    }
    FWake.notify_one();
    return answer;
}

void TBulkResolver::Work() {
    for (;;) {
        TJob job;
        {
            std::unique_lock lock(FMutex);
            FWake.wait(lock, [this] { return FStopping || !FQueue.empty(); });
            // Checked before the queue, so waiting jobs are abandoned; destroying their promises
            // makes their futures throw broken_promise.
            if (FStopping)
                return;
            job = std::move(FQueue.front());
            FQueue.pop_front();
        }
        THostAnswer answer;
        try {
            answer.Address = FLookup(job.Name, FFamily);
        } catch (const Exception& e) {
            answer.Error = e.Message();
        } catch (const std::exception& e) {
            answer.Error = e.what();
        }
        job.Answer.set_value(std::move(answer));
    }
}
