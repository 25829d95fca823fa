/*
 * Fetches the source files a database is built from and records afterwards which ones went into
 * it. Fetch locks the destination, decides from the saved state whether requests may be
 * conditional, and downloads the sources through a digesting file into a temporary folder. A
 * download is accepted only if it matches its published MD5 and its own record counts. After
 * Ready, the folder and the lock are kept until Commit saves the state and releases both, so one
 * object carries a whole update.
 */
#include "DatabaseUpdate.h"

#include "builder/DelegationCounts.h"
#include "DigestFile.h"
#include "streams/Md5.h"
#include "streams/ReplacementFile.h"
#include "model/Registries.h"

#include <optional>
#include <unistd.h>

namespace {

// Writes the fetched bytes to the download file, digests them and counts their records on the way. A
// file that is not closed whole is removed, so that the source can be fetched again under the same
// name.
class TDigestingFile : public TByteSink {
public:
    explicit TDigestingFile(const std::string& path) : FFile(path) {}
    ~TDigestingFile() override {
        if (!FClosed)
            ::unlink(FFile.Path().c_str());
    }
    TDigestingFile(const TDigestingFile&) = delete;
    TDigestingFile& operator=(const TDigestingFile&) = delete;

    void Write(const char* data, size_t count) override {
        FFile.Write(data, count);
        FMd5.Update(data, count);
        FCounts.Add(data, count);
    }
    TDelegationCounts& Counts() { return FCounts; }
    std::string Close() {
        FFile.Close();
        // Set only after the file has closed without an exception; until then the destructor
        // removes the file.
        FClosed = true;
        return FMd5.FinishHex();
    }
    const std::string& Path() const { return FFile.Path(); }

private:
    TNewFile FFile;
    TMd5 FMd5;
    TDelegationCounts FCounts;
    bool FClosed = false;
};

// "3-delegated-apnic-extended-latest": the download's name shows its source in the builder's messages.
std::string DownloadName(const std::string& address, size_t index) {
    std::string name = AddressFileName(address);
    for (char& c : name)
        if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' || c == '-' ||
              c == '_'))
            c = '_';
    // The index keeps two sources with the same file name apart: "a+b" as the first source gives
    // "1-a_b", as the second "2-a_b".
    return std::to_string(index + 1) + "-" + (name.empty() ? "source" : name);
}

} // namespace

const std::vector<std::string>& DefaultUpdateSources() {
    static const std::vector<std::string> sources = {
        "https://ftp.afrinic.net/pub/stats/afrinic/delegated-afrinic-extended-latest",
        "https://ftp.apnic.net/stats/apnic/delegated-apnic-extended-latest",
        "https://ftp.arin.net/pub/stats/arin/delegated-arin-extended-latest",
        "https://ftp.lacnic.net/pub/stats/lacnic/delegated-lacnic-extended-latest",
        "https://ftp.ripe.net/pub/stats/ripencc/delegated-ripencc-extended-latest",
    };
    return sources;
}

std::string SourceRegistry(const std::string& address) {
    const std::string name = AddressFileName(address);
    if (!name.starts_with("delegated-"))
        return {};
    const size_t end = name.find('-', 10);
    // 10 is the length of "delegated-". In "delegated-apnic-extended-latest" the next dash is at
    // 15, so 5 characters, "apnic", are looked up; without a second dash the rest of the name is
    // taken.
    const TNicCode code = RegistryFromStatsName(std::string_view(name).substr(10, end == std::string::npos ? end : end - 10));
    return code == 0 ? std::string() : RegistryName(code);
}

TDatabaseUpdate::TDatabaseUpdate(TUpdateRequest request, TFetchProgressCallback progress)
    : FRequest(std::move(request)), FProgress(std::move(progress)) {}

TDatabaseUpdate::~TDatabaseUpdate() = default;

bool TDatabaseUpdate::StateMatchesDatabase() const {
    // The sources must agree in number and order as well as in address, so reordering the request
    // is enough to make every fetch unconditional.
    if (!FState || FState->Settings != FRequest.Settings || FState->Sources.size() != FRequest.Sources.size())
        return false;
    for (size_t i = 0; i < FRequest.Sources.size(); ++i)
        if (FState->Sources[i].Address != FRequest.Sources[i])
            return false;
    try {
        // The digest is taken from the file as it is now, so a database replaced since the last
        // commit does not match. Only a failure to open it counts as a mismatch; other errors go
        // on to the caller.
        return Md5HexOfFile(FDestination) == FState->DatabaseMd5;
    } catch (const EFOpenError&) {
        return false; // no database: everything is fetched
    }
}

