#pragma once
// An IPv4 address as a number.

#include <cstdint>

using TIPv4 = uint32_t; // host order: the first octet is in bits 31..24
