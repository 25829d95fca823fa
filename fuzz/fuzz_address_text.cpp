// StrToInt64 and StrToIPv4 against the reference conversions, IPv4ToStr against StrToIPv4 for every
// address the input names, and the plain dotted-quad reader against IPv4ToStr: it reads exactly the
// texts that are the dotted form of their own address. StrToIPv6 against inet_pton, and its canonical
// answer against IPv6ToStr: true exactly for the text IPv6ToStr writes.

#include "FuzzSupport.h"
#include "ReferenceText.h"

#include "address/AddressText.h"
#include "address/DottedQuad.h"
#include "address/IPv6Address.h"

#include <arpa/inet.h>

#include <cinttypes>
#include <cstring>
#include <optional>
#include <string_view>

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

    if (const std::optional<TIPv4> quad = ParseDottedQuad(text))
        FUZZ_CHECK(IPv4ToStr(*quad) == text, "ParseDottedQuad(\"%s\") read %08X, whose text differs",
                   Printable(text).c_str(), *quad);

    if (size < 64 && text.find('\0') == std::string_view::npos) {
        unsigned char bytes[16];
        const bool accepted = inet_pton(AF_INET6, std::string(text).c_str(), bytes) == 1;
        bool canonical = false;
        const std::optional<TIPv6> address = StrToIPv6(text, canonical);
        FUZZ_CHECK(accepted == address.has_value(), "StrToIPv6(\"%s\"): inet_pton %s it", Printable(text).c_str(),
                   accepted ? "accepts" : "refuses");
        if (address) {
            FUZZ_CHECK(*address == IPv6FromBytes(bytes), "StrToIPv6(\"%s\") differs from inet_pton",
                       Printable(text).c_str());
            FUZZ_CHECK(canonical == (IPv6ToStr(*address) == text), "StrToIPv6(\"%s\"): canonical is %d, written %s",
                       Printable(text).c_str(), canonical, IPv6ToStr(*address).c_str());
        }
    }

    if (size >= 4) {
        uint32_t address;
        std::memcpy(&address, data, 4);
        const std::string dotted = IPv4ToStr(address);
        FUZZ_CHECK(StrToIPv4(dotted) == address, "StrToIPv4(IPv4ToStr(%08X)) = %08X via \"%s\"", address,
                   StrToIPv4(dotted), dotted.c_str());
        FUZZ_CHECK(ParseDottedQuad(dotted) == address, "ParseDottedQuad(\"%s\") does not give %08X",
                   dotted.c_str(), address);
    }
    return 0;
}
