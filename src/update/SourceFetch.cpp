/*
 * Fetches one source by its address into a sink: http and https through a THttpSession, other
 * addresses as local files read in blocks. Both ways answer NotModified when the condition still
 * holds, and the sink then gets nothing. A TCappedSink stands between either way and the caller's
 * sink, so one size limit covers both. FetchText puts a TStringSink at the end to collect a text
 * in memory.
 */
#include "SourceFetch.h"

#include "CurlLibrary.h"
#include "HttpSession.h"
#include "streams/TFileStream.h"

#include <cerrno>
#include <cstring>
#include <sys/stat.h>
#include <vector>

namespace {

bool StartsWithNoCase(const std::string& text, std::string_view prefix) {
    return text.size() >= prefix.size() && strncasecmp(text.c_str(), prefix.data(), prefix.size()) == 0;
}

struct TUrlCleanup {
    void operator()(CURLU* url) const { Curl().UrlCleanup(url); }
};
struct TCurlTextCleanup {
    void operator()(char* text) const { Curl().Free(text); }
};

// The local path of a file:// address, percent-decoded; libcurl's parser refuses one naming another
// host than localhost.
std::string FileUrlPath(const std::string& address) {
    const std::unique_ptr<CURLU, TUrlCleanup> url(Curl().Url());
    char* path = nullptr;
    if (!url || Curl().UrlSet(url.get(), CURLUPART_URL, address.c_str(), 0) != CURLUE_OK ||
        Curl().UrlGet(url.get(), CURLUPART_PATH, &path, CURLU_URLDECODE) != CURLUE_OK)
        throw EFetchError(address, "not a file:// address of a local file (file:///path)");
    // libcurl allocated the text, so it must go back through libcurl's own free; the returned
    // string is copied out before that happens.
    const std::unique_ptr<char, TCurlTextCleanup> owned(path);
    return path;
}

std::string LocalPath(const std::string& address) {
    if (StartsWithNoCase(address, "file://"))
        return FileUrlPath(address);
    if (address.find("://") != std::string::npos)
        throw EFetchError(address, "not an http://, https:// or file:// address, nor a local path");
    return address;
}

// A local file's version: its size and modification time, to the nanosecond.
TValidators LocalValidators(const std::string& address, const std::string& path) {
    struct stat status {};
    if (::stat(path.c_str(), &status) != 0)
        throw EFetchError(address, Format("Cannot open file \"%s\". %s", FullPath(path).c_str(), std::strerror(errno)));
    // A file of 1234 bytes changed 5 ns after second 1700000000 gives "1234-1700000000.000000005",
    // held in the ETag field.
    return {Format("%lld-%lld.%09ld", static_cast<long long>(status.st_size),
                   static_cast<long long>(status.st_mtim.tv_sec), status.st_mtim.tv_nsec),
            ""};
}

TFetchResult FetchLocal(const std::string& address, const TValidators& condition, TByteSink& sink,
                        const TFetchProgressCallback& progress) {
    const std::string path = LocalPath(address);
    TFetchResult result;
    // Taken before the file is read: should it change meanwhile, the result carries the older
    // version, and a later fetch with that as its condition reads the file again.
    result.Validators = LocalValidators(address, path);
    if (!condition.Empty() && condition == result.Validators) {
        result.Outcome = TFetchOutcome::NotModified;
        return result;
    }
    try {
        TFileStream file(path);
        const auto total = static_cast<uint64_t>(file.Size());
        std::vector<char> buffer(1 << 16);
        for (int32_t got; (got = file.Read(buffer.data(), static_cast<int32_t>(buffer.size()))) > 0;) {
            sink.Write(buffer.data(), static_cast<size_t>(got));
            result.Bytes += static_cast<uint64_t>(got);
            if (progress)
                progress({address, result.Bytes, total, false});
        }
        // Outside the loop, so an empty file gets its final report too.
        if (progress)
            progress({address, result.Bytes, total, true});
    } catch (const EFOpenError& e) {
        throw EFetchError(address, e.Message());
    }
    return result;
}

class TStringSink : public TByteSink {
public:
    TStringSink(const std::string& address, size_t limit) : FAddress(address), FLimit(limit) {}
    void Write(const char* data, size_t count) override {
        // Tested before appending, so the text never exceeds the limit; exactly FLimit bytes still
        // pass.
        if (FText.size() + count > FLimit)
            throw EFetchError(FAddress, Format("larger than %zu bytes", FLimit));
        FText.append(data, count);
    }
    std::string Take() { return std::move(FText); }

private:
    const std::string& FAddress;
    size_t FLimit;
    std::string FText;
};

// Ends a fetch as soon as its body passes the size limit, local files included.
class TCappedSink : public TByteSink {
public:
    TCappedSink(const std::string& address, uint64_t limit, TByteSink& sink)
        : FAddress(address), FLimit(limit), FSink(sink) {}
    void Write(const char* data, size_t count) override {
        // FBytes never exceeds FLimit, so the subtraction cannot wrap, as FBytes + count could.
        // With a limit of 100 and 90 bytes passed on, 10 more are accepted and 11 raise the error.
        if (count > FLimit - FBytes)
            throw EFetchError(FAddress, Format("larger than --max-size %llu bytes; stopped after %llu bytes",
                                               static_cast<unsigned long long>(FLimit),
                                               static_cast<unsigned long long>(FBytes)));
        FBytes += count;
        FSink.Write(data, count);
    }

private:
    const std::string& FAddress;
    uint64_t FLimit;
    TByteSink& FSink;
    uint64_t FBytes = 0;
};

} // namespace

bool IsHttpAddress(const std::string& address) {
    return StartsWithNoCase(address, "http://") || StartsWithNoCase(address, "https://");
}

std::string AddressFileName(const std::string& address) {
    std::string_view name = address;
    if (address.find("://") != std::string::npos)
        name = name.substr(0, name.find_first_of("?#"));
    while (name.ends_with('/'))
        name.remove_suffix(1);
    const size_t slash = name.rfind('/');
    return std::string(slash == std::string_view::npos ? name : name.substr(slash + 1));
}

TSourceFetcher::TSourceFetcher(TFetchLimits limits) : FLimits(limits) {}

TSourceFetcher::~TSourceFetcher() = default;

TFetchResult TSourceFetcher::Fetch(const std::string& address, const TValidators& condition, TByteSink& sink,
                                   const TFetchProgressCallback& progress) {
    TCappedSink capped(address, FLimits.MaxBytes, sink);
    if (!IsHttpAddress(address))
        return FetchLocal(address, condition, capped, progress);
    // Made at the first HTTP address and then kept, so later fetches can reuse its open
    // connections.
    if (!FHttp)
        FHttp = std::make_unique<THttpSession>(FLimits);
    return FHttp->Fetch(address, condition, capped, progress);
}

std::string TSourceFetcher::FetchText(const std::string& address, size_t maxBytes) {
    TStringSink sink(address, maxBytes);
    // Without a condition the outcome cannot be NotModified, so the sink holds the whole text on
    // return. The fetcher's own MaxBytes applies as well as maxBytes.
    Fetch(address, {}, sink);
    return sink.Take();
}
