#pragma once
// Reference conversions for the differential targets, written from the rules of the text formats
// alone and sharing no code with the readers they check.

#include "model/IPv4Types.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

// Integer text: blanks, one sign, "$"/"x"/"X"/"0x"/"0X" for hexadecimal, at least one digit, nothing
// after the digits, the value within signed 64 bits.
std::optional<int64_t> ReferenceInt(std::string_view text);
// Dotted quad: four parts up to the next "." or the end, each an integer text whose low 32 bits are
// at most 255; 0xFFFFFFFF on failure.
uint32_t ReferenceIPv4(std::string_view text);

// What one delegation line gives.
struct TReferenceLine {
    enum { Skipped, Accepted, UnknownNic } Outcome = Skipped;
    TIPv4Block Block; // when Accepted
};
TReferenceLine ReferenceParseLine(std::string_view line);

// The lines of a delegation text body as the 16 KiB window splitter hands them over: blanks and
// control bytes before a line skipped, a line ended by CR or LF, a run of 16384 bytes with no line end
// dropped, the last line counted without a line end.
std::vector<std::string_view> ReferenceSplitLines(std::string_view body);

// The record count that a text body's first line states: the whole line, up to a NUL, reads
// "# IPv4 delegations: " then one or more decimal digits then " records". Values past 2^63 saturate.
std::optional<uint64_t> ReferenceStatedCount(std::string_view line);

// What LoadText makes of a whole body: the blocks it appends, in order, and how it ends. A body may
// state its record count on its first line; then a record past that count, or fewer records at the
// end, fail. So does a record past 16777216, and a stated count past it (StatedTooLarge), told with the
// stated digits as the message shows them (StatedText: no leading zeros, cut after 24 with "...").
struct TReferenceBody {
    enum { Loaded, UnknownNic, MoreThanStated, FewerThanStated, TooLarge, StatedTooLarge } Outcome = Loaded;
    std::vector<TIPv4Block> Blocks;
    std::optional<uint64_t> Stated;
    std::string StatedText;
};
TReferenceBody ReferenceTextBody(std::string_view body);

// A printable form of bytes for messages.
std::string Printable(std::string_view text);
