// Linking the IPv6 segments to the countries and registries of the database that holds them: apart
// from the model itself, which the database holds.
#include "IPv6Model.h"

#include "CodeCache.h"
#include "IPv4Database.h"
#include "address/AddressText.h"
#include "base/Exception.h"

#include <algorithm>

namespace {
// Groups the segment indexes by owner, keeping address order within each owner: a counting sort.
void GroupByOwner(const std::vector<int>& ownerOf, size_t owners, std::vector<uint32_t>& starts,
                  std::vector<uint32_t>& items) {
    starts.assign(owners + 1, 0);
    for (const int owner : ownerOf)
        ++starts[static_cast<size_t>(owner) + 1];
    for (size_t i = 1; i <= owners; ++i)
        starts[i] += starts[i - 1];
    items.assign(ownerOf.size(), 0);
    std::vector<uint32_t> next(starts.begin(), starts.end() - 1);
    for (size_t i = 0; i < ownerOf.size(); ++i)
        items[next[static_cast<size_t>(ownerOf[i])]++] = static_cast<uint32_t>(i);
}
} // namespace

void TIPv6Model::SortAndLink(const TIPv4Database& database, TLinkScope scope) {
    FCountryStarts.clear();
    FCountryItems.clear();
    FCenterStarts.clear();
    FCenterItems.clear();
    const bool fillLists = scope == TLinkScope::Full;
    // Each segment's owners, kept only to group the lists by them.
    std::vector<int> countryOf(fillLists ? FSegments.size() : 0), centerOf(fillLists ? FSegments.size() : 0);
    // One pass over tens of megabytes links every segment and sees whether they are in order already,
    // as a file's segments are. Otherwise they are sorted and linked once more, in address order: the
    // owners' lists follow it, and an unknown code is the first in that order, as it always was.
    const auto firstLess = [](const TIPv6Segment& a, const TIPv6Segment& b) { return a.First < b.First; };
    bool sorted = false;
    try {
        sorted = LinkSegments(database, countryOf, centerOf);
    } catch (const Exception&) {
        if (std::is_sorted(FSegments.begin(), FSegments.end(), firstLess))
            throw;
    }
    if (!sorted) {
        std::sort(FSegments.begin(), FSegments.end(), firstLess);
        LinkSegments(database, countryOf, centerOf);
    }
    // Every byte counts at 48 bytes a segment: no slack survives the load.
    if (FSegments.capacity() != FSegments.size())
        FSegments.shrink_to_fit();
    if (!fillLists || FSegments.empty())
        return;
    GroupByOwner(countryOf, static_cast<size_t>(database.CountryCount()), FCountryStarts, FCountryItems);
    GroupByOwner(centerOf, static_cast<size_t>(database.CenterCount()), FCenterStarts, FCenterItems);
}

bool TIPv6Model::LinkSegments(const TIPv4Database& database, std::vector<int>& countryOf, std::vector<int>& centerOf) {
    TCodeCache findCountry([&database](uint16_t code) { return database.FindCountry(code); });
    TCodeCache findCenter([&database](uint16_t code) { return database.FindCenter(code); });
    const bool keepOwners = !countryOf.empty();
    bool sorted = true;
    for (size_t i = 0; i < FSegments.size(); ++i) {
        TIPv6Segment& segment = FSegments[i];
        const int country = findCountry(segment.Code);
        if (country < 0)
            throw Exception(Format("Unknown country code: %s", CodeText(segment.Code).c_str()));
        const int center = findCenter(segment.NIC);
        if (center < 0)
            throw Exception(Format("Unknown NIC code: %u", static_cast<unsigned>(segment.NIC)));
        segment.Country = &database.GetCountry(country);
        segment.Center = &database.GetCenter(center);
        if (keepOwners) {
            countryOf[i] = country;
            centerOf[i] = center;
        }
        sorted = sorted && (i == 0 || !(segment.First < FSegments[i - 1].First));
    }
    return sorted;
}
