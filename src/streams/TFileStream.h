#pragma once
// A read-only byte stream over a file. While open it holds a shared advisory lock, so that others may
// read the file but a writer that takes the exclusive lock (the database builder does) cannot.

#include "TStream.h"

#include <string>

class TFileStream : public TStream {
public:
    // Raises EFOpenError "Cannot open file "%s". %s" with the full path and the system's reason.
    explicit TFileStream(const std::string& path);
    ~TFileStream() override;

    int32_t Read(void* buffer, int32_t count) override;
    int32_t Write(const void* buffer, int32_t count) override;
    int64_t Seek(int64_t offset, TSeekOrigin origin) override;

private:
    int FHandle = -1;
};

// The absolute form of a path, as the open error reports it.
std::string FullPath(const std::string& path);
