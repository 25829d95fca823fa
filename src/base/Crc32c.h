#pragma once
// CRC-32C (Castagnoli, reflected polynomial 0x82F63B78): the digest of the integrity section. Uses the
// processor's crc32 instruction where it has one, a table otherwise; both give the same values.

#include <cstddef>
#include <cstdint>

// The CRC-32C of size bytes at data, continuing from crc, the CRC-32C of the bytes before them (0 for
// none): Crc32c(b, nb, Crc32c(a, na)) is the CRC-32C of a followed by b. "123456789" gives 0xE3069283.
uint32_t Crc32c(const void* data, size_t size, uint32_t crc = 0);
// The same by the table alone, as on processors without the instruction.
uint32_t Crc32cByTable(const void* data, size_t size, uint32_t crc = 0);
