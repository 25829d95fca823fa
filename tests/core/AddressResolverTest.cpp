// Texts and host names to addresses of either family, for the window and the command line alike.

#include "address/AddressInput.h"
#include "address/AddressResolver.h"
#include "address/AddressText.h"
#include "base/Exception.h"

#include <gtest/gtest.h>

namespace {

TIPAddress V4(TIPv4 address) { return TIPAddress::FromIPv4(address); }
TIPAddress V6(const char* text) { return TIPAddress::FromIPv6(*StrToIPv6(text)); }

// The address an input classified as one holds, of its family.
std::optional<TIPAddress> AddressOf(const TInputText& input) {
    if (input.Kind != TInputKind::Address)
        return std::nullopt;
    return input.IsIPv6 ? TIPAddress::FromIPv6(input.Address6) : TIPAddress::FromIPv4(input.Address);
}

std::string Shown(const TIPAddress& address) {
    return address.IsIPv6 ? IPv6ToStr(address.V6) : IPv4ToStr(address.V4);
}

} // namespace

TEST(AddressResolver, ParsesBothFamiliesAndUnwrapsMappedAddresses) {
    struct TCase {
        const char* Text;
        std::optional<TIPAddress> Address;
        const char* Shown; // the address's text
    };
    const TCase cases[] = {
        {"8.8.8.8", V4(0x08080808u), "8.8.8.8"},
        {"10.1", V4(0x0A000001u), "10.0.0.1"},
        {"1.2.3.4 junk", V4(0x01020304u), "1.2.3.4"}, // the system's IPv4 parser stops at a blank
        {"2001:DB8:0:0:0:0:0:1", V6("2001:db8::1"), "2001:db8::1"},
        {"2001:0db8:0000:0000:0001:0000:0000:0001", V6("2001:db8::1:0:0:1"), "2001:db8::1:0:0:1"},
        {"::", V6("::"), "::"},
        {"::1.2.3.4", V6("::102:304"), "::102:304"}, // IPv4-compatible, not mapped: an IPv6 address
        {"::ffff:8.8.8.8", V4(0x08080808u), "8.8.8.8"},
        {"::FFFF:0808:0404", V4(0x08080404u), "8.8.4.4"},
        {"0:0:0:0:0:ffff:c000:201", V4(0xC0000201u), "192.0.2.1"},
        {"::ffff:1:8.8.8.8", V6("::ffff:1:808:808"), "::ffff:1:808:808"},
        {"2001:db8::1%eth0", std::nullopt, ""},
        {"2001:db8::/32", std::nullopt, ""},
        {"2001:db8:::1", std::nullopt, ""},
        {"12345::", std::nullopt, ""},
        {"example.org", std::nullopt, ""},
        {"", std::nullopt, ""},
    };
    // The window's reading of its edit; a text that is none of these goes to the resolver.
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Text);
        const std::optional<TIPAddress> parsed = AddressOf(ClassifyInput(c.Text, TInputReading::Lenient));
        EXPECT_EQ(parsed, c.Address);
        if (parsed) {
            EXPECT_EQ(Shown(*parsed), c.Shown);
        }
    }
}

TEST(AddressResolver, NumericHostsKeepToTheChosenFamily) {
    // Numeric texts resolve without any name service, so these need neither a network nor a hosts file.
    EXPECT_EQ(ResolveHost("::1", TAddressFamily::Any), V6("::1"));
    EXPECT_EQ(ResolveHost("::1", TAddressFamily::IPv6), V6("::1"));
    EXPECT_EQ(ResolveHost("127.0.0.2", TAddressFamily::Any), V4(0x7F000002u));
    EXPECT_EQ(ResolveHost("127.0.0.2", TAddressFamily::IPv4), V4(0x7F000002u));
    EXPECT_THROW(ResolveHost("::1", TAddressFamily::IPv4), Exception);
    EXPECT_THROW(ResolveHost("127.0.0.2", TAddressFamily::IPv6), Exception);
}

TEST(AddressResolver, AHostNamePrefersItsIPv4Address) {
    // localhost has an IPv4 address in every hosts file; it wins whatever else the name has.
    EXPECT_EQ(ResolveHost("localhost", TAddressFamily::Any), V4(0x7F000001u));
    EXPECT_EQ(ResolveHost("localhost", TAddressFamily::IPv4), V4(0x7F000001u));
}

TEST(AddressResolver, UnknownNameRaisesTheResolversMessage) {
    try {
        // A label longer than DNS allows: the resolver refuses it without sending a query anywhere.
        ResolveHost(std::string(64, 'a') + ".invalid", TAddressFamily::Any);
        FAIL() << "no exception";
    } catch (const Exception& e) {
        EXPECT_FALSE(e.Message().empty());
    }
}
