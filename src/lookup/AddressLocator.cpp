/*
 * Locates input texts in batches of at most BatchSize. Each batch is packed into one array per
 * family, searched with one call per family, and the answers are dealt back to the rows in the
 * same order. Rows of texts that are no address are left untouched.
 */
#include "AddressLocator.h"

#include <algorithm>

namespace {

// Addresses looked up together: enough to overlap the memory waits, few enough for the stack.
constexpr size_t BatchSize = LocateBatchSize;

void LocateBatch(const TIPv4Database& database, const TIPv4BlockFinder& ipv4, const TIPv6IndexSource& ipv6,
                 const TInputText* texts, TLocateRow* rows, size_t count) {
    TIPv4 addresses[BatchSize]{};
    const TIPv4Block* found[BatchSize];
    TIPv6 addresses6[BatchSize];
    int found6[BatchSize];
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
    // Each finder is called only when its family occurs in the batch, so a text without IPv6
    // addresses never asks ipv6 for its index.
    if (count4 > 0)
        ipv4(addresses, found, count4);
    const TIPv6SegmentVector& segments = database.IPv6().Segments();
    // The index fetches each segment it settles on ahead already, both of its cache lines.
    if (count6 > 0)
        ipv6().FindMany(addresses6, found6, count6);
    // This loop must skip exactly the texts that the packing loop skipped, or answers shift to the
    // wrong rows. IPv4, IPv6, IPv4 take found[0], found6[0] and found[1].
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
            // A negative index means that no segment holds the address; Segment then keeps the
            // value the row came with.
            const int at = found6[next6++];
            if (at >= 0)
                row.Segment = &segments[static_cast<size_t>(at)];
        } else {
            row.Address = text.Address;
            row.Block = found[next++];
        }
    }
}

} // namespace

void LocateAddresses(const TIPv4Database& database, const TIPv4BlockFinder& ipv4, const TIPv6IndexSource& ipv6,
                     const TInputText* texts, TLocateRow* rows, size_t count) {
    for (size_t start = 0; start < count; start += BatchSize)
        LocateBatch(database, ipv4, ipv6, texts + start, rows + start, std::min(BatchSize, count - start));
}
