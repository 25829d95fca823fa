/*
 * Finds a checksum section at the end of the bytes and tests it against what stands before it.
 * ReferenceIntegrity works back from the tail to the section's start, checks the section's own
 * digest, then walks the parts forward from the header.
 */
#include "ReferenceIntegrity.h"

#include <algorithm>
#include <cstring>

namespace {

// Little-endian: bytes 34 12 give 0x1234.
uint64_t Le(const unsigned char* p, int bytes) {
    uint64_t value = 0;
    for (int i = bytes - 1; i >= 0; --i)
        value = (value << 8) | p[i];
    return value;
}

} // namespace

uint32_t ReferenceCrc32c(std::string_view bytes) {
    uint32_t crc = 0xFFFFFFFFu;
    for (const char c : bytes) {
        crc ^= static_cast<unsigned char>(c);
        for (int bit = 0; bit < 8; ++bit)
            crc = crc & 1 ? (crc >> 1) ^ 0x82F63B78u : crc >> 1;
    }
    return ~crc;
}

TReferenceIntegrity ReferenceIntegrity(std::string_view seen) {
    static const unsigned char Marker[8] = {0x89, 'S', 'u', 'm', 's', 0x0D, 0x0A, 0x1A};
    static const unsigned char End[8] = {0x89, 'E', 'n', 'd', 'S', 0x0D, 0x0A, 0x1A};
    TReferenceIntegrity result;
    if (seen.size() < 16)
        return result;
    // The section lies in the body, after the header, and is at most 32 + 12 * 64 bytes.
    const std::string_view body = seen.substr(16);
    const std::string_view tail = body.substr(body.size() - std::min<size_t>(body.size(), 800));
    const auto* t = reinterpret_cast<const unsigned char*>(tail.data());
    const size_t n = tail.size();
    const bool endMarker = n >= 8 && std::memcmp(t + n - 8, End, 8) == 0;
    // A tail too short for the field gives 0, which fails the lower limit of 44, the size of a
    // section with one part.
    const uint64_t size = n >= 16 ? Le(t + n - 16, 4) : 0;
    const bool marker = size >= 44 && size <= n && std::memcmp(t + n - size, Marker, 8) == 0;
    result.Present = endMarker || marker;
    if (!endMarker || !marker)
        return result;
    const unsigned char* s = t + n - size;
    const uint64_t count = Le(s + 8, 4);
    if (count < 1 || count > 64 || size != 32 + 12 * count)
        return result;
    // The last 12 bytes are this digest and the end marker, so the digest leaves them out.
    if (ReferenceCrc32c(std::string_view(reinterpret_cast<const char*>(s), size - 12)) != Le(s + size - 12, 4))
        return result;
    const uint64_t start = seen.size() - size;
    uint64_t covered = 0;
    bool parts = true;
    for (uint64_t i = 0; i < count; ++i) {
        const uint64_t length = Le(s + 12 + 12 * i, 8);
        // Covered never exceeds start here, so the subtraction cannot wrap and an oversized length
        // is refused before it is added.
        if (length > start - covered)
            return result;
        // A mismatch is noted without returning, so Whole can hold while PartDigests is false.
        if (ReferenceCrc32c(seen.substr(covered, length)) != Le(s + 12 + 12 * i + 8, 4))
            parts = false;
        covered += length;
    }
    if (covered != start)
        return result;
    result.Whole = true;
    result.WholeDigest = ReferenceCrc32c(seen.substr(0, start)) == Le(s + 12 + 12 * count, 4);
    result.PartDigests = parts;
    return result;
}
