#pragma once
// Fetches one source of the updater: an http:// or https:// address through libcurl, or a local file
// given as a path or a file:// address. The bytes go to a sink as they arrive.
//
// A conditional fetch sends the validators remembered from the last fetch (If-None-Match with the
// ETag, If-Modified-Since with Last-Modified); an unchanged source answers "not modified" and sends
// nothing. A local file's validator is its size and modification time, kept in the ETag slot.

#include "FetchTypes.h"

#include <memory>
#include <string>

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
