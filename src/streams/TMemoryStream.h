#pragma once
// A byte stream over a growable block of memory: fixtures for tests, and a staging buffer for writers.

#include "TStream.h"

#include <string>
#include <string_view>
#include <vector>

class TMemoryStream : public TStream {
public:
    TMemoryStream() = default;
    explicit TMemoryStream(std::string_view bytes) : FData(bytes.begin(), bytes.end()) {}

    int32_t Read(void* buffer, int32_t count) override;
    int32_t Write(const void* buffer, int32_t count) override;
    int64_t Seek(int64_t offset, TSeekOrigin origin) override;

    const std::vector<char>& Data() const { return FData; }
    std::string Text() const { return std::string(FData.begin(), FData.end()); }

private:
    std::vector<char> FData;
    size_t FPosition = 0;
};
