#pragma once
// What a fetch of one source is given and gives: its limits, the validators of the version a server
// sent, its progress, its errors, the sink of its bytes and its result.

#include "base/Exception.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>

struct TFetchLimits {
    std::chrono::milliseconds Connect{30'000}; // to establish the connection, TLS included
    std::chrono::milliseconds Stall{60'000};   // without a byte received, once connected
    std::chrono::milliseconds Total{900'000};  // for one download from its start, however bytes trickle
    uint64_t MaxBytes = uint64_t{512} << 20;   // of one file, announced or received
};

// What a server said about the version of a file it sent.
struct TValidators {
    std::string ETag;
    std::string LastModified;

    bool Empty() const { return ETag.empty() && LastModified.empty(); }
    bool operator==(const TValidators&) const = default;
};

struct TFetchProgress {
    const std::string& Address;
    uint64_t Bytes; // received so far
    uint64_t Total; // the announced size; 0 when unknown
    bool Done;      // the last report of this fetch: every byte arrived
};
using TFetchProgressCallback = std::function<void(const TFetchProgress&)>;

// A fetch that failed: "ADDRESS: reason", such as "https://host/file: HTTP status 404".
class EFetchError : public Exception {
public:
    EFetchError(const std::string& address, const std::string& reason)
        : Exception(address + ": " + reason), FAddress(address) {}
    const std::string& Address() const { return FAddress; }

private:
    std::string FAddress;
};

// Receives the fetched bytes; may raise, which ends the fetch with that error.
class TByteSink {
public:
    virtual ~TByteSink() = default;
    virtual void Write(const char* data, size_t count) = 0;
};

enum class TFetchOutcome { Fetched, NotModified };

struct TFetchResult {
    TFetchOutcome Outcome = TFetchOutcome::Fetched;
    TValidators Validators; // of the version now on the server; empty when it gave none
    uint64_t Bytes = 0;
};
