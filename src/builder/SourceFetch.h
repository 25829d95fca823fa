#pragma once
// Fetches one source of the updater: an http:// or https:// address through libcurl, or a local file
// given as a path or a file:// address. The bytes go to a sink as they arrive.
//
// A conditional fetch sends the validators remembered from the last fetch (If-None-Match with the
// ETag, If-Modified-Since with Last-Modified); an unchanged source answers "not modified" and sends
// nothing. A local file's validator is its size and modification time, kept in the ETag slot.

#include "streams/Exception.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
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

class THttpSession;

// One fetcher serves all the sources of a run, so that connections to the same server are reused.
class TSourceFetcher {
public:
    explicit TSourceFetcher(TFetchLimits limits = {});
    ~TSourceFetcher();
    TSourceFetcher(const TSourceFetcher&) = delete;
    TSourceFetcher& operator=(const TSourceFetcher&) = delete;

    // Fetches address into sink. With non-empty validators the fetch is conditional. Raises
    // EFetchError naming the address and the HTTP status, the timeout or the transfer error; and
    // when the file is larger than the limits allow, as soon as that shows (before the body when its
    // announced length tells).
    TFetchResult Fetch(const std::string& address, const TValidators& condition, TByteSink& sink,
                       const TFetchProgressCallback& progress = {});
    // A small file, such as a digest, whole; raises EFetchError beyond maxBytes.
    std::string FetchText(const std::string& address, size_t maxBytes = 64 * 1024);

private:
    TFetchLimits FLimits;
    std::unique_ptr<THttpSession> FHttp; // made at the first http(s) fetch
};

// True for http:// and https:// addresses, in any case.
bool IsHttpAddress(const std::string& address);
// The last part of an address or path, without a query: "delegated-apnic-extended-latest".
std::string AddressFileName(const std::string& address);
