#pragma once
// Locates the inputs of a batch that are addresses: the lookups of many addresses run together, so
// that their memory waits overlap.

#include "AddressInput.h"
#include "BlockIndex.h"
#include "IPv6Index.h"
#include "LocateRow.h"

#include <cstddef>
#include <functional>

// The IPv6 index to use, asked for only when the inputs hold an IPv6 address (so that a caller may
// build it then).
using TIPv6IndexSource = std::function<const TIPv6Index&()>;

// For each texts[i] that is an address, fills rows[i] with the address and, when located, its segment;
// other rows stay as they are. rows[i].Input is the caller's. database is the one both indexes serve.
void LocateAddresses(const TIPv4Database& database, const TBlockIndex& index, const TIPv6IndexSource& ipv6,
                     const TInputText* texts, TLocateRow* rows, size_t count);
