#pragma once
// Locates the inputs of a batch that are addresses: the lookups of many addresses run together, so
// that their memory waits overlap.

#include "AddressInput.h"
#include "BlockIndex.h"
#include "IPv6Index.h"
#include "LocateRow.h"

#include <cstddef>
#include <functional>

// The index of each family, asked for only when the inputs hold an address of that family (so that a
// caller may read the family's segments and build the index then).
using TIPv4IndexSource = std::function<const TBlockIndex&()>;
using TIPv6IndexSource = std::function<const TIPv6Index&()>;

// For each texts[i] that is an address, fills rows[i] with the address and, when located, its segment;
// other rows stay as they are. rows[i].Input is the caller's. database is the one both indexes serve.
void LocateAddresses(const TIPv4Database& database, const TIPv4IndexSource& ipv4, const TIPv6IndexSource& ipv6,
                     const TInputText* texts, TLocateRow* rows, size_t count);
