#pragma once
// One update of a database at a time: an exclusive lock (flock) on "FILE.update-lock" beside the
// database, held from before the state is read until after it is written, so that the state always
// describes the file that its own run put in place. The lock file stays; only the lock comes and goes,
// and the kernel drops it with the process however that ends.

#include "base/Exception.h"

#include <string>

// "another update of FILE is running"
class EUpdateRunning : public Exception {
public:
    using Exception::Exception;
};

class TUpdateLock {
public:
    // database: the file itself (links followed); name: how messages name it. Without wait, raises
    // EUpdateRunning when another process holds the lock; with it, waits for that process. Raises
    // Exception "Cannot lock file ..." when the lock file cannot be opened or is no regular file.
    TUpdateLock(const std::string& database, const std::string& name, bool wait);
    ~TUpdateLock();
    TUpdateLock(const TUpdateLock&) = delete;
    TUpdateLock& operator=(const TUpdateLock&) = delete;

private:
    int FHandle = -1;
};

// The lock file of a database file.
std::string UpdateLockPath(const std::string& database);
