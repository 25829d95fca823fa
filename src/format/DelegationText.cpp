// The reader of delegation statistics text: registry|cc|type|start|value|date|status, one record a line.

#include "address/AddressText.h"
#include "BodyErrors.h"
#include "model/IPv4Database.h"
#include "address/IPv6Address.h"
#include "base/Latin1.h"
#include "model/Registries.h"
#include "base/Exception.h"
#include "streams/LineReader.h"
#include "streams/TStream.h"

#include <algorithm>
#include <limits>
#include <optional>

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

// One line as ParseTextLine reads it: true with the block filled for an accepted IPv4 line, false for a
// skipped one; raises "WARNING: Unknown NIC name". The fields of an ipv6 line go to onIPv6 and the line
// counts as skipped, so it never counts as an IPv4 record.
template <typename TOnIPv6>
bool ParseDelegationLine(const char* line, TIPv4Block& block, TOnIPv6&& onIPv6) {
    const char* p = line;
    std::string_view registry, cc, type, start, value, date;
    // Structure first: a line that is no IPv4 delegation is skipped before anything is converted.
    if (!NextField(p, registry))
        return false;
    if (!NextField(p, cc) || cc.size() != 2)
        return false;
    if (!NextField(p, type))
        return false;
    const bool ipv6 = IsIPType(type, '6');
    if (!ipv6 && !IsIPType(type, '4'))
        return false;
    if (!NextField(p, start) || !NextField(p, value) || !NextField(p, date))
        return false;
    if (ipv6) {
        onIPv6(registry, cc, start, value, date);
        return false;
    }

    block.StartIP = StrToIPv4(start);
    if (block.StartIP == IPv4None)
        return false;
    const std::optional<int64_t> count = StrToInt64(value);
    if (!count || static_cast<uint32_t>(*count) == 0)
        return false;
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
    return true;
}

// The line that the database writer puts first in a text body, "# IPv4 delegations: N records": the
// number of records that follow, or nothing for any other line. A registry's own file has no such line.
std::optional<uint64_t> StatedRecordCount(const char* line) {
    constexpr std::string_view Prefix = "# IPv4 delegations: ";
    constexpr std::string_view Suffix = " records";
    const std::string_view text(line);
    if (text.size() <= Prefix.size() + Suffix.size() || text.substr(0, Prefix.size()) != Prefix ||
        text.substr(text.size() - Suffix.size()) != Suffix)
        return std::nullopt;
    const std::string_view digits = text.substr(Prefix.size(), text.size() - Prefix.size() - Suffix.size());
    // Past 18 digits any number is over every bound; it still counts as stated.
    uint64_t value = 0;
    for (char c : digits) {
        if (c < '0' || c > '9')
            return std::nullopt;
        value = value < 1000000000000000000u ? value * 10 + static_cast<uint64_t>(c - '0') : value;
    }
    return value;
}

// The digits of the count a first line states, as written (StatedRecordCount found them).
std::string StatedDigits(const char* line) {
    std::string_view text(line);
    text.remove_prefix(std::string_view("# IPv4 delegations: ").size());
    return std::string(text.substr(0, text.size() - std::string_view(" records").size()));
}

// Counts the records of one text body against the count its first line states, if it states one, and
// against the bound of one body.
class TRecordTally {
public:
    // Takes every line before it is parsed; only the first can state the count.
    void Line(const char* line) {
        if (FFirstLine) {
            FFirstLine = false;
            FStated = StatedRecordCount(line);
            if (FStated && *FStated > static_cast<uint64_t>(MaxBodySegments))
                throw EStatedCountTooLarge(StatedDigits(line));
        }
    }
    // Before a record is kept: refuses one past the stated count or past the bound.
    void Record() {
        if (FStated && FRecords == *FStated)
            throw EInvalidBody(Format("The body holds more than the %llu records it states",
                                      static_cast<unsigned long long>(*FStated)));
        if (FRecords == static_cast<uint64_t>(MaxBodySegments))
            throw EBodyTooLarge(MaxBodySegments, "segments");
        ++FRecords;
    }
    // At the end of the body: refuses fewer records than stated.
    void End() const {
        if (FStated && FRecords != *FStated)
            throw EInvalidBody(Format("The body states %llu records and holds %llu",
                                      static_cast<unsigned long long>(*FStated),
                                      static_cast<unsigned long long>(FRecords)));
    }

private:
    bool FFirstLine = true;
    std::optional<uint64_t> FStated;
    uint64_t FRecords = 0;
};

} // namespace

void TIPv4Database::ParseTextLine(const char* line) {
    TIPv4Block block;
    if (ParseDelegationLine(line, block, [this](auto... fields) { ParseIPv6TextLine(fields...); }))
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
    // ipv6 lines are held to the same bound as the IPv4 records of one body.
    if (FIPv6.SegmentCount() >= MaxBodySegments)
        throw EBodyTooLarge(MaxBodySegments, "segments");
    FIPv6.AddSegment(segment);
}

void TIPv4Database::LoadText(TStream& stream) {
    TLineReader lines(stream, TextBodyLineRules);
    TRecordTally tally;
    // The list grows by doubling but never past the bound of one body, which the tally enforces.
    const size_t bound = FBlocks.size() + static_cast<size_t>(MaxBodySegments);
    std::string_view line;
    while (lines.Next(line)) {
        tally.Line(line.data());
        TIPv4Block block;
        if (!ParseDelegationLine(line.data(), block, [this](auto... fields) { ParseIPv6TextLine(fields...); }))
            continue;
        tally.Record();
        if (FBlocks.size() == FBlocks.capacity())
            FBlocks.reserve(std::min(std::max<size_t>(FBlocks.capacity() * 2, 64), bound));
        AddBlock(block);
    }
    tally.End();
}
