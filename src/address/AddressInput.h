#pragma once
// What one input to locate is: an address, a host name to resolve, or neither.

#include "IPv4Address.h"
#include "IPv6Address.h"

#include <string_view>

enum class TInputKind { Address, HostName, Malformed };

struct TInputText {
    TInputKind Kind = TInputKind::Malformed;
    bool IsIPv6 = false; // for TInputKind::Address: Address6 rather than Address
    TIPv4 Address = 0;   // for TInputKind::Address
    TIPv6 Address6;
    // The text is the address's own written form: "10.1.2.3", or "2001:db8::1" as RFC 5952 writes it.
    bool AsWritten = false;
};

// How an input is read. Strict, for the command line, the Python module and the bulk lookup: the text
// must be an address and nothing else, or a plausible host name. Lenient, for the window's edit, where a
// person types or pastes one address: the system's reading of the IPv4 forms first, which takes
// "1.2.3.4 junk" as 1.2.3.4, and any text that is no address is a host name for the resolver to judge.
enum class TInputReading { Strict, Lenient };

// Strict: a plain dotted quad first (cheap), then an IPv6 text (one with a ':'; an IPv4-mapped address
// is the IPv4 address it holds), then the system's numeric IPv4 forms ("10.1", "0x0A.0.0.1", octal); a
// text with blanks or control characters inside is never an address, although inet_aton would read
// "1.2.3.4 junk" as 1.2.3.4. Otherwise a plausible host name, or malformed.
// Lenient: the system's IPv4 forms (inet_aton, trailing blanks and whatever follows them ignored), then
// an IPv6 text; any other text that is not empty is a host name.
TInputText ClassifyInput(std::string_view text, TInputReading reading = TInputReading::Strict);

// Letters, digits, '-' and '_' in dot-separated labels of 1 to 63 characters, none starting or ending
// with '-', at most 253 characters (one final dot allowed), and a last label that is not all digits
// (so that "1.2.3.400" is a bad address rather than a name to look up).
bool IsPlausibleHostName(std::string_view text);
