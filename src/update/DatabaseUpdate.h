#pragma once
// Fetches the sources of a database, checks each against its published MD5 digest and decides whether
// the database must be built again; the caller builds it from the fetched files and then commits.
//
// A run first asks each server whether its file changed since the last run (conditional requests with
// the validators of the state file), but only when the database is still the one the last run wrote
// with the same settings from the same sources. When every source answers "not modified", or sends
// a file with the digest it had last time, there is nothing to do. Otherwise every source is needed for the build, so the unchanged ones are fetched
// again in full. A failed source fails the run, unless partial updates are allowed and some source
// was fetched; the database is then built from the sources that were. A registry's file whose record
// counts disagree with its version or summary lines fails as its source.
//
// The state, the lock and the downloads sit beside the database file itself: when the path given is
// a symbolic link, beside the file that it leads to. One update per database runs at a time (the lock
// is held from before the state is read until Commit or until the object goes); it first removes what killed runs
// left there.

#include "SourceFetch.h"
#include "UpdateFiles.h"
#include "UpdateLeftovers.h"
#include "UpdateLock.h"
#include "UpdateState.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

// The registries' extended delegation statistics, in the order that the shell's sorted
// delegated-*-extended-latest gives when they are built by hand: where records overlap the later
// source wins.
const std::vector<std::string>& DefaultUpdateSources();

// The registry a source's file belongs to, by its name ("delegated-ripencc-extended-latest" gives
// "RIPE"); empty when the name tells none.
std::string SourceRegistry(const std::string& address);

struct TUpdateRequest {
    std::string Database;             // the file to keep current
    std::vector<std::string> Sources; // addresses or paths, in build order
    std::string Settings;             // the build settings; a change rebuilds even without new data
    bool Force = false;               // fetch everything in full, whatever the state says
    bool AllowPartial = false;        // build from the sources that were fetched when others fail
    bool Wait = false;                // wait for another update of the database instead of failing
    bool FollowLinks = true;          // false: Database is the file itself, even should a link appear
    TFetchLimits Limits;
};

struct TFetchedSource {
    std::string Address;
    std::string Path; // the checked file, in the temporary folder
    uint64_t Bytes = 0;
    std::string Md5;
    TValidators Validators;
    bool Changed = true; // false: unchanged since the last run, fetched again for a build that needs it
};

struct TFailedSource {
    std::string Address;
    std::string Message; // "ADDRESS: what went wrong"
};

enum class TUpdateStatus {
    Current, // no source changed: nothing to build
    Ready,   // the files are fetched and checked: build them, then Commit
    Failed   // see Failed(); nothing to build
};

class TDatabaseUpdate {
public:
    explicit TDatabaseUpdate(TUpdateRequest request, TFetchProgressCallback progress = {});
    ~TDatabaseUpdate();
    TDatabaseUpdate(const TDatabaseUpdate&) = delete;
    TDatabaseUpdate& operator=(const TDatabaseUpdate&) = delete;

    // Fetches and checks the sources; call once. Raises EUpdateRunning when another update of the
    // database runs, and Exception for local trouble such as a download folder that cannot be made;
    // a source's failure is reported in Failed().
    TUpdateStatus Fetch();

    // The database file itself: the path given with its symbolic links followed.
    const std::string& Destination() const { return FDestination; }
    // What this run removed of killed runs, before fetching.
    const TLeftovers& Leftovers() const { return FLeftovers; }
    // Lines about local trouble that did not stop the run, such as a state file that was ignored.
    const std::vector<std::string>& Warnings() const { return FWarnings; }

    // The sources fetched, in the order of the request.
    const std::vector<TFetchedSource>& Fetched() const { return FFetched; }
    // The sources that failed, in the order of the request.
    const std::vector<TFailedSource>& Failed() const { return FFailed; }
    // True when Fetch sent conditional requests (the state matched the database).
    bool Conditional() const { return FConditional; }

    // Records the fetched sources and the database as now written in the state file. Call after the
    // database file has been replaced, with the MD5 digest of the file this run put in its place.
    // Removes the downloads and lets the next update of the database run.
    void Commit(const std::string& databaseMd5);

private:
    bool StateMatchesDatabase() const;
    // Fetches and checks one source in the download folder; empty when the server says it is unchanged.
    std::optional<TFetchedSource> FetchSource(size_t index, const TValidators& condition);

    TUpdateRequest FRequest;
    TFetchProgressCallback FProgress;
    std::string FDestination;
    std::unique_ptr<TUpdateLock> FLock;
    TLeftovers FLeftovers;
    std::vector<std::string> FWarnings;
    std::optional<TUpdateState> FState;
    std::unique_ptr<TTemporaryFolder> FFolder;
    std::unique_ptr<TSourceFetcher> FFetcher;
    std::vector<TFetchedSource> FFetched;
    std::vector<TFailedSource> FFailed;
    bool FConditional = false;
};
