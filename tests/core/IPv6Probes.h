#pragma once
// Addresses that test an IPv6 lookup against the model: both ends of every segment, one address either
// side of it, one inside it at random, the ends of the space, and random addresses over 2000::/3, most of
// them in no segment.

#include "address/IPv6Address.h"
#include "model/IPv6Model.h"

#include <random>
#include <vector>

namespace ipv6_test {

inline std::vector<TIPv6> Probes(const TIPv6Model& model, std::mt19937_64& random, int randomCount) {
    std::vector<TIPv6> probes = {TIPv6{}, IPv6Highest, TIPv6{0x2000000000000000ull, 0}};
    for (const TIPv6Segment& segment : model.Segments()) {
        probes.push_back(segment.First);
        probes.push_back(segment.Last());
        probes.push_back(PreviousIPv6(segment.First));
        probes.push_back(NextIPv6(segment.Last()));
        probes.push_back(segment.First | (IPv6HostMask(segment.PrefixLength) & TIPv6{random(), random()}));
    }
    for (int i = 0; i < randomCount; ++i)
        probes.push_back(TIPv6{0x2000000000000000ull | (random() >> 3), random()});
    return probes;
}

} // namespace ipv6_test
