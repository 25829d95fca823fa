#pragma once
// HTTP and HTTPS fetches through one libcurl easy handle: redirects followed (to http and https only),
// a connect timeout, a stall timeout that ends a transfer when no byte has arrived for a while, a
// deadline for the whole transfer, and a size limit that refuses a larger announced length before the
// body. A validator with control characters is never sent: it could break the request's head.

#include "FetchTypes.h"

#include "CurlLibrary.h"

#include <chrono>
#include <exception>
#include <memory>

class THttpSession {
public:
    explicit THttpSession(TFetchLimits limits);
    ~THttpSession();
    THttpSession(const THttpSession&) = delete;
    THttpSession& operator=(const THttpSession&) = delete;

    TFetchResult Fetch(const std::string& url, const TValidators& condition, TByteSink& sink,
                       const TFetchProgressCallback& progress);

private:
    using Clock = std::chrono::steady_clock;
    struct TCurlCleanup {
        void operator()(CURL* handle) const { Curl().EasyCleanup(handle); }
    };
    struct TListCleanup {
        void operator()(curl_slist* list) const { Curl().SlistFreeAll(list); }
    };
    using TCurlHeaders = std::unique_ptr<curl_slist, TListCleanup>;

    // What the callbacks of one transfer share with it.
    struct TTransfer {
        CURL* Handle = nullptr;
        const std::string* Url = nullptr;
        std::chrono::milliseconds Stall{0};
        std::chrono::milliseconds Total{0};
        uint64_t MaxBytes = 0;
        TByteSink* Sink = nullptr;
        const TFetchProgressCallback* Progress = nullptr;
        uint64_t Bytes = 0;
        Clock::time_point Start;
        Clock::time_point LastActivity;
        bool Stalled = false;
        bool Late = false;      // past the deadline
        uint64_t Announced = 0; // a length beyond MaxBytes that the server announced
        std::exception_ptr Error; // raised by the sink or the progress callback, rethrown after the transfer
    };

    static size_t OnBody(char* data, size_t size, size_t count, void* transfer);
    static size_t OnHeader(char* data, size_t size, size_t count, void* transfer);
    static int OnProgress(void* transfer, curl_off_t total, curl_off_t now, curl_off_t, curl_off_t);

    void Prepare(const std::string& url, TTransfer& transfer, curl_slist* headers);
    [[noreturn]] void RaiseTransferError(const std::string& url, CURLcode code, const TTransfer& transfer) const;
    long ResponseCode() const;
    std::string Header(const char* name) const;
    uint64_t AnnouncedSize() const;

    TFetchLimits FLimits;
    std::unique_ptr<CURL, TCurlCleanup> FHandle;
    char FErrorText[CURL_ERROR_SIZE] = "";
};
