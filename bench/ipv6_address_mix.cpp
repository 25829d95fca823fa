// Writes the benchmarks' IPv6 address mix as text, one address a line in RFC 5952 form, for the
// scripts that time whole programs (bench/compare-maxminddb).
//
// Usage: ipv6_address_mix COUNT [GEOIP6]   (GEOIP6 defaults to /usr/share/tor/geoip6)

#include "IPv6AddressMix.h"

#include <cstdio>
#include <cstdlib>
#include <string>

int main(int argc, char** argv) {
    if (argc < 2 || argc > 3) {
        std::fprintf(stderr, "usage: %s COUNT [GEOIP6]\n", argv[0]);
        return 2;
    }
    const std::string table = argc == 3 ? argv[2] : TorGeoip6Path;
    const std::vector<TGeoip6Range> ranges = ReadGeoip6Ranges(table);
    if (ranges.empty()) {
        std::fprintf(stderr, "%s: no ranges in %s (is tor-geoipdb installed?)\n", argv[0], table.c_str());
        return 2;
    }
    std::string out;
    char text[IPv6TextMax];
    for (const TIPv6 address : IPv6AddressMix(ranges, std::strtoull(argv[1], nullptr, 10))) {
        out.append(text, WriteIPv6Text(address, text));
        out += '\n';
    }
    return std::fwrite(out.data(), 1, out.size(), stdout) == out.size() && std::fflush(stdout) == 0 ? 0 : 1;
}
