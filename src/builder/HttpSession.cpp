/*
 * Downloads one URL at a time through a reused libcurl handle and passes the body to a byte sink.
 * Fetch builds the conditional headers, has Prepare set up the handle, and runs the transfer;
 * meanwhile libcurl calls OnBody, OnHeader and OnProgress. These static callbacks share a
 * TTransfer with Fetch, which carries the byte count, the time of last activity, the stall flag
 * and a caught exception. Once the transfer is over, Fetch turns that state, the curl code and the
 * HTTP status into a result or an exception.
 */
#include "HttpSession.h"

#include <cmath>

namespace {

// curl_global_init is called once, before the first handle; curl_global_cleanup at exit.
class TCurlLibrary {
public:
    TCurlLibrary() {
        if (curl_global_init(CURL_GLOBAL_DEFAULT) != CURLE_OK)
            throw Exception("Cannot initialise libcurl");
    }
    ~TCurlLibrary() { curl_global_cleanup(); }
    TCurlLibrary(const TCurlLibrary&) = delete;
    TCurlLibrary& operator=(const TCurlLibrary&) = delete;
};

// The function-local static runs the global setup on the first call and just once, even with
// several threads. If its constructor throws, the next call tries again.
void InitialiseCurl() { static const TCurlLibrary library; }

// Whole seconds are shown without a fraction: 30000 ms gives "30 s", 1500 ms gives "1.5 s".
std::string SecondsText(std::chrono::milliseconds duration) {
    const double seconds = static_cast<double>(duration.count()) / 1000.0;
    return seconds == std::floor(seconds) ? Format("%.0f s", seconds) : Format("%.1f s", seconds);
}

} // namespace

THttpSession::THttpSession(TFetchLimits limits) : FLimits(limits) {
    InitialiseCurl();
    FHandle.reset(curl_easy_init());
    if (!FHandle)
        throw Exception("Cannot initialise libcurl");
}

THttpSession::~THttpSession() = default;

