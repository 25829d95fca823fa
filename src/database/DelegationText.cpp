// The reader of delegation statistics text: registry|cc|type|start|value|date|status, one record a line.

#include "AddressText.h"
#include "IPv4Database.h"
#include "Latin1.h"
#include "Registries.h"
#include "streams/Exception.h"
#include "streams/LineReader.h"
#include "streams/TStream.h"

#include <limits>

namespace {

// CR and LF end a line; blanks and control characters before a line are skipped. A line of 16 KiB or
// more loses its first 16 KiB, and what follows is read as a line of its own.
constexpr TLineRules TextBodyLineRules{16384, 16383, TLongLine::DropWindow, true, true, true};

// Takes the text from p up to the next "|" and moves p past that "|"; false when the line ends first.
bool NextField(const char*& p, std::string_view& field) {
    const char* start = p;
    while (*p != '|') {
        if (*p == '\0')
            return false;
        ++p;
    }
    field = std::string_view(start, static_cast<size_t>(p - start));
    ++p;
    return true;
}

bool IsIPv4Type(std::string_view type) {
    return type.size() == 4 && UpperAscii(type[0]) == 'I' && UpperAscii(type[1]) == 'P' &&
           UpperAscii(type[2]) == 'V' && type[3] == '4';
}

// The date field with every non-digit removed, read by the integer text conversion: what remains is
// plain decimal digits, so this is that conversion on them. 0 when no digit is left or the number
// does not fit 64 bits.
uint32_t DateValue(std::string_view date) {
    constexpr uint64_t Limit = static_cast<uint64_t>(std::numeric_limits<int64_t>::max());
    uint64_t value = 0;
    bool anyDigit = false;
    for (char c : date) {
        if (c < '0' || c > '9')
            continue;
        const auto digit = static_cast<uint64_t>(c - '0');
        if (value > (Limit - digit) / 10)
            return 0;
        value = value * 10 + digit;
        anyDigit = true;
    }
    return anyDigit ? static_cast<uint32_t>(value) : 0;
}

} // namespace

void TIPv4Database::ParseTextLine(const char* line) {
    const char* p = line;
    std::string_view registry, cc, type, start, value, date;
    // Structure first: a line that is no IPv4 delegation is skipped before anything is converted.
    if (!NextField(p, registry))
        return;
    if (!NextField(p, cc) || cc.size() != 2)
        return;
    if (!NextField(p, type) || !IsIPv4Type(type))
        return;
    if (!NextField(p, start) || !NextField(p, value) || !NextField(p, date))
        return;

    TIPv4Block block;
    block.StartIP = StrToIPv4(start);
    if (block.StartIP == IPv4None)
        return;
    const std::optional<int64_t> count = StrToInt64(value);
    if (!count || static_cast<uint32_t>(*count) == 0)
        return;
    block.Count = static_cast<uint32_t>(*count);
    // Only an otherwise valid line reaches the registry test, so only such a line can stop the load.
    // A text body names only the five registries every database has.
    block.NIC = RegistryFromStatsName(registry, NicBuiltInHighest);
    if (block.NIC == 0)
        throw Exception("WARNING: Unknown NIC name");
    block.Code = PackCode(UpperAscii(cc[0]), UpperAscii(cc[1]));
    if (block.Code == PackCode('U', 'K'))
        block.Code = PackCode('G', 'B');
    block.Date = DateValue(date);
    AddBlock(block);
}

void TIPv4Database::LoadText(TStream& stream) {
    TLineReader lines(stream, TextBodyLineRules);
    std::string_view line;
    while (lines.Next(line))
        ParseTextLine(line.data());
}
