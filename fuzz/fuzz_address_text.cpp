// StrToInt64 and StrToIPv4 against reference conversions written here from the rules alone, and
// IPv4ToStr against StrToIPv4 for every address the input names.

#include "FuzzSupport.h"

#include "database/AddressText.h"

#include <cinttypes>
#include <cstring>
#include <optional>
#include <string_view>

namespace {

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

// Blanks, one sign, "$"/"x"/"X"/"0x"/"0X" for hexadecimal, at least one digit, nothing after the
// digits, and the value must fit a signed 64-bit integer. Counted in 128 bits, so the bound is a
// plain comparison.
std::optional<int64_t> ReferenceInt(std::string_view text) {
    if (text.empty())
        return std::nullopt;
    while (!text.empty() && text.front() == ' ')
        text.remove_prefix(1);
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
    if (text.empty())
        return std::nullopt;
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

// Four parts, each up to the next "." or the end; a missing part is empty and fails.
uint32_t ReferenceIPv4(std::string_view text) {
    uint32_t result = 0;
    std::optional<std::string_view> rest = text;
    for (int part = 0; part < 4; ++part) {
        std::string_view piece;
        if (rest) {
            const size_t dot = rest->find('.');
            piece = rest->substr(0, dot);
            if (dot == std::string_view::npos)
                rest.reset();
            else
                rest = rest->substr(dot + 1);
        }
        const std::optional<int64_t> value = ReferenceInt(piece);
        if (!value || static_cast<uint32_t>(*value) > 255)
            return 0xFFFFFFFFu;
        result = (result << 8) | static_cast<uint32_t>(*value);
    }
    return result;
}

std::string Printable(std::string_view text) {
    std::string out;
    for (unsigned char c : text) {
        char hex[8];
        if (c >= 32 && c < 127 && c != '\\')
            out += static_cast<char>(c);
        else {
            std::snprintf(hex, sizeof hex, "\\x%02X", c);
            out += hex;
        }
    }
    return out;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);

    const std::optional<int64_t> expected = ReferenceInt(text);
    const std::optional<int64_t> actual = StrToInt64(text);
    FUZZ_CHECK(expected == actual, "StrToInt64(\"%s\"): expected %s%" PRId64 ", got %s%" PRId64,
               Printable(text).c_str(), expected ? "" : "failure ", expected.value_or(0), actual ? "" : "failure ",
               actual.value_or(0));

    const uint32_t expectedAddress = ReferenceIPv4(text);
    const uint32_t actualAddress = StrToIPv4(text);
    FUZZ_CHECK(expectedAddress == actualAddress, "StrToIPv4(\"%s\"): expected %08X, got %08X",
               Printable(text).c_str(), expectedAddress, actualAddress);

    if (size >= 4) {
        uint32_t address;
        std::memcpy(&address, data, 4);
        const std::string dotted = IPv4ToStr(address);
        FUZZ_CHECK(StrToIPv4(dotted) == address, "StrToIPv4(IPv4ToStr(%08X)) = %08X via \"%s\"", address,
                   StrToIPv4(dotted), dotted.c_str());
    }
    return 0;
}
