/*
 * Reads a text body the plainest way, to give a result that a loader can be compared with.
 * ReferenceTextBody splits the body into lines, takes a stated count from the first, and runs each
 * line through ReferenceParseLine, which relies on ReferenceInt and ReferenceIPv4 for its fields.
 * Lines that are not records are skipped, while an unknown registry or a broken count ends the
 * reading with its own outcome. Printable stands apart and makes raw bytes readable.
 */
#include "ReferenceText.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>

namespace {

// The start value 99 lies above both bases in use, so a character that is no digit gives -1, as
// does 'a' in base 10 or 'g' in base 16.
int DigitValue(char c, int base) {
    int value = 99;
    if (c >= '0' && c <= '9')
        value = c - '0';
    else if (c >= 'a' && c <= 'z')
        value = c - 'a' + 10;
    else if (c >= 'A' && c <= 'Z')
        value = c - 'A' + 10;
    return value < base ? value : -1;
}

std::string Upper(std::string_view text) {
    std::string out(text);
    for (char& c : out)
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 32);
    return out;
}

} // namespace

// Counted in 128 bits, so the bound is a plain comparison.
std::optional<int64_t> ReferenceInt(std::string_view text) {
    if (text.empty())
        return std::nullopt;
    // Only leading spaces are skipped; a trailing one fails later as a bad digit.
    while (!text.empty() && text.front() == ' ')
        text.remove_prefix(1);
    // The sign precedes the base prefix, so "-$10" reads as -16.
    bool negative = false;
    if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
        negative = text.front() == '-';
        text.remove_prefix(1);
    }
    int base = 10;
    if (!text.empty() && (text.front() == '$' || text.front() == 'x' || text.front() == 'X')) {
        base = 16;
        text.remove_prefix(1);
    } else if (text.size() >= 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        base = 16;
        text.remove_prefix(2);
    }
    // A lone sign or prefix such as "0x" is no number.
    if (text.empty())
        return std::nullopt;
    // The bound is 2^63, one past the largest result, so that "-9223372036854775808" still fits;
    // the same digits without the sign are refused after the loop. Testing at each digit keeps the
    // 128-bit value from overflowing.
    const __int128 bound = static_cast<__int128>(INT64_MAX) + 1;
    __int128 value = 0;
    for (char c : text) {
        const int digit = DigitValue(c, base);
        if (digit < 0)
            return std::nullopt;
        value = value * base + digit;
        if (value > bound)
            return std::nullopt;
    }
    if (negative)
        value = -value;
    if (value > INT64_MAX)
        return std::nullopt;
    return static_cast<int64_t>(value);
}

uint32_t ReferenceIPv4(std::string_view text) {
    uint32_t result = 0;
    std::optional<std::string_view> rest = text;
    for (int part = 0; part < 4; ++part) {
        std::string_view piece; // a part after the end of the text is empty
        if (rest) {
            const size_t dot = rest->find('.');
            piece = rest->substr(0, dot);
            if (dot == std::string_view::npos)
                rest.reset();
            else
                rest = rest->substr(dot + 1);
        }
        const std::optional<int64_t> value = ReferenceInt(piece);
        // Only the low 32 bits are judged: -1 becomes 4294967295 and is refused, while 4294967297
        // becomes 1 and passes.
        if (!value || static_cast<uint32_t>(*value) > 255)
            return 0xFFFFFFFFu;
        result = (result << 8) | static_cast<uint32_t>(*value);
    }
    return result;
}

// An early return leaves Outcome at its default, which ReferenceTextBody treats as a line to skip.
TReferenceLine ReferenceParseLine(std::string_view line) {
    TReferenceLine result;
    line = line.substr(0, line.find('\0'));
    // The first six fields must each be followed by a "|".
    std::string_view fields[6];
    for (std::string_view& field : fields) {
        const size_t bar = line.find('|');
        if (bar == std::string_view::npos)
            return result;
        field = line.substr(0, bar);
        line.remove_prefix(bar + 1);
    }
    const std::string_view registry = fields[0], cc = fields[1], type = fields[2];
    if (cc.size() != 2 || Upper(type) != "IPV4")
        return result;
    const uint32_t start = ReferenceIPv4(fields[3]);
    if (start == 0xFFFFFFFFu)
        return result;
    // The count is cut to 32 bits as well, so 4294967296 turns into 0 and the line is no record.
    const std::optional<int64_t> count = ReferenceInt(fields[4]);
    if (!count || static_cast<uint32_t>(*count) == 0)
        return result;

    static const char* const Registries[] = {"IANA", "ARIN", "RIPENCC", "APNIC", "LACNIC"};
    const std::string name = Upper(registry);
    TNicCode nic = 0;
    for (TNicCode i = 0; i < 5; ++i)
        if (name == Registries[i])
            nic = static_cast<TNicCode>(i + 1);
    // Tested after the type, address and count, so a line that fails those is skipped even when
    // its registry is unknown.
    if (nic == 0) {
        result.Outcome = TReferenceLine::UnknownNic;
        return result;
    }
    std::string code = Upper(cc);
    if (code == "UK")
        code = "GB";
    // Everything but digits is dropped, so "2004-01-15" becomes 20040115. A field without digits
    // gives no number and the date 0.
    std::string digits;
    for (char c : fields[5])
        if (c >= '0' && c <= '9')
            digits += c;
    const std::optional<int64_t> date = ReferenceInt(digits);

    result.Outcome = TReferenceLine::Accepted;
    result.Block.StartIP = start;
    result.Block.Count = static_cast<uint32_t>(*count);
    result.Block.Date = date ? static_cast<uint32_t>(*date) : 0;
    // The first letter is the high byte: "GB" gives 71 * 256 + 66 = 18242.
    result.Block.Code = static_cast<TCountryCode>(static_cast<unsigned char>(code[0]) * 256 +
                                                  static_cast<unsigned char>(code[1]));
    result.Block.NIC = nic;
    return result;
}

