#pragma once
// What the readers of a binary body's sections share: the bound on a section's count, and the error of a
// body that ends early or is damaged, which LoadFromFile turns into the not-valid message.

#include "BodyErrors.h"
#include "model/IPv4Types.h"

#include <cstdint>

// The most entries a list may be asked to hold.
inline constexpr int64_t MaxListSize = 134217727;

// A binary body ended before the records its counts announce, or a section is damaged. LoadFromFile
// turns it into the not-valid message, which names the file; a caller of LoadBinary on some other
// stream sees this text.
class ETruncatedBody : public EInvalidBody {
public:
    ETruncatedBody() : EInvalidBody("Stream read error") {}
};

// A section's count that is negative, or that would take a list past MaxListSize: no file holds that
// many records. LoadFromFile turns it into the not-valid message; a caller of LoadBinary on some other
// stream sees "List capacity out of bounds (N)", N the room it would take.
class ECountOutOfBounds : public EInvalidBody {
public:
    explicit ECountOutOfBounds(int64_t room)
        : EInvalidBody(Format("List capacity out of bounds (%lld)", static_cast<long long>(room))) {}
};

// Little-endian numbers of a body's records.
inline uint16_t Little16(const unsigned char* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
inline uint32_t Little32(const unsigned char* p) {
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) | (static_cast<uint32_t>(p[2]) << 16) |
           (static_cast<uint32_t>(p[3]) << 24);
}

// A block record of the third section: first address, count, date (32 bits each), country code and
// registry code (16 bits each).
inline constexpr int BlockRecordSize = 16;

// The record's fields into block; its links are left as they are.
inline void DecodeBlockRecord(const unsigned char* record, TIPv4Block& block) {
    block.StartIP = Little32(record);
    block.Count = Little32(record + 4);
    block.Date = Little32(record + 8);
    block.Code = Little16(record + 12);
    block.NIC = Little16(record + 14);
}

// A block record's bytes, as DecodeBlockRecord reads them.
inline void EncodeBlockRecord(uint32_t start, uint32_t count, uint32_t date, uint16_t code, uint16_t nic,
                              unsigned char* record) {
    const uint32_t words[3] = {start, count, date};
    for (int w = 0; w < 3; ++w)
        for (int b = 0; b < 4; ++b)
            record[4 * w + b] = static_cast<unsigned char>(words[w] >> (8 * b));
    record[12] = static_cast<unsigned char>(code);
    record[13] = static_cast<unsigned char>(code >> 8);
    record[14] = static_cast<unsigned char>(nic);
    record[15] = static_cast<unsigned char>(nic >> 8);
}
