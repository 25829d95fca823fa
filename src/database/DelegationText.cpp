// The reader of delegation statistics text: registry|cc|type|start|value|date|status, one record a line.

#include "AddressText.h"
#include "IPv4Database.h"
#include "IPv6Address.h"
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

bool IsIPType(std::string_view type, char version) {
    return type.size() == 4 && UpperAscii(type[0]) == 'I' && UpperAscii(type[1]) == 'P' &&
           UpperAscii(type[2]) == 'V' && type[3] == version;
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
    if (!NextField(p, type))
        return;
    const bool ipv6 = IsIPType(type, '6');
    if (!ipv6 && !IsIPType(type, '4'))
        return;
    if (!NextField(p, start) || !NextField(p, value) || !NextField(p, date))
        return;
    if (ipv6) {
        ParseIPv6TextLine(registry, cc, start, value, date);
        return;
    }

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

// An ipv6 line: the value is the prefix length. A line that cannot become a segment of this database
// (a faulty field, a start with bits set after the prefix, a registry or country the database does not
// know) is skipped; an IPv6 line never stops a load.
void TIPv4Database::ParseIPv6TextLine(std::string_view registry, std::string_view cc, std::string_view start,
                                      std::string_view value, std::string_view date) {
    const std::optional<TIPv6> first = StrToIPv6(start);
    if (!first)
        return;
    const std::optional<int64_t> length = StrToInt64(value);
    if (!length || *length < 0 || *length > 128 || !IsPrefixStart(*first, static_cast<int>(*length)))
        return;
    TIPv6Segment segment;
    segment.First = *first;
    segment.PrefixLength = static_cast<uint8_t>(*length);
    segment.NIC = RegistryFromStatsName(registry, NicBuiltInHighest);
    segment.Code = PackCode(UpperAscii(cc[0]), UpperAscii(cc[1]));
    if (segment.Code == PackCode('U', 'K'))
        segment.Code = PackCode('G', 'B');
    if (segment.NIC == 0 || FindCenter(segment.NIC) < 0 || FindCountry(segment.Code) < 0)
        return;
    segment.Date = DateValue(date);
    FIPv6.AddSegment(segment);
}

void TIPv4Database::LoadText(TStream& stream) {
    TLineReader lines(stream, TextBodyLineRules);
    std::string_view line;
    while (lines.Next(line))
        ParseTextLine(line.data());
}
