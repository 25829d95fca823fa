#pragma once
// IPv6 lookups straight from the records of the IPv6 section as the file stores them, for a run that
// only locates addresses: the records are read onto huge pages as they are, 25 bytes a segment, and
// neither decoded nor linked ahead; the index is built over the first 64 bits of each (copied into the
// same mapping, after the records), and each segment found is decoded and linked as it is found. Half
// the fresh memory of loaded segments, and one light pass over the records (prefixes, order, codes)
// instead of decoding, linking and checking the order of decoded segments. The same answers as
// TIPv6Index over the same file loaded.

#include "format/BinaryBody.h"
#include "format/IPv6Section.h"
#include "IPv6Index.h"
#include "model/CodeCache.h"
#include "model/CodeLinks.h"
#include "model/IPv4Database.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <optional>
#include <vector>

class TIPv6RecordSegments {
public:
    // The lookups over the IPv6 section that database deferred (LoadFromFile with
    // TIPv6Loading::Deferred), or null when none is deferred, the file holds none there, or its records
    // cannot be searched as they stand: a prefix that is not well formed, records out of order or
    // overlapping, a code that names no country or registry of the database. The caller then loads the
    // section (LoadDeferredIPv6), which tells what is wrong. Raises what that load would of the bytes
    // themselves (ReadDeferredIPv6Records): the "not valid" message, or the one of running out of memory.
    static std::unique_ptr<TIPv6RecordSegments> Read(TIPv4Database& database);

    // found[i]: the segment that holds addresses[i], decoded and linked, or null. The segments stay
    // valid until the next call.
    void FindMany(const TIPv6* addresses, const TIPv6Segment** found, size_t count);
    // The same for one address, in a place of its own: valid until the next call of Find, whatever
    // FindMany does meanwhile.
    const TIPv6Segment* Find(TIPv6 address);

    // The first address of a record.
    static TIPv6 FirstOf(const unsigned char* record) { return {BigEndian64At(record), BigEndian64At(record + 8)}; }

    // The records as the index's search reads them.
    struct TRecords {
        const unsigned char* Bytes;
        const unsigned char* Record(uint32_t i) const { return Bytes + size_t{i} * IPv6RecordSize; }
        void Fetch(uint32_t i) const {
            // A record of 25 bytes lies across two cache lines at times; Settle reads all of it.
            __builtin_prefetch(Record(i));
            __builtin_prefetch(Record(i) + IPv6RecordSize - 1);
        }
        TIPv6 First(uint32_t i) const { return FirstOf(Record(i)); }
        bool Contains(uint32_t i, TIPv6 address) const {
            const TIPv6 first = First(i);
            return first <= address && address <= PrefixLast(first, Record(i)[16]);
        }
    };

private:
    static uint64_t BigEndian64At(const unsigned char* p) {
        uint64_t value;
        std::memcpy(&value, p, 8);
        return __builtin_bswap64(value);
    }


    TIPv6RecordSegments(const TIPv4Database& database, TIPv6Records records);
    // Checks the records and builds the index over them; false when they cannot be searched.
    bool Index();
    // The segment of the record the index answered with (-1: none), decoded into segment and linked.
    const TIPv6Segment* Settle(int at, TIPv6Segment& segment) {
        if (at < 0)
            return nullptr;
        // As DecodeIPv6Record decodes it, inline: every prefix was found well formed, and every code
        // known, when the records were checked.
        const unsigned char* record = FRecords.Bytes.data() + static_cast<size_t>(at) * IPv6RecordSize;
        segment.First = FirstOf(record);
        segment.PrefixLength = record[16];
        segment.Date = Little32(record + 17);
        segment.Code = Little16(record + 21);
        segment.NIC = Little16(record + 23);
        segment.Country = FCountries(segment.Code);
        segment.Center = FCenters(segment.NIC);
        return &segment;
    }

    TIPv6Records FRecords; // and, in their room, each one's first 64 bits for the index
    std::optional<TIPv6Index> FIndex;
    TCodeCache<TCountryOfCode> FCountries;
    TCodeCache<TCenterOfCode> FCenters;
    std::vector<TIPv6Segment> FFound; // the segments the last FindMany found
    TIPv6Segment FSingle;             // the segment the last Find found
};
