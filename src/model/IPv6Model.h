#pragma once
// The IPv6 segments of a database, beside its IPv4 blocks: every segment is one prefix, linked to the
// same countries and registries as the IPv4 blocks. The database owns one TIPv6Model, fills it while it
// reads a file's body, and sorts and links it with the IPv4 lists.

#include "base/HugePages.h"
#include "IPv4Types.h"
#include "address/IPv6Address.h"

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <vector>

class TIPv4Database;
enum class TLinkScope;

// One delegated IPv6 prefix. Country and Center are plain references set when the database links.
struct TIPv6Segment {
    TIPv6 First;              // first address; no bit set after the first PrefixLength bits
    uint32_t Date = 0;        // YYYYMMDD as a number, 0 when unknown
    TCountryCode Code = 0;
    TNicCode NIC = 0;
    uint8_t PrefixLength = 0; // 0..128
    const TIPv4Country* Country = nullptr;
    const TIPv4Center* Center = nullptr;

    TIPv6 Last() const { return PrefixLast(First, PrefixLength); }
    bool Contains(TIPv6 address) const { return First <= address && address <= Last(); }
};
static_assert(sizeof(TIPv6Segment) == 48, "an IPv6 segment takes 48 bytes");

// Tens of megabytes for a world's table: on huge pages, where the system offers them.
using TIPv6SegmentVector = std::vector<TIPv6Segment, THugePageAllocator<TIPv6Segment>>;

// The records of an IPv6 section as a file stores them, for lookups that decode only what they find,
// and room after them that the reader asked for, in the same mapping (which is rounded up to whole
// huge pages once rather than twice).
struct TIPv6Records {
    TLargeBuffer Bytes; // Count records of 25 bytes, then the room, at an offset that is a multiple of 8
    size_t Count = 0;
    unsigned char* Room() const { return Bytes.data() + ((Count * 25 + 7) & ~size_t{7}); }
};

// The segments of one country or registry, in ascending address order: a view into the model, valid
// while the model is unchanged.
class TIPv6SegmentList {
public:
    class TIterator {
    public:
        using iterator_category = std::forward_iterator_tag;
        using value_type = TIPv6Segment;
        using difference_type = std::ptrdiff_t;
        using pointer = const TIPv6Segment*;
        using reference = const TIPv6Segment&;

        TIterator() = default;
        TIterator(const TIPv6Segment* segments, const uint32_t* at) : FSegments(segments), FAt(at) {}
        const TIPv6Segment& operator*() const { return FSegments[*FAt]; }
        const TIPv6Segment* operator->() const { return &FSegments[*FAt]; }
        TIterator& operator++() {
            ++FAt;
            return *this;
        }
        TIterator operator++(int) {
            TIterator before = *this;
            ++FAt;
            return before;
        }
        friend bool operator==(const TIterator& a, const TIterator& b) { return a.FAt == b.FAt; }

    private:
        const TIPv6Segment* FSegments = nullptr;
        const uint32_t* FAt = nullptr;
    };

    TIPv6SegmentList() = default;
    TIPv6SegmentList(const TIPv6Segment* segments, const uint32_t* begin, const uint32_t* end)
        : FSegments(segments), FBegin(begin), FEnd(end) {}

    size_t size() const { return static_cast<size_t>(FEnd - FBegin); }
    bool empty() const { return FBegin == FEnd; }
    TIterator begin() const { return {FSegments, FBegin}; }
    TIterator end() const { return {FSegments, FEnd}; }
    const TIPv6Segment& operator[](size_t i) const { return FSegments[FBegin[i]]; }
    // The index in the model's segments of entry i, for GetSegment and FindSegment's answers.
    int IndexAt(size_t i) const { return static_cast<int>(FBegin[i]); }

private:
    const TIPv6Segment* FSegments = nullptr;
    const uint32_t* FBegin = nullptr;
    const uint32_t* FEnd = nullptr;
};

class TIPv6Model {
public:
    int SegmentCount() const { return static_cast<int>(FSegments.size()); }
    // Raises EListError "List index out of bounds (%d)" outside 0..count-1.
    const TIPv6Segment& GetSegment(int index) const;
    const TIPv6SegmentVector& Segments() const { return FSegments; }

    // Appends a segment (the readers and the tests use it). Does not sort or link.
    void AddSegment(const TIPv6Segment& segment) { FSegments.push_back(segment); }
    // Room for this many segments in all, before they are added.
    void Reserve(size_t count) { FSegments.reserve(count); }

    // Index of the segment that contains address, or -1: a bisection as exact as FindBlock, defined for
    // segments that do not overlap.
    int FindSegment(TIPv6 address) const;

    // The segments of the country or registry at that index of the database's Countries or Centers, in
    // ascending address order. Empty when the index is outside the list or the model was linked for
    // lookups only.
    TIPv6SegmentList CountrySegments(int countryIndex) const { return ListOf(FCountryStarts, FCountryItems, countryIndex); }
    TIPv6SegmentList CenterSegments(int centerIndex) const { return ListOf(FCenterStarts, FCenterItems, centerIndex); }

    // Sorts the segments by first address and links each to the database's country and registry; raises
    // "Unknown country code: %s" or "Unknown NIC code: %u" like the IPv4 blocks. With TLinkScope::Full it
    // also fills the per-country and per-registry lists.
    void SortAndLink(const TIPv4Database& database, TLinkScope scope);

private:
    // Links each segment to its country and registry, and, when countryOf and centerOf are not empty
    // (one entry a segment), notes their indexes there. Gives whether the segments are in order.
    bool LinkSegments(const TIPv4Database& database, std::vector<int>& countryOf, std::vector<int>& centerOf);
    TIPv6SegmentList ListOf(const std::vector<uint32_t>& starts, const std::vector<uint32_t>& items, int index) const;

    TIPv6SegmentVector FSegments;
    // The lists, each as one array of segment indexes grouped by owner: the segments of owner i are
    // items[starts[i]] .. items[starts[i + 1] - 1]. Four bytes a segment per grouping.
    std::vector<uint32_t> FCountryStarts, FCountryItems;
    std::vector<uint32_t> FCenterStarts, FCenterItems;
};
