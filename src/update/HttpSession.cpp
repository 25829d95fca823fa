/*
 * Runs one HTTP transfer at a time on a reused libcurl handle and turns its outcome into a result
 * or an EFetchError naming the address. Fetch fills a TTransfer on its stack and blocks in
 * EasyPerform, while libcurl hands that struct to the three static callbacks. They pass body bytes
 * to the sink, watch size and time, and stop the transfer by their return value, leaving the
 * reason in the struct. Fetch looks at that reason first and at the HTTP status only after a
 * completed transfer.
 */
#include "HttpSession.h"

#include <cmath>

namespace {

std::string SecondsText(std::chrono::milliseconds duration) {
    const double seconds = static_cast<double>(duration.count()) / 1000.0;
    return seconds == std::floor(seconds) ? Format("%.0f s", seconds) : Format("%.1f s", seconds);
}

// A header value goes into the request as it is: a CR or LF in it would start another header.
bool FitsInHeader(const std::string& value) {
    // The cast matters where char is signed: a byte from 0x80 up would be negative there and count
    // as a control character.
    for (const char c : value)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F)
            return false;
    return true;
}

} // namespace

THttpSession::THttpSession(TFetchLimits limits) : FLimits(limits) {
    FHandle.reset(Curl().EasyInit());
    if (!FHandle)
        throw Exception("Cannot initialise libcurl");
}

THttpSession::~THttpSession() = default;

