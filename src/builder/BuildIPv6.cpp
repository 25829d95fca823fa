#include "BuildIPv6.h"

#include "RecordOverlaps.h"
#include "database/IPv6CidrCover.h"

#include <algorithm>

namespace {
constexpr TIPv6Count MaxCount = ~TIPv6Count{0};

uint64_t PrefixCount(TIPv6 first, TIPv6 last) {
    uint64_t count = 0;
    ForEachIPv6Prefix(first, last, [&](TIPv6, int) { ++count; });
    return count;
}
} // namespace

std::string IPv6CountText(TIPv6Count count) {
    std::string digits;
    do {
        digits.insert(digits.begin(), static_cast<char>('0' + static_cast<int>(count % 10)));
        count /= 10;
    } while (count != 0);
    return digits;
}

TIPv6Count IPv6Span(TIPv6 first, TIPv6 last) {
    return ((static_cast<TIPv6Count>(last.Hi) << 64) | last.Lo) - ((static_cast<TIPv6Count>(first.Hi) << 64) | first.Lo);
}

TIPv6Count IPv6RangeSize(TIPv6 first, TIPv6 last) {
    const TIPv6Count span = IPv6Span(first, last);
    return span == MaxCount ? MaxCount : span + 1;
}

TIPv6Count AddIPv6Counts(TIPv6Count a, TIPv6Count b) { return a > MaxCount - b ? MaxCount : a + b; }

std::vector<TImageIPv6Segment> BuildIPv6Segments(const std::vector<TBuildRecord6>& records, bool merge,
                                                 TIPv6BuildReport& report) {
    report.Records = records.size();
    const std::vector<TOverlapPiece<TIPv6>> pieces = ResolveOverlaps(records, report);
    CountOverlapEffects(records, pieces, report);

    std::vector<TImageIPv6Segment> segments;
    segments.reserve(pieces.size());
    uint64_t unmerged = 0;
    // A run of pieces that merging joins; without merging, each piece is a run of its own.
    TImageIPv6Segment run;
    TIPv6 runLast;
    bool open = false;
    const auto flush = [&] {
        if (!open)
            return;
        ForEachIPv6Prefix(run.First, runLast, [&](TIPv6 prefix, int length) {
            TImageIPv6Segment segment = run;
            segment.First = prefix;
            segment.PrefixLength = static_cast<uint8_t>(length);
            segments.push_back(segment);
        });
        open = false;
    };
    for (const TOverlapPiece<TIPv6>& piece : pieces) {
        const TBuildRecord6& record = records[piece.Index];
        unmerged += PrefixCount(piece.First, piece.Last);
        if (merge && open && runLast != IPv6Highest && NextIPv6(runLast) == piece.First && run.Code == record.Code &&
            run.NIC == record.NIC) {
            runLast = piece.Last;
            run.Date = std::max(run.Date, record.Date);
            continue;
        }
        flush();
        run = TImageIPv6Segment{piece.First, 0, record.Date, record.Code, record.NIC, record.Assigned};
        runLast = piece.Last;
        open = true;
    }
    flush();
    report.MergedSegments = unmerged - segments.size();
    report.Segments = segments.size();

    std::vector<uint8_t> countryUsed(65536, 0), registryUsed(65536, 0);
    for (const TImageIPv6Segment& segment : segments) {
        report.Addresses = AddIPv6Counts(report.Addresses, IPv6RangeSize(segment.First, PrefixLast(segment.First, segment.PrefixLength)));
        report.Countries += countryUsed[segment.Code] == 0;
        countryUsed[segment.Code] = 1;
        report.Registries += registryUsed[segment.NIC] == 0;
        registryUsed[segment.NIC] = 1;
    }
    return segments;
}
