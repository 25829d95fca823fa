#pragma once
// What runs that were killed leave beside a database: their download folders (".NAME.update-XXXXXX"),
// the database files they were writing (".NAME.XXXXXX") and the state files they were writing
// (".NAME.update-state.PID"). An update removes them under its lock, so that no other update can own
// them; a database file that a running build still writes is locked by it and stays.
//
// Only entries of the process's own user are touched, never through a link: a folder must be a real
// folder, a file a regular file, and a database file must be empty or begin as a database does.

#include <cstdint>
#include <string>

struct TLeftovers {
    uint64_t Entries = 0; // folders and files removed
    uint64_t Bytes = 0;   // the bytes of their files
};

// database: the file itself, with its links followed.
TLeftovers RemoveUpdateLeftovers(const std::string& database);

// Whether name is one of the temporary names of the file named base (the last part of the database's
// path) in a folder whose names hold at most maxName bytes, and which kind.
enum class TLeftoverKind { None, DownloadFolder, DatabaseFile, StateFile };
TLeftoverKind LeftoverKind(const std::string& name, const std::string& base, size_t maxName);
