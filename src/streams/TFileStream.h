#pragma once
// A read-only byte stream over a file. While open it holds a shared advisory lock, so that others may
// read the file but a writer that takes the exclusive lock (the database builder does) cannot.

#include "TStream.h"

#include <string>

// What a path may name.
enum class TFileKind {
    Regular,  // only a regular file; a directory, FIFO, device or socket is refused without waiting
    Readable, // anything but a directory that can be read in sequence: a pipe, a FIFO (opening it
              // waits for its writer), a device
};

class TFileStream : public TStream {
public:
    // Raises EFOpenError "Cannot open file "%s". %s" with the full path and the system's reason; for a
    // path that is not of the kind asked for, the reason is "Is a directory" or "Not a regular file".
    explicit TFileStream(const std::string& path, TFileKind kind = TFileKind::Regular);
    ~TFileStream() override;

    // Whether the path named a regular file, which alone has a size and can seek.
    bool IsRegular() const { return FRegular; }

    int32_t Read(void* buffer, int32_t count) override;
    int32_t Write(const void* buffer, int32_t count) override;
    int64_t Seek(int64_t offset, TSeekOrigin origin) override;

private:
    int FHandle = -1;
    bool FRegular = false;
};

// The absolute form of a path, as the open error reports it.
std::string FullPath(const std::string& path);
