#pragma once
// The MD5 message digest (RFC 1321), for checking downloads against the digests the registries publish.
// MD5 is no protection against a forger; it catches damaged and incomplete transfers.

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

class TMd5 {
public:
    using TDigest = std::array<uint8_t, 16>;

    TMd5();

    // Adds bytes to the message; may be called any number of times.
    void Update(const void* data, size_t count);
    void Update(std::string_view data) { Update(data.data(), data.size()); }
    // Pads the message and gives its digest; the object then starts over with an empty message.
    TDigest Finish();
    // The digest as 32 lower-case hexadecimal digits.
    std::string FinishHex();

private:
    void Reset();
    void Transform(const uint8_t* block);

    std::array<uint32_t, 4> FState;
    uint64_t FLength = 0; // bytes added so far
    std::array<uint8_t, 64> FBlock{};
    size_t FFill = 0; // bytes waiting in FBlock
};

// The digest of data as 32 lower-case hexadecimal digits.
std::string Md5Hex(std::string_view data);
// The digest of a file's contents; raises EFOpenError when it cannot be read.
std::string Md5HexOfFile(const std::string& path);
