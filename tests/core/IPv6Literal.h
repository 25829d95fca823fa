#pragma once
// IPv6 addresses written in a test's source, where the text is known to be good.

#include "address/IPv6Address.h"

namespace ipv6_test {

inline TIPv6 A(const char* text) { return *StrToIPv6(text); }

} // namespace ipv6_test
