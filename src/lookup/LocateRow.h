#pragma once
// What one input to locate came to, and the fields a row of it has.

#include "model/IPv4Types.h"
#include "model/IPv6Model.h"

#include <cstdint>
#include <string_view>
#include <vector>

// Located when Block (IPv4) or Segment (IPv6) is set; without an address, Error tells why.
struct TLocateRow {
    std::string_view Input;
    bool HasAddress = false;
    bool IsIPv6 = false; // the address is Address6 rather than Address
    TIPv4 Address = 0;
    TIPv6 Address6;
    // Input is the very text the rows write for the address (a dotted quad, or an IPv6 address in RFC
    // 5952 form): it can be copied as the address.
    bool AsWritten = false;
    const TIPv4Block* Block = nullptr;     // linked: Country and Center are set
    const TIPv6Segment* Segment = nullptr; // likewise
    std::string_view Error;

    bool Located() const { return Block != nullptr || Segment != nullptr; }
};

// What a row shows of a located segment, of either family.
struct TRowSegment {
    TCountryCode Code;
    const TIPv4Country* Country;
    const TIPv4Center* Center;
    uint32_t Date;
};

inline TRowSegment SegmentOf(const TLocateRow& row) {
    if (row.Block != nullptr)
        return {row.Block->Code, row.Block->Country, row.Block->Center, row.Block->Date};
    return {row.Segment->Code, row.Segment->Country, row.Segment->Center, row.Segment->Date};
}

// The fields of a separated row. All of them, in this order, unless the user chooses.
enum class TRowField : uint8_t { Input, Address, Code, Registry, First, Last, Date, Country };
using TRowFields = std::vector<TRowField>;

// All eight fields of a separated row, in their order.
inline TRowFields AllRowFields() {
    return {TRowField::Input, TRowField::Address, TRowField::Code,  TRowField::Registry,
            TRowField::First, TRowField::Last,    TRowField::Date,  TRowField::Country};
}