// The lines are views into body, which must outlive them. Skipping bytes up to 32 removes blank
// lines, indentation and the second half of a CR LF pair.
std::vector<std::string_view> ReferenceSplitLines(std::string_view body) {
    constexpr size_t Window = 16384;
    std::vector<std::string_view> lines;
    size_t p = 0;
    for (;;) {
        while (p < body.size() && static_cast<unsigned char>(body[p]) <= 32)
            ++p;
        if (p == body.size())
            return lines;
        const size_t start = p;
        while (p < body.size() && p - start < Window && body[p] != '\r' && body[p] != '\n')
            ++p;
        // A line of 16383 bytes is kept and one of 16384 is dropped, even if its end follows at
        // once. Of 16390 unbroken bytes the last 6 form a line.
        if (p - start == Window)
            continue; // a whole window without a line end is dropped; the rest begins a new line
        lines.push_back(body.substr(start, p - start));
    }
}

std::optional<uint64_t> ReferenceStatedCount(std::string_view line) {
    line = line.substr(0, line.find('\0'));
    const std::string_view prefix = "# IPv4 delegations: ", suffix = " records";
    // The least length asks for one character between prefix and suffix, which also keeps the two
    // from overlapping.
    if (line.size() < prefix.size() + 1 + suffix.size() || line.compare(0, prefix.size(), prefix) != 0 ||
        line.compare(line.size() - suffix.size(), suffix.size(), suffix) != 0)
        return std::nullopt;
    const std::string_view digits = line.substr(prefix.size(), line.size() - prefix.size() - suffix.size());
    unsigned __int128 value = 0;
    for (char c : digits) {
        if (c < '0' || c > '9')
            return std::nullopt;
        // Held at 2^63, so a long run of digits cannot overflow and still lies above the bound of
        // the caller.
        value = std::min<unsigned __int128>(value * 10 + static_cast<unsigned>(c - '0'), UINT64_C(1) << 63);
    }
    return static_cast<uint64_t>(value);
}

TReferenceBody ReferenceTextBody(std::string_view body) {
    constexpr uint64_t Bound = 16777216;
    TReferenceBody result;
    const std::vector<std::string_view> lines = ReferenceSplitLines(body);
    if (!lines.empty())
        result.Stated = ReferenceStatedCount(lines.front());
    if (result.Stated && *result.Stated > Bound) {
        result.Outcome = TReferenceBody::StatedTooLarge;
        std::string_view line = lines.front().substr(0, lines.front().find('\0'));
        line.remove_prefix(std::string_view("# IPv4 delegations: ").size());
        line.remove_suffix(std::string_view(" records").size());
        // Leading zeros go but one digit stays. Prefix and suffix can be cut without a test,
        // because ReferenceStatedCount found both.
        while (line.size() > 1 && line.front() == '0')
            line.remove_prefix(1);
        result.StatedText = line.size() > 24 ? std::string(line.substr(0, 24)) + "..." : std::string(line);
        return result;
    }
    for (std::string_view line : lines) {
        const TReferenceLine parsed = ReferenceParseLine(line);
        if (parsed.Outcome == TReferenceLine::UnknownNic) {
            result.Outcome = TReferenceBody::UnknownNic;
            return result;
        }
        if (parsed.Outcome != TReferenceLine::Accepted)
            continue;
        // Tested before the record is added: with 2 stated, the third accepted record ends the
        // reading.
        if (result.Stated && result.Blocks.size() == *result.Stated) {
            result.Outcome = TReferenceBody::MoreThanStated;
            return result;
        }
        if (result.Blocks.size() == Bound) {
            result.Outcome = TReferenceBody::TooLarge;
            return result;
        }
        result.Blocks.push_back(parsed.Block);
    }
    // The loop has already stopped at any surplus, so a difference here means too few records.
    if (result.Stated && result.Blocks.size() != *result.Stated)
        result.Outcome = TReferenceBody::FewerThanStated;
    return result;
}

// The backslash is escaped too, as \x5C, so an escape in the output cannot be confused with text
// from the input.
std::string Printable(std::string_view text) {
    std::string out;
    for (unsigned char c : text) {
        if (c >= 32 && c < 127 && c != '\\') {
            out += static_cast<char>(c);
        } else {
            char hex[8];
            std::snprintf(hex, sizeof hex, "\\x%02X", c);
            out += hex;
        }
    }
    return out;
}
