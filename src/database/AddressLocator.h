#pragma once
// Locates the inputs of a batch that are addresses: the lookups of many addresses run together, so
// that their memory waits overlap.

#include "AddressInput.h"
#include "IPv4Database.h"
#include "IPv6Index.h"
#include "LocateRow.h"

#include <cstddef>
#include <functional>

// The lookups of each family, asked for only when the inputs hold an address of that family (so that a
// caller may read the family's segments and build its index then). The IPv4 finder sets found[i] to the
// block that holds addresses[i], or null; the blocks must stay valid until the rows are written.
using TIPv4BlockFinder = std::function<void(const TIPv4* addresses, const TIPv4Block** found, size_t count)>;
using TIPv6IndexSource = std::function<const TIPv6Index&()>;
// The same for IPv6: found[i] is the segment that holds addresses[i], or null, valid until the rows are
// written.
using TIPv6SegmentFinder = std::function<void(const TIPv6* addresses, const TIPv6Segment** found, size_t count)>;

// LocateAddresses asks the finders once for each this many texts.
inline constexpr size_t LocateBatchSize = 64;

// For each texts[i] that is an address, fills rows[i] with the address and, when located, its segment;
// other rows stay as they are. rows[i].Input is the caller's. database holds the IPv6 segments.
void LocateAddresses(const TIPv4Database& database, const TIPv4BlockFinder& ipv4, const TIPv6IndexSource& ipv6,
                     const TInputText* texts, TLocateRow* rows, size_t count);
// The same with a finder of IPv6 segments, for a caller that finds them elsewhere than in the
// database's loaded model.
void LocateAddresses(const TIPv4BlockFinder& ipv4, const TIPv6SegmentFinder& ipv6, const TInputText* texts,
                     TLocateRow* rows, size_t count);