void THttpSession::Prepare(const std::string& url, TTransfer& transfer, curl_slist* headers) {
    CURL* handle = FHandle.get();
    Curl().EasyReset(handle); // keeps the open connections, forgets the last transfer's settings
    // RaiseTransferError prefers this buffer when it holds text, so it must not keep the message
    // of an earlier transfer.
    FErrorText[0] = '\0';
    Curl().EasySetopt(handle, CURLOPT_URL, url.c_str());
    Curl().EasySetopt(handle, CURLOPT_ERRORBUFFER, FErrorText);
    Curl().EasySetopt(handle, CURLOPT_NOSIGNAL, 1L);
    Curl().EasySetopt(handle, CURLOPT_PROTOCOLS_STR, "http,https");
    Curl().EasySetopt(handle, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    Curl().EasySetopt(handle, CURLOPT_FOLLOWLOCATION, 1L);
    Curl().EasySetopt(handle, CURLOPT_MAXREDIRS, 10L);
    Curl().EasySetopt(handle, CURLOPT_USERAGENT, "ornavo-cli");
    Curl().EasySetopt(handle, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(FLimits.Connect.count()));
    // libcurl keeps the pointer and does not copy the list, so the caller's list must live until
    // EasyPerform has returned; null adds no headers.
    Curl().EasySetopt(handle, CURLOPT_HTTPHEADER, headers);
    Curl().EasySetopt(handle, CURLOPT_WRITEFUNCTION, &THttpSession::OnBody);
    Curl().EasySetopt(handle, CURLOPT_WRITEDATA, &transfer);
    Curl().EasySetopt(handle, CURLOPT_HEADERFUNCTION, &THttpSession::OnHeader);
    Curl().EasySetopt(handle, CURLOPT_HEADERDATA, &transfer);
    Curl().EasySetopt(handle, CURLOPT_XFERINFOFUNCTION, &THttpSession::OnProgress);
    Curl().EasySetopt(handle, CURLOPT_XFERINFODATA, &transfer);
    // libcurl leaves OnProgress uncalled unless this is 0, and both the stall timeout and the
    // deadline are enforced there.
    Curl().EasySetopt(handle, CURLOPT_NOPROGRESS, 0L);
}

TFetchResult THttpSession::Fetch(const std::string& url, const TValidators& condition, TByteSink& sink,
                                 const TFetchProgressCallback& progress) {
    TCurlHeaders headers;
    const auto addHeader = [&headers](const std::string& line) {
        curl_slist* list = Curl().SlistAppend(headers.get(), line.c_str());
        if (list == nullptr)
            throw std::bad_alloc();
        // The append returned the head of a list that includes the old nodes, so the old pointer
        // is let go without freeing them. When the append fails, the old list is untouched and
        // headers still owns it.
        headers.release();
        headers.reset(list);
    };
    if (!condition.ETag.empty() && FitsInHeader(condition.ETag))
        addHeader("If-None-Match: " + condition.ETag);
    if (!condition.LastModified.empty() && FitsInHeader(condition.LastModified))
        addHeader("If-Modified-Since: " + condition.LastModified);

    TTransfer transfer;
    transfer.Handle = FHandle.get();
    transfer.Url = &url;
    transfer.Stall = FLimits.Stall;
    transfer.Total = FLimits.Total;
    transfer.MaxBytes = FLimits.MaxBytes;
    transfer.Sink = &sink;
    transfer.Progress = &progress;
    transfer.Start = transfer.LastActivity = Clock::now();
    Prepare(url, transfer, headers.get());
    const CURLcode code = Curl().EasyPerform(FHandle.get());
    // An exception from the sink or the progress callback made libcurl stop, so code merely echoes
    // it; the original goes first to keep its type and text.
    if (transfer.Error)
        std::rethrow_exception(transfer.Error);
    if (code != CURLE_OK)
        RaiseTransferError(url, code, transfer);

    const long status = ResponseCode();
    TFetchResult result;
    result.Validators = {Header("ETag"), Header("Last-Modified")};
    result.Bytes = transfer.Bytes;
    // A 304 counts as an answer only when the caller gave a condition; without one it falls
    // through to the status error below.
    if (status == 304 && !condition.Empty()) {
        result.Outcome = TFetchOutcome::NotModified;
        return result;
    }
    // OnBody passed nothing to the sink for such an answer. Other success codes, such as 204 or
    // 206, fail here too.
    if (status != 200)
        throw EFetchError(url, Format("HTTP status %ld", status));
    if (progress)
        progress({url, transfer.Bytes, AnnouncedSize(), true});
    return result;
}

long THttpSession::ResponseCode() const {
    long status = 0;
    Curl().EasyGetinfo(FHandle.get(), CURLINFO_RESPONSE_CODE, &status);
    return status;
}

std::string THttpSession::Header(const char* name) const {
    curl_header* header = nullptr;
    // -1: the last request of the transfer, the one that answered after any redirects
    if (Curl().EasyHeader(FHandle.get(), name, 0, CURLH_HEADER, -1, &header) != CURLHE_OK || header == nullptr)
        return {};
    return header->value;
}

uint64_t THttpSession::AnnouncedSize() const {
    curl_off_t size = -1;
    Curl().EasyGetinfo(FHandle.get(), CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &size);
    return size > 0 ? static_cast<uint64_t>(size) : 0;
}

void THttpSession::RaiseTransferError(const std::string& url, CURLcode code, const TTransfer& transfer) const {
    const std::string detail = FErrorText[0] != '\0' ? FErrorText : Curl().EasyStrerror(code);
    // Checked before the code, because a callback's refusal comes back from libcurl as a plain
    // write error that says nothing of the size.
    if (transfer.Announced > 0)
        throw EFetchError(url, Format("announces %llu bytes, more than --max-size %llu; nothing fetched",
                                      static_cast<unsigned long long>(transfer.Announced),
                                      static_cast<unsigned long long>(FLimits.MaxBytes)));
    switch (code) {
    case CURLE_ABORTED_BY_CALLBACK:
        if (transfer.Late)
            throw EFetchError(url, "took longer than --max-time " + SecondsText(FLimits.Total) + "; stopped after " +
                                       std::to_string(transfer.Bytes) + " bytes");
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
long CurrentStatus(CURL* handle) {
    long status = 0;
    Curl().EasyGetinfo(handle, CURLINFO_RESPONSE_CODE, &status);
    return status;
}

// The length that a 200 answer announces, when it is more than the limit; 0 otherwise.
uint64_t AnnouncedBeyond(CURL* handle, uint64_t limit) {
    curl_off_t length = -1;
    Curl().EasyGetinfo(handle, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length);
    // The limit itself is allowed: with a limit of 1000, a length of 1000 gives 0 and 1001 gives
    // 1001. An unknown length is -1 and also gives 0, so such a body is not stopped here.
    return length > 0 && static_cast<uint64_t>(length) > limit ? static_cast<uint64_t>(length) : 0;
}
} // namespace

// libcurl passes 1 as the size argument, so count is the number of bytes. Returning 0 for a
// non-empty block ends the transfer. C code calls this, so no exception may leave it.
size_t THttpSession::OnBody(char* data, size_t, size_t count, void* context) {
    auto& transfer = *static_cast<TTransfer*>(context);
    transfer.LastActivity = Clock::now();
    if (CurrentStatus(transfer.Handle) != 200)
        return count; // the text of an error page is not the file
    if ((transfer.Announced = AnnouncedBeyond(transfer.Handle, transfer.MaxBytes)) > 0)
        return 0;
    try {
        transfer.Sink->Write(data, count);
        // Counted after the write, so the figure in errors and results leaves out a block that the
        // sink refused.
        transfer.Bytes += count;
    } catch (...) {
        transfer.Error = std::current_exception();
        return 0; // ends the transfer with a write error; the sink's error is rethrown
    }
    return count;
}

size_t THttpSession::OnHeader(char* data, size_t, size_t count, void* context) {
    auto& transfer = *static_cast<TTransfer*>(context);
    transfer.LastActivity = Clock::now();
    // The blank line that ends the head of the answer: its announced length is known before any body.
    const bool headEnd = count <= 2 && (count == 0 || data[0] == '\r' || data[0] == '\n');
    // The status test lets the head of a redirect or an error answer pass whatever length it
    // announces; a 200 answer beyond the limit ends here, before its body.
    if (headEnd && CurrentStatus(transfer.Handle) == 200 &&
        (transfer.Announced = AnnouncedBeyond(transfer.Handle, transfer.MaxBytes)) > 0)
        return 0;
    return count;
}

// libcurl calls this often while bytes flow and about once a second while none do, which bounds how
// late the stall timeout can fire.
int THttpSession::OnProgress(void* context, curl_off_t total, curl_off_t, curl_off_t, curl_off_t) {
    auto& transfer = *static_cast<TTransfer*>(context);
    const Clock::time_point now = Clock::now();
    // The deadline comes first: a transfer that is both late and stalled is reported as late.
    if (now - transfer.Start > transfer.Total) {
        transfer.Late = true;
        return 1;
    }
    if (now - transfer.LastActivity > transfer.Stall) {
        transfer.Stalled = true;
        return 1;
    }
    // Until a 200 answer has come there are no file bytes to report.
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
