#include "AddressInput.h"

#include "AddressResolver.h"
#include "DottedQuad.h"

#include <algorithm>

namespace {

bool IsLetterOrDigit(char c) { return (c >= '0' && c <= '9') || ((c | 0x20) >= 'a' && (c | 0x20) <= 'z'); }

bool HasBlankOrControl(std::string_view text) {
    for (const char c : text)
        if (static_cast<unsigned char>(c) <= ' ' || c == '\x7F')
            return true;
    return false;
}

// Whether the text has a ':'. An IPv6 text has one among its first five bytes, so those are looked at
// before the rest is searched.
bool HasColon(std::string_view text) {
    const size_t head = std::min<size_t>(text.size(), 5);
    for (size_t i = 0; i < head; ++i)
        if (text[i] == ':')
            return true;
    return text.size() > head && text.find(':', head) != std::string_view::npos;
}

} // namespace

bool IsPlausibleHostName(std::string_view text) {
    if (!text.empty() && text.back() == '.')
        text.remove_suffix(1);
    if (text.empty() || text.size() > 253)
        return false;
    bool lastAllDigits = true;
    size_t start = 0;
    while (start <= text.size()) {
        size_t dot = text.find('.', start);
        if (dot == std::string_view::npos)
            dot = text.size();
        const std::string_view label = text.substr(start, dot - start);
        if (label.empty() || label.size() > 63 || label.front() == '-' || label.back() == '-')
            return false;
        lastAllDigits = true;
        for (const char c : label) {
            if (!IsLetterOrDigit(c) && c != '-' && c != '_')
                return false;
            if (c < '0' || c > '9')
                lastAllDigits = false;
        }
        start = dot + 1;
    }
    return !lastAllDigits;
}

namespace {

// An IPv6 text, or an IPv4-mapped one, which is located as the IPv4 address it holds; Malformed when
// the text is no IPv6 address.
TInputText ClassifyIPv6(std::string_view text) {
    TInputText input;
    bool canonical = false;
    if (!StrToIPv6(text, input.Address6, canonical))
        return {};
    input.Kind = TInputKind::Address;
    if (IsIPv4Mapped(input.Address6)) {
        input.Address = MappedIPv4(input.Address6);
        input.Address6 = {};
    } else {
        input.IsIPv6 = true;
        input.AsWritten = canonical;
    }
    return input;
}

// The window's reading: the system's parsers, and a host name for whatever they refuse.
TInputText ClassifyLenient(std::string_view text) {
    if (text.empty())
        return {};
    if (TIPv4 quad; ReadDottedQuad(text, quad))
        return {TInputKind::Address, false, quad, {}, true};
    if (const auto address = ParseAddress(text))
        return {TInputKind::Address, false, *address, {}, false};
    if (HasColon(text)) {
        const TInputText input = ClassifyIPv6(text);
        if (input.Kind == TInputKind::Address)
            return input;
    }
    return {TInputKind::HostName, false, 0, {}, false};
}

} // namespace

TInputText ClassifyInput(std::string_view text, TInputReading reading) {
    if (reading == TInputReading::Lenient)
        return ClassifyLenient(text);
    if (TIPv4 quad; ReadDottedQuad(text, quad))
        return {TInputKind::Address, false, quad, {}, true};
    // No text with a ':' is an IPv4 form or a host name, and every IPv6 text has one; the IPv6 reader
    // refuses blanks and control characters itself. A text with a ':' that is no IPv6 address is
    // malformed, as no host name has one.
    if (HasColon(text))
        return ClassifyIPv6(text);
    if (text.empty() || HasBlankOrControl(text))
        return {};
    if (const auto address = ParseAddress(text))
        return {TInputKind::Address, false, *address, {}, false};
    if (IsPlausibleHostName(text))
        return {TInputKind::HostName, false, 0, {}, false};
    return {};
}
