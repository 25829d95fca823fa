#include "TFileStream.h"

#include "base/Exception.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

std::string FullPath(const std::string& path) {
    if (!path.empty() && path.front() == '/')
        return path;
    char directory[4096];
    if (getcwd(directory, sizeof directory) == nullptr)
        return path;
    return std::string(directory) + "/" + path;
}

namespace {
[[noreturn]] void RaiseOpenError(const std::string& path, const char* reason, int error = 0) {
    throw EFOpenError(Format("Cannot open file \"%s\". %s", FullPath(path).c_str(), reason), error);
}
[[noreturn]] void RaiseOpenError(const std::string& path, int error) {
    RaiseOpenError(path, std::strerror(error), error);
}
} // namespace

TFileStream::TFileStream(const std::string& path, TFileKind kind) {
    // O_NONBLOCK: opening a FIFO that no one writes to would wait for a writer forever. A FIFO to be
    // read waits for its writer as usual, or its first read would find the end of the data.
    const int wait = kind == TFileKind::Regular ? O_NONBLOCK : 0;
    FHandle = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | wait);
    if (FHandle < 0)
        RaiseOpenError(path, errno);
    struct stat status {};
    const char* refused = nullptr;
    int error = 0;
    if (::fstat(FHandle, &status) != 0)
        error = errno;
    else if (S_ISDIR(status.st_mode))
        error = EISDIR;
    else if (!S_ISREG(status.st_mode) && kind == TFileKind::Regular)
        refused = "Not a regular file";
    FRegular = S_ISREG(status.st_mode);
    // O_NONBLOCK stays: it changes nothing for a regular file, the only kind it is used for.
    if (refused == nullptr && error == 0 && FRegular && ::flock(FHandle, LOCK_SH | LOCK_NB) != 0)
        error = errno;
    if (error != 0)
        refused = std::strerror(error);
    if (refused != nullptr) {
        ::close(FHandle);
        FHandle = -1;
        RaiseOpenError(path, refused, error);
    }
}

TFileStream::~TFileStream() {
    if (FHandle >= 0)
        ::close(FHandle); // closing releases the lock
}

int32_t TFileStream::Read(void* buffer, int32_t count) {
    int32_t total = 0;
    auto* bytes = static_cast<char*>(buffer);
    while (total < count) {
        const ssize_t n = ::read(FHandle, bytes + total, static_cast<size_t>(count - total));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            throw Exception(Format("Stream read error. %s", std::strerror(errno)));
        }
        if (n == 0)
            break;
        total += static_cast<int32_t>(n);
    }
    return total;
}

int32_t TFileStream::Write(const void*, int32_t) { throw Exception("Stream write error"); }

int64_t TFileStream::Seek(int64_t offset, TSeekOrigin origin) {
    const int whence = origin == TSeekOrigin::Beginning ? SEEK_SET
                       : origin == TSeekOrigin::Current ? SEEK_CUR
                                                        : SEEK_END;
    const off_t position = ::lseek(FHandle, static_cast<off_t>(offset), whence);
    if (position < 0)
        throw Exception(Format("Stream seek error. %s", std::strerror(errno)));
    return position;
}
