#include "UpdateLock.h"

#include "streams/TFileStream.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

std::string UpdateLockPath(const std::string& database) { return database + ".update-lock"; }

TUpdateLock::TUpdateLock(const std::string& database, const std::string& name, bool wait) {
    const std::string path = UpdateLockPath(database);
    const auto fail = [&path](const char* reason) {
        throw Exception(Format("Cannot lock file \"%s\". %s", FullPath(path).c_str(), reason));
    };
    // Read-only is enough for flock, and lets an update run by another user share the file. Never
    // through a link, and without blocking on a FIFO planted in its place.
    FHandle = ::open(path.c_str(), O_RDONLY | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0644);
    if (FHandle < 0)
        fail(std::strerror(errno));
    struct stat status {};
    if (::fstat(FHandle, &status) != 0 || !S_ISREG(status.st_mode)) {
        ::close(FHandle);
        fail("Not a regular file");
    }
    while (::flock(FHandle, wait ? LOCK_EX : LOCK_EX | LOCK_NB) != 0) {
        const int error = errno;
        if (error == EINTR)
            continue;
        ::close(FHandle);
        if (error == EWOULDBLOCK)
            throw EUpdateRunning("another update of " + name + " is running");
        fail(std::strerror(error));
    }
}

TUpdateLock::~TUpdateLock() { ::close(FHandle); }
