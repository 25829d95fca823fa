#include "BuildIPv6.h"

#include "database/IPv6CidrCover.h"

#include <algorithm>
#include <set>

namespace {
// A run of addresses that one record wins.
struct TPiece6 {
    TIPv6 First;
    TIPv6 Last;
    uint32_t Index; // into the records
};

struct TEvent6 {
    TIPv6 At;
    uint32_t Index;
    bool Start;
};

constexpr TIPv6Count MaxCount = ~TIPv6Count{0};

// last - first: the size less one, exact even for the whole space.
TIPv6Count Span(TIPv6 first, TIPv6 last) {
    return ((static_cast<TIPv6Count>(last.Hi) << 64) | last.Lo) - ((static_cast<TIPv6Count>(first.Hi) << 64) | first.Lo);
}

// Sweeps the record boundaries in address order; between two boundaries the covering record that was
// read last owns the addresses. A record that ends at the last address has no end boundary: the sweep
// closes it at the end of the space.
std::vector<TPiece6> ResolveOverlaps(const std::vector<TBuildRecord6>& records, TIPv6BuildReport& report) {
    std::vector<TEvent6> events;
    events.reserve(records.size() * 2);
    for (uint32_t i = 0; i < records.size(); ++i) {
        events.push_back({records[i].First, i, true});
        if (records[i].Last != IPv6Highest)
            events.push_back({NextIPv6(records[i].Last), i, false});
    }
    std::sort(events.begin(), events.end(), [](const TEvent6& a, const TEvent6& b) { return a.At < b.At; });

    std::set<uint32_t> active;
    std::vector<TPiece6> pieces;
    pieces.reserve(records.size());
    for (size_t k = 0; k < events.size();) {
        const TIPv6 at = events[k].At;
        for (; k < events.size() && events[k].At == at; ++k) {
            if (events[k].Start)
                active.insert(events[k].Index);
            else
                active.erase(events[k].Index);
        }
        if (active.empty())
            continue;
        const TIPv6 last = k == events.size() ? IPv6Highest : PreviousIPv6(events[k].At);
        const uint32_t owner = *active.rbegin();
        if (active.size() > 1) {
            const TIPv6Count size = IPv6RangeSize(at, last);
            report.OverlapAddresses = AddIPv6Counts(report.OverlapAddresses, size);
            const TBuildRecord6& winner = records[owner];
            for (const uint32_t other : active)
                if (records[other].Code != winner.Code || records[other].NIC != winner.NIC) {
                    report.ChangedAddresses = AddIPv6Counts(report.ChangedAddresses, size);
                    break;
                }
        }
        if (!pieces.empty() && pieces.back().Index == owner && NextIPv6(pieces.back().Last) == at)
            pieces.back().Last = last;
        else
            pieces.push_back({at, last, owner});
    }
    return pieces;
}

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

TIPv6Count IPv6RangeSize(TIPv6 first, TIPv6 last) {
    const TIPv6Count span = Span(first, last);
    return span == MaxCount ? MaxCount : span + 1;
}

TIPv6Count AddIPv6Counts(TIPv6Count a, TIPv6Count b) { return a > MaxCount - b ? MaxCount : a + b; }

std::vector<TImageIPv6Segment> BuildIPv6Segments(const std::vector<TBuildRecord6>& records, bool merge,
                                                 TIPv6BuildReport& report) {
    report.Records = records.size();
    const std::vector<TPiece6> pieces = ResolveOverlaps(records, report);

    // What the overlaps did to each record. Sizes less one, which even the whole space fits: a record's
    // pieces keep sum(last - first) + pieces - 1 of its last - first.
    std::vector<uint32_t> pieceCount(records.size(), 0);
    std::vector<TIPv6Count> kept(records.size(), 0);
    for (const TPiece6& piece : pieces) {
        kept[piece.Index] += (pieceCount[piece.Index]++ == 0 ? 0 : 1) + Span(piece.First, piece.Last);
    }
    for (size_t i = 0; i < records.size(); ++i) {
        if (pieceCount[i] == 0) {
            ++report.Dropped[static_cast<size_t>(TDropReason::Overlapped)];
            auto& dropped = report.DroppedAddresses[static_cast<size_t>(TDropReason::Overlapped)];
            dropped = AddIPv6Counts(dropped, IPv6RangeSize(records[i]));
        } else if (kept[i] < Span(records[i].First, records[i].Last)) {
            ++report.TrimmedRecords;
            if (pieceCount[i] > 1)
                ++report.SplitRecords;
        }
    }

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
    for (const TPiece6& piece : pieces) {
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
