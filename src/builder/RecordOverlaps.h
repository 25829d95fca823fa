#pragma once
// The builder's overlap and merge rules, the same for IPv4 and IPv6 records: where records overlap, the
// record read later wins the addresses they share; merging joins touching pieces of the same country and
// registry. The sweep cuts the records into the pieces each one wins and counts for the report what the
// overlaps did; the merge step gives the runs of pieces that become segments. Counts are kept the way each family's report holds them: plain
// 64-bit sums for IPv4, sums that saturate at 2^128 - 1 for IPv6.

#include "BuildTypes.h"
#include "IPv6Count.h"

#include <algorithm>
#include <cstdint>
#include <set>
#include <span>
#include <vector>

// What the sweep needs to know of an address family.
template <typename TAddress>
struct TAddressSpace;

template <>
struct TAddressSpace<TIPv4> {
    using TCount = uint64_t;
    static constexpr TIPv4 Highest = 0xFFFFFFFFu;
    static TIPv4 Next(TIPv4 address) { return address + 1; }
    static TIPv4 Previous(TIPv4 address) { return address - 1; }
    // The size less one, exact even for the whole space.
    static TCount Span(TIPv4 first, TIPv4 last) { return uint64_t{last} - first; }
    static TCount Count(TIPv4 first, TIPv4 last) { return Span(first, last) + 1; }
    static TCount Add(TCount a, TCount b) { return a + b; }
};

template <>
struct TAddressSpace<TIPv6> {
    using TCount = TIPv6Count;
    static constexpr TIPv6 Highest = IPv6Highest;
    static TIPv6 Next(TIPv6 address) { return NextIPv6(address); }
    static TIPv6 Previous(TIPv6 address) { return PreviousIPv6(address); }
    static TCount Span(TIPv6 first, TIPv6 last) { return IPv6Span(first, last); }
    static TCount Count(TIPv6 first, TIPv6 last) { return IPv6RangeSize(first, last); }
    static TCount Add(TCount a, TCount b) { return AddIPv6Counts(a, b); }
};

// A run of addresses that one record wins, inclusive.
template <typename TAddress>
struct TOverlapPiece {
    TAddress First;
    TAddress Last;
    uint32_t Index; // into the records
};

// Counts a dropped record, or a dropped run of addresses, under its reason.
template <typename TReport, typename TAddress>
void CountDrop(TReport& report, TDropReason reason, TAddress first, TAddress last) {
    using TSpace = TAddressSpace<TAddress>;
    ++report.Dropped[static_cast<size_t>(reason)];
    auto& addresses = report.DroppedAddresses[static_cast<size_t>(reason)];
    addresses = TSpace::Add(addresses, TSpace::Count(first, last));
}

