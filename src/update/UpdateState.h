#pragma once
// The updater's memory between runs, kept in a small text file beside the database ("country.ip4"
// has "country.ip4.update-state"): the build settings and the digest of the database it wrote, and
// for each source the digest of the file it used and the validators its server sent with it, so that
// the next run can ask each server whether its file changed.
//
//   # ornavo-cli update: the sources of the database beside this file, as they were fetched.
//   database<TAB>IPBB 0<TAB>9e107d9d372bb6826bd81d3542a419d6
//   source<TAB>https://ftp.apnic.net/.../delegated-apnic-extended-latest<TAB>MD5<TAB>ETAG<TAB>LAST-MODIFIED
//
// One "database" line, then one "source" line per source in the order the sources were given. Fields
// are separated by tabs; ETag and Last-Modified are empty when the server sent none, or sent one with
// control characters, which could never go back into a request. A file that does
// not read as this format counts as absent: the next run then fetches every source in full.

#include "SourceFetch.h"

#include <optional>
#include <string>
#include <vector>

struct TSourceState {
    std::string Address;
    std::string Md5; // of the file as fetched
    TValidators Validators;
};

struct TUpdateState {
    std::string Settings;    // the build settings the database was written with, such as "IPBB 0"
    std::string DatabaseMd5; // of the database file as written
    std::vector<TSourceState> Sources;

    const TSourceState* Find(const std::string& address) const;
};

// The state file of a database file.
std::string UpdateStatePath(const std::string& database);

std::string FormatUpdateState(const TUpdateState& state);
// Empty when text is not a state file.
std::optional<TUpdateState> ParseUpdateState(std::string_view text);

// The most a state file may hold: a few lines per source.
constexpr size_t MaxUpdateStateBytes = 64 * 1024;

// Empty when the file is absent or does not parse. Only a regular file of at most MaxUpdateStateBytes
// is read (a FIFO would block, a device never end): anything else is empty too, and warning, when
// given, then says why in one line naming the file.
std::optional<TUpdateState> ReadUpdateState(const std::string& path, std::string* warning = nullptr);
// Writes under a temporary name and renames it over path; raises Exception naming the file.
void WriteUpdateState(const std::string& path, const TUpdateState& state);
