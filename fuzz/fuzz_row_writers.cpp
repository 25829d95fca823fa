// The row writers of locate over rows whose input, names and segment the fuzzer chooses: every json row
// is one JSON object with exactly the keys of its kind, every csv row holds the asked number of fields
// as RFC 4180 reads them, and no text or tsv row holds a control character, of C0 or C1, but its line
// end (and the tabs between tsv fields).

#include "FuzzSupport.h"
#include "ReferenceText.h"

#include "rows/LocateRows.h"
#include "rows/OutputBuffer.h"
#include "address/AddressText.h"
#include "address/IPv6Address.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

namespace {

// Takes the input's bytes in order; zeros once they run out.
class TBytes {
public:
    TBytes(const uint8_t* data, size_t size) : FData(data), FSize(size) {}
    uint8_t Byte() { return FAt < FSize ? FData[FAt++] : 0; }
    uint32_t Word() { return uint32_t{Byte()} << 24 | uint32_t{Byte()} << 16 | uint32_t{Byte()} << 8 | Byte(); }
    std::string Text(size_t length) {
        length = std::min(length, FSize - FAt);
        std::string text(reinterpret_cast<const char*>(FData + FAt), length);
        FAt += length;
        return text;
    }
    std::string Rest() { return Text(FSize - FAt); }

private:
    const uint8_t* FData;
    size_t FSize;
    size_t FAt = 0;
};

// Control characters that no row may carry: C0 but the allowed ones, DEL, and C1 as UTF-8.
bool HoldsControl(std::string_view text, std::string_view allowed) {
    for (size_t i = 0; i < text.size(); ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        if ((c < 0x20 || c == 0x7F) && allowed.find(static_cast<char>(c)) == std::string_view::npos)
            return true;
        if (c == 0xC2 && i + 1 < text.size() && static_cast<unsigned char>(text[i + 1]) >= 0x80 &&
            static_cast<unsigned char>(text[i + 1]) <= 0x9F)
            return true;
    }
    return false;
}

// The fields of one RFC 4180 record that must fill the whole text, ending in its line end; -1 when the
// text is not one such record.
int CsvFieldCount(std::string_view text) {
    if (text.empty() || text.back() != '\n')
        return -1;
    text.remove_suffix(1);
    int fields = 1;
    size_t i = 0;
    while (true) {
        if (i < text.size() && text[i] == '"') {
            for (++i;; ++i) {
                if (i >= text.size())
                    return -1; // an open quote
                if (text[i] == '"') {
                    if (i + 1 < text.size() && text[i + 1] == '"')
                        ++i;
                    else
                        break;
                }
            }
            ++i; // the closing quote
        } else {
            while (i < text.size() && text[i] != ',') {
                if (text[i] == '"' || text[i] == '\n' || text[i] == '\r')
                    return -1; // these only inside quotes
                ++i;
            }
        }
        if (i == text.size())
            return fields;
        if (text[i] != ',')
            return -1; // text after a closing quote
        ++i;
        ++fields;
    }
}

// The well-formed UTF-8 sequence at text[at], by its own rules (no overlong forms, no surrogates, at most
// U+10FFFF), judged apart from the writer's own reading: its length, or 0.
size_t WellFormedLength(std::string_view text, size_t at) {
    const auto b = [&](size_t i) { return at + i < text.size() ? static_cast<unsigned char>(text[at + i]) : 0u; };
    const unsigned c = b(0);
    const auto tail = [&](size_t i) { return (b(i) & 0xC0u) == 0x80u; };
    if (c >= 0xC2 && c <= 0xDF)
        return tail(1) ? 2 : 0;
    if (c >= 0xE0 && c <= 0xEF) {
        if (!tail(1) || !tail(2) || (c == 0xE0 && b(1) < 0xA0) || (c == 0xED && b(1) > 0x9F))
            return 0;
        return 3;
    }
    if (c >= 0xF0 && c <= 0xF4) {
        if (!tail(1) || !tail(2) || !tail(3) || (c == 0xF0 && b(1) < 0x90) || (c == 0xF4 && b(1) > 0x8F))
            return 0;
        return 4;
    }
    return 0;
}

// A small strict JSON reader: one object of string keys whose values are strings, integers, true, false
// or null, and nothing after it but the line end. Strings must be well-formed UTF-8 without raw control
// characters. Gives the keys in order, or fails.
class TJsonObject {
public:
    explicit TJsonObject(std::string_view text) : FText(text) {}

    bool Read(std::vector<std::string>& keys) {
        if (!Take('{'))
            return false;
        if (Take('}'))
            return FAt + 1 == FText.size() && FText[FAt] == '\n';
        do {
            std::string key;
            if (!String(key) || !Take(':') || !Value())
                return false;
            keys.push_back(key);
        } while (Take(','));
        return Take('}') && FAt + 1 == FText.size() && FText[FAt] == '\n';
    }

private:
    bool Take(char c) {
        if (FAt < FText.size() && FText[FAt] == c) {
            ++FAt;
            return true;
        }
        return false;
    }
    bool Word(std::string_view word) {
        if (FText.substr(FAt, word.size()) != word)
            return false;
        FAt += word.size();
        return true;
    }
    bool Value() {
        std::string ignored;
        if (FAt < FText.size() && FText[FAt] == '"')
            return String(ignored);
        if (Word("true") || Word("false") || Word("null"))
            return true;
        const size_t start = FAt;
        while (FAt < FText.size() && FText[FAt] >= '0' && FText[FAt] <= '9')
            ++FAt;
        return FAt > start && (FText[start] != '0' || FAt == start + 1);
    }
    bool String(std::string& out) {
        if (!Take('"'))
            return false;
        while (FAt < FText.size()) {
            const auto c = static_cast<unsigned char>(FText[FAt]);
            if (c == '"') {
                ++FAt;
                return true;
            }
            if (c < 0x20)
                return false;
            if (c == '\\') {
                ++FAt;
                if (FAt >= FText.size())
                    return false;
                const char e = FText[FAt++];
                if (e == 'u') {
                    for (int k = 0; k < 4; ++k, ++FAt)
                        if (FAt >= FText.size() || !std::isxdigit(static_cast<unsigned char>(FText[FAt])))
                            return false;
                } else if (std::strchr("\"\\/bfnrt", e) == nullptr || e == '\0') {
                    return false;
                }
                continue;
            }
            if (c >= 0x80) {
                const size_t length = WellFormedLength(FText, FAt);
                if (length == 0)
                    return false;
                out.append(FText.substr(FAt, length));
                FAt += length;
                continue;
            }
            out += static_cast<char>(c);
            ++FAt;
        }
        return false;
    }