// The reset clears every option, so all of them are set again for each transfer. libcurl keeps
// only pointers to the transfer and the header list, so both must outlive curl_easy_perform.
void THttpSession::Prepare(const std::string& url, TTransfer& transfer, curl_slist* headers) {
    CURL* handle = FHandle.get();
    curl_easy_reset(handle); // keeps the open connections, forgets the last transfer's settings
    // An empty text tells RaiseTransferError that libcurl wrote no detail of its own for this
    // transfer.
    FErrorText[0] = '\0';
    curl_easy_setopt(handle, CURLOPT_URL, url.c_str());
    curl_easy_setopt(handle, CURLOPT_ERRORBUFFER, FErrorText);
    // Keeps libcurl from using signals for its timeouts, which would affect the whole process and
    // does not work with several threads.
    curl_easy_setopt(handle, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(handle, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(handle, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(handle, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(handle, CURLOPT_MAXREDIRS, 10L);
    curl_easy_setopt(handle, CURLOPT_USERAGENT, "ornavo-cli");
    curl_easy_setopt(handle, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(FLimits.Connect.count()));
    curl_easy_setopt(handle, CURLOPT_HTTPHEADER, headers);
    curl_easy_setopt(handle, CURLOPT_WRITEFUNCTION, &THttpSession::OnBody);
    curl_easy_setopt(handle, CURLOPT_WRITEDATA, &transfer);
    curl_easy_setopt(handle, CURLOPT_HEADERFUNCTION, &THttpSession::OnHeader);
    curl_easy_setopt(handle, CURLOPT_HEADERDATA, &transfer);
    curl_easy_setopt(handle, CURLOPT_XFERINFOFUNCTION, &THttpSession::OnProgress);
    curl_easy_setopt(handle, CURLOPT_XFERINFODATA, &transfer);
    // libcurl leaves progress calls off by default; without this line OnProgress would not run and
    // a stall would go unnoticed.
    curl_easy_setopt(handle, CURLOPT_NOPROGRESS, 0L);
}

TFetchResult THttpSession::Fetch(const std::string& url, const TValidators& condition, TByteSink& sink,
                                 const TFetchProgressCallback& progress) {
    TCurlHeaders headers;
    const auto addHeader = [&headers](const std::string& line) {
        curl_slist* list = curl_slist_append(headers.get(), line.c_str());
        if (list == nullptr)
            throw std::bad_alloc();
        // The append returns the head of the same list, so the old pointer is released first; a
        // plain reset would free nodes that are still in use. On a failed append the old list
        // stays owned by headers.
        headers.release();
        headers.reset(list);
    };
    if (!condition.ETag.empty())
        addHeader("If-None-Match: " + condition.ETag);
    if (!condition.LastModified.empty())
        addHeader("If-Modified-Since: " + condition.LastModified);

    TTransfer transfer;
    transfer.Handle = FHandle.get();
    transfer.Url = &url;
    transfer.Stall = FLimits.Stall;
    transfer.Sink = &sink;
    transfer.Progress = &progress;
    // The stall clock starts here, so time spent connecting or waiting for the first header counts
    // as silence too.
    transfer.LastActivity = Clock::now();
    Prepare(url, transfer, headers.get());
    const CURLcode code = curl_easy_perform(FHandle.get());
    // An exception caught in a callback also makes curl report a failure. It is rethrown first so
    // that the caller gets the original error and not a general write or abort error.
    if (transfer.Error)
        std::rethrow_exception(transfer.Error);
    if (code != CURLE_OK)
        RaiseTransferError(url, code, transfer);

    const long status = ResponseCode();
    TFetchResult result;
    // Read before the status is judged, so a NotModified result carries the validators of its
    // answer as well.
    result.Validators = {Header("ETag"), Header("Last-Modified")};
    result.Bytes = transfer.Bytes;
    // A 304 answers a conditional request only; without a condition it falls through to the status
    // error below.
    if (status == 304 && !condition.Empty()) {
        result.Outcome = TFetchOutcome::NotModified;
        return result;
    }
    if (status != 200)
        throw EFetchError(url, Format("HTTP status %ld", status));
    // The last report, marked true, comes only after a complete 200 answer; OnProgress marks its
    // reports false.
    if (progress)
        progress({url, transfer.Bytes, AnnouncedSize(), true});
    return result;
}

long THttpSession::ResponseCode() const {
    long status = 0;
    curl_easy_getinfo(FHandle.get(), CURLINFO_RESPONSE_CODE, &status);
    return status;
}

std::string THttpSession::Header(const char* name) const {
    curl_header* header = nullptr;
    // -1: the last request of the transfer, the one that answered after any redirects
    if (curl_easy_header(FHandle.get(), name, 0, CURLH_HEADER, -1, &header) != CURLHE_OK || header == nullptr)
        return {};
    return header->value;
}

// libcurl gives -1 for an unknown length, so 0 stands for both an unknown and an empty body.
uint64_t THttpSession::AnnouncedSize() const {
    curl_off_t size = -1;
    curl_easy_getinfo(FHandle.get(), CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &size);
    return size > 0 ? static_cast<uint64_t>(size) : 0;
}

// Does not return: each case either throws or breaks to the general error at the end.
void THttpSession::RaiseTransferError(const std::string& url, CURLcode code, const TTransfer& transfer) const {
    const std::string detail = FErrorText[0] != '\0' ? FErrorText : curl_easy_strerror(code);
    switch (code) {
    case CURLE_ABORTED_BY_CALLBACK:
        // OnProgress also aborts when the progress callback throws, but Fetch has rethrown that
        // error before coming here.
        if (transfer.Stalled)
            throw EFetchError(url, "stall timeout: no data for " + SecondsText(FLimits.Stall) + " after " +
                                       std::to_string(transfer.Bytes) + " bytes");
        break;
    case CURLE_OPERATION_TIMEDOUT: // only the connect timeout is set, so only connecting can time out
        throw EFetchError(url, "connect timeout: no connection within " + SecondsText(FLimits.Connect));
    case CURLE_PARTIAL_FILE:
        throw EFetchError(url, "connection closed before the end of the file, after " +
                                   std::to_string(transfer.Bytes) + " bytes (" + detail + ")");
    case CURLE_TOO_MANY_REDIRECTS:
        throw EFetchError(url, "too many redirects (" + detail + ")");
    default:
        break;
    }
    throw EFetchError(url, detail);
}

namespace {
// Gives the status of the latest response so far, 0 before the first one. During redirects this is
// the status of the hop being received.
long CurrentStatus(CURL* handle) {
    long status = 0;
    curl_easy_getinfo(handle, CURLINFO_RESPONSE_CODE, &status);
    return status;
}
} // namespace

// libcurl passes an item size of 1, so count is the number of bytes. Returning any other number
// than count ends the transfer.
size_t THttpSession::OnBody(char* data, size_t, size_t count, void* context) {
    auto& transfer = *static_cast<TTransfer*>(context);
    transfer.LastActivity = Clock::now();
    if (CurrentStatus(transfer.Handle) != 200)
        return count; // the text of an error page is not the file
    // No exception may pass through libcurl's C frames, so it is stored here and rethrown by
    // Fetch.
    try {
        transfer.Sink->Write(data, count);
        // Added after the write, so Bytes counts only what the sink has accepted.
        transfer.Bytes += count;
    } catch (...) {
        transfer.Error = std::current_exception();
        return 0; // ends the transfer with a write error; the sink's error is rethrown
    }
    return count;
}

// Headers count as activity, so a chain of redirects or a slow start of the body does not look
// like a stall while header lines arrive.
size_t THttpSession::OnHeader(char*, size_t, size_t count, void* context) {
    static_cast<TTransfer*>(context)->LastActivity = Clock::now();
    return count;
}

// libcurl calls this often while bytes flow and about once a second while none do, which bounds how
// late the stall timeout can fire.
int THttpSession::OnProgress(void* context, curl_off_t total, curl_off_t, curl_off_t, curl_off_t) {
    auto& transfer = *static_cast<TTransfer*>(context);
    if (Clock::now() - transfer.LastActivity > transfer.Stall) {
        transfer.Stalled = true;
        return 1;
    }
    // Reports wait for a 200, so redirects and error pages cause none; an empty callback is
    // skipped.
    if (*transfer.Progress && CurrentStatus(transfer.Handle) == 200) {
        try {
            (*transfer.Progress)({*transfer.Url, transfer.Bytes, total > 0 ? static_cast<uint64_t>(total) : 0, false});
        } catch (...) {
            transfer.Error = std::current_exception();
            return 1;
        }
    }
    return 0;
}