std::optional<TFetchedSource> TDatabaseUpdate::FetchSource(size_t index, const TValidators& condition) {
    const std::string& address = FRequest.Sources[index];
    TDigestingFile file(FFolder->Path() + "/" + DownloadName(address, index));
    const TFetchResult result = FFetcher->Fetch(address, condition, file, FProgress);
    // No value means unchanged on the server. The file was not closed, so its destructor removes
    // it and leaves the name free for the second attempt in Fetch.
    if (result.Outcome == TFetchOutcome::NotModified)
        return std::nullopt;
    const std::string md5 = file.Close();

    const std::string digestAddress = address + ".md5";
    std::string published;
    try {
        published = ParseDigestFile(FFetcher->FetchText(digestAddress), AddressFileName(address));
    } catch (const EDigestFileError& e) {
        // Turned into a fetch error because that is the only kind Fetch records against a single
        // source; another type would end the whole update.
        throw EFetchError(digestAddress, e.Message());
    }
    if (md5 != published)
        throw EFetchError(address, "MD5 checksum mismatch: the file fetched has " + md5 + ", " + digestAddress +
                                       " publishes " + published);
    // The digest shows the file came whole from the server, not that the server had it whole.
    if (const auto mismatch = file.Counts().Mismatch())
        throw EFetchError(address, *mismatch);
    // Changed starts as true; Fetch clears it where the digest equals the recorded one.
    return TFetchedSource{address, file.Path(), result.Bytes, md5, result.Validators, true};
}

TUpdateStatus TDatabaseUpdate::Fetch() {
    FDestination = FRequest.FollowLinks ? FollowLinks(FRequest.Database) : FRequest.Database;
    // The lock comes before the leftovers are removed and the state is read, so that neither step
    // interferes with another update holding it.
    FLock = std::make_unique<TUpdateLock>(FDestination, FRequest.Database, FRequest.Wait);
    FLeftovers = RemoveUpdateLeftovers(FDestination);
    std::string warning;
    FState = ReadUpdateState(UpdateStatePath(FDestination), &warning);
    if (!warning.empty())
        FWarnings.push_back(warning);
    // Validators describe the files behind the recorded database. If the database is not that one,
    // "not modified" would say nothing about it, so all sources are then fetched without a
    // condition.
    FConditional = !FRequest.Force && StateMatchesDatabase();
    FFolder = std::make_unique<TTemporaryFolder>(FDestination);
    FFetcher = std::make_unique<TSourceFetcher>(FRequest.Limits);

    const size_t count = FRequest.Sources.size();
    std::vector<std::optional<TFetchedSource>> fetched(count);
    std::vector<bool> failed(count, false);
    // A fetch error is noted and the loop goes on, so one run reports the failures of all sources.
    const auto attempt = [&](size_t index, const TValidators& condition) {
        try {
            fetched[index] = FetchSource(index, condition);
        } catch (const EFetchError& e) {
            failed[index] = true;
            FFailed.push_back({FRequest.Sources[index], e.Message()});
        }
    };
    for (size_t i = 0; i < count; ++i) {
        const TSourceState* known = FConditional ? FState->Find(FRequest.Sources[i]) : nullptr;
        attempt(i, known ? known->Validators : TValidators{});
    }
    if (!FFailed.empty() && !FRequest.AllowPartial)
        return TUpdateStatus::Failed;
    // A server that sends no validators, or ignores them, sends the same file again: its digest tells.
    for (size_t i = 0; i < count; ++i) {
        const TSourceState* known = FConditional ? FState->Find(FRequest.Sources[i]) : nullptr;
        // The file is kept although unchanged: if another source did change, the build can use it
        // without a second download.
        if (fetched[i] && known && known->Md5 == fetched[i]->Md5)
            fetched[i]->Changed = false;
    }
    // Neither fetched nor failed leaves only the "not modified" answer.
    const auto isUnchanged = [&](size_t i) { return !fetched[i] && !failed[i]; };
    size_t changed = 0, answered = 0;
    for (size_t i = 0; i < count; ++i) {
        changed += fetched[i] && fetched[i]->Changed ? 1 : 0;
        answered += failed[i] ? 0 : 1;
    }
    // With partial results allowed, four unchanged sources and one failed give changed 0 and
    // answered 4, hence Current. If none answered, or the request names no sources, the result is
    // Failed.
    if (changed == 0)
        return answered == 0 ? TUpdateStatus::Failed : TUpdateStatus::Current;

    // Something changed, so the build needs the unchanged files too.
    for (size_t i = 0; i < count; ++i) {
        if (!isUnchanged(i))
            continue;
        // Empty validators make the request unconditional. A failure here also lands in FFailed,
        // which is why the check for partial results is repeated below.
        attempt(i, {});
        if (fetched[i])
            fetched[i]->Changed = false;
    }
    if (!FFailed.empty() && !FRequest.AllowPartial)
        return TUpdateStatus::Failed;
    for (std::optional<TFetchedSource>& source : fetched)
        if (source)
            FFetched.push_back(std::move(*source));
    return TUpdateStatus::Ready;
}

// Meant to follow a Fetch that returned Ready: FDestination and FFetched are filled there, and
// after Current the source list would be written empty. The digest must be that of the file at the
// destination, or the next run will not match it.
void TDatabaseUpdate::Commit(const std::string& databaseMd5) {
    TUpdateState state;
    state.Settings = FRequest.Settings;
    state.DatabaseMd5 = databaseMd5;
    // Failed sources are absent here. After a partial update with four of five sources, the
    // recorded count differs from the request, so the next run with all five fetches everything
    // unconditionally.
    for (const TFetchedSource& source : FFetched)
        state.Sources.push_back({source.Address, source.Md5, source.Validators});
    WriteUpdateState(UpdateStatePath(FDestination), state);
    FFolder.reset();
    FLock.reset(); // the state now describes the database: the next update may run
}
