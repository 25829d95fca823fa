// The reader of delegation statistics text: registry|cc|type|start|value|date|status, one record a line.

#include "AddressText.h"
#include "BodyErrors.h"
#include "IPv4Database.h"
#include "streams/Exception.h"
#include "streams/TStream.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <optional>

namespace {

// Reads fill at most WindowData bytes, so a NUL can always be written after the data.
constexpr int32_t WindowData = 16384;

constexpr bool IsLineEnd(char c) { return c == '\r' || c == '\n'; }
constexpr bool IsBlankOrControl(char c) { return static_cast<unsigned char>(c) <= 32; }
constexpr char UpCase(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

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
    return type.size() == 4 && UpCase(type[0]) == 'I' && UpCase(type[1]) == 'P' && UpCase(type[2]) == 'V' &&
           type[3] == '4';
}

// The registry code for a registry field in any case; 0 when the name is not in the table.
TNicCode NicCode(std::string_view registry) {
    static constexpr std::string_view Names[] = {"IANA", "ARIN", "RIPENCC", "APNIC", "LACNIC"};
    char upper[8];
    if (registry.size() >= sizeof upper)
        return 0;
    for (size_t i = 0; i < registry.size(); ++i)
        upper[i] = UpCase(registry[i]);
    const std::string_view name(upper, registry.size());
    for (size_t i = 0; i < std::size(Names); ++i)
        if (name == Names[i])
            return static_cast<TNicCode>(i + 1);
    return 0;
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

// One line as ParseTextLine reads it: true with the block filled for an accepted line, false for a
// skipped one; raises "WARNING: Unknown NIC name".
bool ParseDelegationLine(const char* line, TIPv4Block& block) {
    const char* p = line;
    std::string_view registry, cc, type, start, value, date;
    // Structure first: a line that is no IPv4 delegation is skipped before anything is converted.
    if (!NextField(p, registry))
        return false;
    if (!NextField(p, cc) || cc.size() != 2)
        return false;
    if (!NextField(p, type) || !IsIPv4Type(type))
        return false;
    if (!NextField(p, start) || !NextField(p, value) || !NextField(p, date))
        return false;

    block.StartIP = StrToIPv4(start);
    if (block.StartIP == IPv4None)
        return false;
    const std::optional<int64_t> count = StrToInt64(value);
    if (!count || static_cast<uint32_t>(*count) == 0)
        return false;
    block.Count = static_cast<uint32_t>(*count);
    // Only an otherwise valid line reaches the registry test, so only such a line can stop the load.
    block.NIC = NicCode(registry);
    if (block.NIC == 0)
        throw Exception("WARNING: Unknown NIC name");
    block.Code = PackCode(UpCase(cc[0]), UpCase(cc[1]));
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
                throw EBodyTooLarge(MaxBodySegments, "segments");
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
    if (ParseDelegationLine(line, block))
        AddBlock(block);
}



void TIPv4Database::LoadText(TStream& stream) {
    char window[WindowData + 1];
    int32_t filled = 0;    // bytes of an unfinished line carried to the front of the window
    bool inLine = false;   // whether those bytes begin a line (they are never scanned again)
    TRecordTally tally;
    // The list grows by doubling but never past the bound of one body, which the tally enforces.
    const size_t bound = FBlocks.size() + static_cast<size_t>(MaxBodySegments);
    const auto takeLine = [&](const char* line) {
        tally.Line(line);
        TIPv4Block block;
        if (!ParseDelegationLine(line, block))
            return;
        tally.Record();
        if (FBlocks.size() == FBlocks.capacity())
            FBlocks.reserve(std::min(std::max<size_t>(FBlocks.capacity() * 2, 64), bound));
        AddBlock(block);
    };
    for (;;) {
        const int32_t wanted = WindowData - filled;
        const int32_t got = stream.Read(window + filled, wanted);
        const bool ended = got < wanted;
        const int32_t end = filled + (got > 0 ? got : 0);
        window[end] = '\n'; // sentinel: the search for a line end needs no bound check

        int32_t pos = filled;
        int32_t lineStart = inLine ? 0 : -1;
        while (pos < end) {
            if (lineStart < 0) {
                while (pos < end && IsBlankOrControl(window[pos]))
                    ++pos;
                if (pos == end)
                    break;
                lineStart = pos;
            }
            while (!IsLineEnd(window[pos]))
                ++pos;
            if (pos == end)
                break; // the window's data ends inside the line
            window[pos++] = '\0';
            takeLine(window + lineStart);
            lineStart = -1;
        }

        if (ended) {
            // The last line counts even without a line end, also when the final read delivered nothing.
            if (lineStart >= 0) {
                window[end] = '\0';
                takeLine(window + lineStart);
            }
            tally.End();
            return;
        }
        if (lineStart < 0 || lineStart == 0) {
            // Nothing unfinished, or a line that fills the whole window: the next read begins afresh.
            filled = 0;
            inLine = false;
        } else {
            filled = end - lineStart;
            std::memmove(window, window + lineStart, static_cast<size_t>(filled));
            inLine = true;
        }
    }
}