    std::string_view FText;
    size_t FAt = 0;
};

std::string Written(const TRowWriter& writer, const TLocateRow& row) {
    std::ostringstream stream;
    {
        TOutputBuffer out(stream, false);
        writer.Write(out, row);
        out.Flush();
    }
    return stream.str();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    TBytes bytes(data, size);
    const uint8_t flags = bytes.Byte();
    const uint8_t fieldBits = bytes.Byte();
    const bool ipv6 = flags & 1, located = flags & 2, hasAddress = (flags & 4) || located, asWritten = flags & 8;

    TIPv4Country country;
    TIPv4Center center;
    country.Code = static_cast<TCountryCode>(bytes.Byte() << 8 | bytes.Byte());
    center.Code = 6;
    TIPv4Block block;
    block.StartIP = bytes.Word();
    block.Count = 1 + bytes.Word() % (uint64_t{0x100000000} - block.StartIP);
    block.Date = bytes.Word();
    block.Code = country.Code;
    block.Country = &country;
    block.Center = &center;
    TIPv6Segment segment{};
    // A /0 to /64 prefix: no bit set after its length.
    segment.PrefixLength = static_cast<uint8_t>(bytes.Byte() % 65);
    const uint64_t high = uint64_t{bytes.Word()} << 32 | bytes.Word();
    segment.First = TIPv6{segment.PrefixLength == 0 ? 0 : high & ~uint64_t{0} << (64 - segment.PrefixLength), 0};
    segment.Code = country.Code;
    segment.Date = block.Date;
    segment.Country = &country;
    segment.Center = &center;
    const size_t countryLength = bytes.Byte(), centerLength = bytes.Byte();
    country.Name = bytes.Text(countryLength);
    center.Name = bytes.Text(centerLength);
    const std::string input = bytes.Rest();

    TLocateRow row;
    row.HasAddress = hasAddress;
    row.IsIPv6 = ipv6;
    row.Address = block.StartIP;
    row.Address6 = segment.First;
    std::string written;
    if (hasAddress && asWritten) {
        char text[IPv6TextMax];
        written = ipv6 ? std::string(text, WriteIPv6Text(row.Address6, text)) : IPv4ToStr(row.Address);
        row.Input = written;
        row.AsWritten = true;
    } else {
        row.Input = input;
    }
    if (located) {
        if (ipv6)
            row.Segment = &segment;
        else
            row.Block = &block;
    }
    if (!hasAddress)
        row.Error = "Unknown host";

    TRowFields fields;
    for (int i = 0; i < 8; ++i)
        if (fieldBits & (1u << i))
            fields.push_back(static_cast<TRowField>(i));
    if (fields.empty())
        fields = AllRowFields();

    const std::string text = Written(*MakeRowWriter("text"), row);
    FUZZ_CHECK(!text.empty() && text.back() == '\n' && !HoldsControl(text.substr(0, text.size() - 1), ""),
               "text row with a control character: %s", Printable(text).c_str());

    const std::string tsv = Written(*MakeRowWriter("tsv", fields), row);
    FUZZ_CHECK(!tsv.empty() && tsv.back() == '\n' && !HoldsControl(tsv.substr(0, tsv.size() - 1), "\t"),
               "tsv row with a control character: %s", Printable(tsv).c_str());
    FUZZ_CHECK(static_cast<size_t>(std::count(tsv.begin(), tsv.end(), '\t')) == fields.size() - 1,
               "tsv row with other than %zu fields: %s", fields.size(), Printable(tsv).c_str());

    const std::string csv = Written(*MakeRowWriter("csv", fields), row);
    FUZZ_CHECK(CsvFieldCount(csv) == static_cast<int>(fields.size()), "csv row of %d fields, %zu asked: %s",
               CsvFieldCount(csv), fields.size(), Printable(csv).c_str());
    FUZZ_CHECK(!HoldsControl(csv.substr(0, csv.size() - 1), "\t\r\n"), "csv row with a control character: %s",
               Printable(csv).c_str());

    const std::string json = Written(*MakeRowWriter("json"), row);
    std::vector<std::string> keys;
    FUZZ_CHECK(TJsonObject(json).Read(keys), "json row that is not one object: %s", Printable(json).c_str());
    std::vector<std::string> expected = {"input", "address", "located"};
    if (located)
        expected.insert(expected.end(), {"code", "country", "registry", "first", "last", "date"});
    else if (!hasAddress)
        expected.push_back("error");
    FUZZ_CHECK(keys == expected, "json row with other keys: %s", Printable(json).c_str());
    return 0;
}