// Sweeps the record boundaries in address order; between two boundaries the covering record that was
// read last owns the addresses. A record that ends at the last address has no end boundary: the sweep
// closes it at the end of the space. Counts the addresses that more than one record claims, and of
// those the ones where an overruled record named another country or registry.
template <typename TRecord, typename TReport>
auto ResolveOverlaps(const std::vector<TRecord>& records, TReport& report) {
    using TAddress = decltype(TRecord::First);
    using TSpace = TAddressSpace<TAddress>;
    struct TEvent {
        TAddress At;
        uint32_t Index;
        bool Start;
    };
    std::vector<TEvent> events;
    events.reserve(records.size() * 2);
    for (uint32_t i = 0; i < records.size(); ++i) {
        events.push_back({records[i].First, i, true});
        if (records[i].Last != TSpace::Highest)
            events.push_back({TSpace::Next(records[i].Last), i, false});
    }
    std::sort(events.begin(), events.end(), [](const TEvent& a, const TEvent& b) { return a.At < b.At; });

    // The records that cover the current address. Records are kept in the order they were read, so the
    // highest index is the one read last.
    std::set<uint32_t> active;
    std::vector<TOverlapPiece<TAddress>> pieces;
    pieces.reserve(records.size());
    for (size_t k = 0; k < events.size();) {
        const TAddress at = events[k].At;
        for (; k < events.size() && events[k].At == at; ++k) {
            if (events[k].Start)
                active.insert(events[k].Index);
            else
                active.erase(events[k].Index);
        }
        if (active.empty())
            continue;
        const TAddress last = k == events.size() ? TSpace::Highest : TSpace::Previous(events[k].At);
        const uint32_t owner = *active.rbegin();
        if (active.size() > 1) {
            const auto size = TSpace::Count(at, last);
            report.OverlapAddresses = TSpace::Add(report.OverlapAddresses, size);
            const TRecord& winner = records[owner];
            for (const uint32_t other : active)
                if (records[other].Code != winner.Code || records[other].NIC != winner.NIC) {
                    report.ChangedAddresses = TSpace::Add(report.ChangedAddresses, size);
                    break;
                }
        }
        if (!pieces.empty() && pieces.back().Index == owner && TSpace::Next(pieces.back().Last) == at)
            pieces.back().Last = last;
        else
            pieces.push_back({at, last, owner});
    }
    return pieces;
}

// What the overlaps did to each record: removed it (dropped as overlapped), trimmed it, or split it.
// Sizes less one, which even the whole space fits: a record's pieces keep sum(last - first) + pieces - 1
// of its last - first.
template <typename TRecord, typename TAddress, typename TReport>
void CountOverlapEffects(const std::vector<TRecord>& records, const std::vector<TOverlapPiece<TAddress>>& pieces,
                         TReport& report) {
    using TSpace = TAddressSpace<TAddress>;
    std::vector<uint32_t> pieceCount(records.size(), 0);
    std::vector<typename TSpace::TCount> kept(records.size(), 0);
    for (const TOverlapPiece<TAddress>& piece : pieces)
        kept[piece.Index] += (pieceCount[piece.Index]++ == 0 ? 0 : 1) + TSpace::Span(piece.First, piece.Last);
    for (size_t i = 0; i < records.size(); ++i) {
        if (pieceCount[i] == 0) {
            CountDrop(report, TDropReason::Overlapped, records[i].First, records[i].Last);
        } else if (kept[i] < TSpace::Span(records[i].First, records[i].Last)) {
            ++report.TrimmedRecords;
            if (pieceCount[i] > 1)
                ++report.SplitRecords;
        }
    }
}

// The runs of pieces that become segments: with merging, pieces that touch and whose records share
// country and registry join, dated with the newest date among them; without, each piece is a run of its
// own. allowed(runFirst, last) may refuse a join that would make a run too large for one segment. Calls
// emit(first, last, record, date) per run, record being the one that won the run's first piece.
template <typename TRecord, typename TAddress, typename TAllowed, typename TEmit>
void ForEachMergedRun(const std::vector<TRecord>& records, std::span<const TOverlapPiece<TAddress>> pieces, bool merge,
                      TAllowed&& allowed, TEmit&& emit) {
    using TSpace = TAddressSpace<TAddress>;
    if (pieces.empty())
        return;
    TOverlapPiece<TAddress> run = pieces.front();
    uint32_t date = records[run.Index].Date;
    for (const TOverlapPiece<TAddress>& piece : pieces.subspan(1)) {
        const TRecord& owner = records[run.Index];
        const TRecord& record = records[piece.Index];
        if (merge && run.Last != TSpace::Highest && TSpace::Next(run.Last) == piece.First && owner.Code == record.Code &&
            owner.NIC == record.NIC && allowed(run.First, piece.Last)) {
            run.Last = piece.Last;
            date = std::max(date, record.Date);
            continue;
        }
        emit(run.First, run.Last, owner, date);
        run = piece;
        date = record.Date;
    }
    emit(run.First, run.Last, records[run.Index], date);
}
