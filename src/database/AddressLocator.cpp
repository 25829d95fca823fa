/*
 * Looks addresses up in batches and writes the answers into the caller's rows. The second
 * LocateAddresses wraps the IPv6 index as a segment finder and hands over to the first, which cuts
 * the texts into batches for LocateBatch. That packs each family's addresses into an array of its
 * own, asks each finder at most once, and deals the answers back out to the rows.
 */
#include "AddressLocator.h"

#include <algorithm>

namespace {

// Addresses looked up together: enough to overlap the memory waits, few enough for the stack.
constexpr size_t BatchSize = LocateBatchSize;

void LocateBatch(const TIPv4BlockFinder& ipv4, const TIPv6SegmentFinder& ipv6, const TInputText* texts,
                 TLocateRow* rows, size_t count) {
    TIPv4 addresses[BatchSize]{};
    // Left uninitialised: a finder must write an entry, null included, for each address it is
    // given.
    const TIPv4Block* found[BatchSize];
    TIPv6 addresses6[BatchSize];
    const TIPv6Segment* found6[BatchSize];
    size_t count4 = 0;
    size_t count6 = 0;
    for (size_t i = 0; i < count; ++i) {
        const TInputText& text = texts[i];
        if (text.Kind != TInputKind::Address)
            continue;
        if (text.IsIPv6)
            addresses6[count6++] = text.Address6;
        else
            addresses[count4++] = text.Address;
    }
    if (count4 > 0)
        ipv4(addresses, found, count4);
    if (count6 > 0)
        ipv6(addresses6, found6, count6);
    // This pass must skip and split the texts exactly as the first did, since answers are matched
    // by order alone: for IPv4, IPv6, IPv4, the third row takes found[1].
    size_t next = 0;
    size_t next6 = 0;
    for (size_t i = 0; i < count; ++i) {
        const TInputText& text = texts[i];
        if (text.Kind != TInputKind::Address)
            continue;
        TLocateRow& row = rows[i];
        row.HasAddress = true;
        row.AsWritten = text.AsWritten;
        if (text.IsIPv6) {
            row.IsIPv6 = true;
            row.Address6 = text.Address6;
            row.Segment = found6[next6++];
        } else {
            row.Address = text.Address;
            row.Block = found[next++];
        }
    }
}

} // namespace

void LocateAddresses(const TIPv4BlockFinder& ipv4, const TIPv6SegmentFinder& ipv6, const TInputText* texts,
                     TLocateRow* rows, size_t count) {
    // 150 texts go as 64, 64 and 22.
    for (size_t start = 0; start < count; start += BatchSize)
        LocateBatch(ipv4, ipv6, texts + start, rows + start, std::min(BatchSize, count - start));
}

void LocateAddresses(const TIPv4Database& database, const TIPv4BlockFinder& ipv4, const TIPv6IndexSource& ipv6,
                     const TInputText* texts, TLocateRow* rows, size_t count) {
    // The index answers with indexes into the model's segments; it fetches each segment it settles on
    // ahead already, both of its cache lines.
    const TIPv6SegmentFinder segments = [&](const TIPv6* addresses, const TIPv6Segment** found, size_t n) {
        // Large enough because LocateBatch never passes more than BatchSize addresses.
        int at[BatchSize];
        ipv6().FindMany(addresses, at, n);
        const TIPv6SegmentVector& all = database.IPv6().Segments();
        for (size_t i = 0; i < n; ++i)
            found[i] = at[i] >= 0 ? &all[static_cast<size_t>(at[i])] : nullptr;
    };
    LocateAddresses(ipv4, segments, texts, rows, count);
}
