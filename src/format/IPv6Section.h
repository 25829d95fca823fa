#pragma once
// The IPv6 section of a binary body, after its three sections. A reader of three sections stops before
// it and never sees it; a body without it is a body of a file written before IPv6.
//
//   marker   8 bytes  89 49 50 76 36 0D 0A 1A  (0x89 "IPv6" CR LF SUB)
//   count    signed 32-bit, little-endian, 0 .. 134217727 less the segments already held
//   records  count times 25 bytes:
//              first     16 bytes, the address in network order (as in the text, first group first)
//              length     1 byte, the prefix length 0..128; no bit of first is set after it
//              date       unsigned 32-bit, little-endian, YYYYMMDD as a number, 0 when unknown
//              code       unsigned 16-bit, little-endian, two-letter code as in the block records
//              registry   unsigned 16-bit, little-endian, registry code
//
// Whatever follows the records is not read. Bytes after the third section that do not begin with the
// whole marker are not a section: they are ignored, as a reader of three sections ignores them.

#include "model/IPv6Model.h"

#include <array>
#include <cstdint>

class TStream;

inline constexpr std::array<unsigned char, 8> IPv6SectionMarker = {0x89, 'I', 'P', 'v', '6', 0x0D, 0x0A, 0x1A};
inline constexpr int IPv6RecordSize = 25;

// One record, and back. DecodeIPv6Record gives false for a prefix length above 128 or a first address
// with bits set after the prefix: a damaged record.
void EncodeIPv6Record(const TIPv6Segment& segment, unsigned char record[IPv6RecordSize]);
bool DecodeIPv6Record(const unsigned char record[IPv6RecordSize], TIPv6Segment& segment);

// Reads the section if the stream, standing after the third section, holds one, and appends its
// segments to model. Gives whether there was one. A truncated or damaged section, or a count outside
// its bounds, raises ETruncatedBody. storedRecords, when not negative, bounds the records the stream
// can still hold (a plain file's remaining bytes): that much room is reserved at once.
bool ReadIPv6Section(TStream& stream, TIPv6Model& model, int64_t storedRecords = -1);
