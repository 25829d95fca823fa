#pragma once
// A segment's date as the number YYYYMMDD.

#include <cstdint>

// True for YYYYMMDD numbers that name a real Gregorian date of the years 1 to 9999.
bool IsValidDate(uint32_t date);
