/*
 * Turns records into prefixes in stages: overlaps are resolved into pieces, touching pieces are
 * joined if asked, and each resulting run is cut into prefixes. The report is filled along the
 * way, its address, country and registry counts last, from the finished segments.
 */
#include "BuildIPv6.h"

#include "RecordOverlaps.h"
#include "model/IPv6CidrCover.h"

#include <algorithm>

namespace {
uint64_t PrefixCount(TIPv6 first, TIPv6 last) {
    uint64_t count = 0;
    ForEachIPv6Prefix(first, last, [&](TIPv6, int) { ++count; });
    return count;
}
} // namespace

std::vector<TImageIPv6Segment> BuildIPv6Segments(const std::vector<TBuildRecord6>& records, bool merge,
                                                 TIPv6BuildReport& report) {
    report.Records = records.size();
    const std::vector<TOverlapPiece<TIPv6>> pieces = ResolveOverlaps(records, report);
    CountOverlapEffects(records, pieces, report);

    std::vector<TImageIPv6Segment> segments;
    // Only a starting size: one piece can need several prefixes.
    segments.reserve(pieces.size());
    // What the pieces would take without merging, as the base for MergedSegments. Two touching /33
    // halves of one /32 count 2 here and give 1 segment when merged, so 1 is saved.
    uint64_t unmerged = 0;
    for (const TOverlapPiece<TIPv6>& piece : pieces)
        unmerged += PrefixCount(piece.First, piece.Last);
    // Every run, merged or not, becomes the fewest prefixes that cover it.
    ForEachMergedRun(
        records, std::span<const TOverlapPiece<TIPv6>>(pieces), merge, [](TIPv6, TIPv6) { return true; },
        [&](TIPv6 first, TIPv6 last, const TBuildRecord6& record, uint32_t date) {
            ForEachIPv6Prefix(first, last, [&](TIPv6 prefix, int length) {
                segments.push_back(TImageIPv6Segment{prefix, static_cast<uint8_t>(length), date, record.Code, record.NIC,
                                                     record.Assigned});
            });
        });
    // Cannot wrap below zero: covering a joined run never takes more prefixes than covering its
    // parts.
    report.MergedSegments = unmerged - segments.size();
    report.Segments = segments.size();

    std::vector<uint8_t> countryUsed(65536, 0), registryUsed(65536, 0);
    for (const TImageIPv6Segment& segment : segments) {
        report.Addresses = AddIPv6Counts(report.Addresses, IPv6RangeSize(segment.First, PrefixLast(segment.First, segment.PrefixLength)));
        // Adds 1 only while the flag is still clear, so the flag must be set after this.
        report.Countries += countryUsed[segment.Code] == 0;
        countryUsed[segment.Code] = 1;
        report.Registries += registryUsed[segment.NIC] == 0;
        registryUsed[segment.NIC] = 1;
    }
    return segments;
}
