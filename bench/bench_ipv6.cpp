// The IPv6 side of a world-size database (600,000 prefixes, about what tor's geoip6 table gives): load
// time and heap bytes per segment for both link scopes, the lookup index's own heap bytes, and the time
// of one lookup by bisection and by the index.
//
// The prefixes are generated deterministically in the registries' real blocks, /19 to /64 with runs of
// longer ones, in address order with gaps, as the builder writes them: a plain binary body with empty
// IPv4 sections and the IPv6 section.
//
// The Tor* benchmarks look up in tor's geoip6 table itself (/usr/share/tor/geoip6, cut into prefixes as
// the builder cuts it; very uneven: one /28 holds tens of thousands of ranges) with the command line's
// bulk mix of IPv6AddressMix.h, which bench/compare-maxminddb runs through ornavo-cli too, and
// TorParseText reads that mix's texts back (RFC 5952, as the bulk input holds them). They skip when
// the file is absent.
//
// Run: build-*/bench/bench_ipv6 [--benchmark_filter=...]

#include "address/AddressText.h"
#include "model/CountryTable.h"
#include "base/HugePages.h"
#include "model/IPv4Database.h"
#include "model/IPv6CidrCover.h"
#include "lookup/IPv6Index.h"
#include "format/IPv6Section.h"
#include "IPv6AddressMix.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <random>
#include <stdexcept>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

constexpr int SegmentCount = 600000;

std::vector<TIPv6Segment> MakeSegments() {
    std::mt19937_64 random(20140630);
    std::vector<TCountryCode> codes;
    for (const TCountryRec& row : CountryTable)
        if (row.Code[0] != '-')
            codes.push_back(PackCode(row.Code[0], row.Code[1]));
    // The registries' large blocks, in order, each filled with its share of the prefixes.
    const struct {
        uint64_t Hi;
        TNicCode Nic;
    } blocks[] = {{0x2001020000000000, 4}, {0x2001400000000000, 3}, {0x2400000000000000, 4},
                  {0x2600000000000000, 2}, {0x2800000000000000, 5}, {0x2a00000000000000, 3},
                  {0x2a10000000000000, 3}, {0x2c00000000000000, 1}};
    std::vector<TIPv6Segment> segments;
    segments.reserve(SegmentCount);
    const int perBlock = SegmentCount / static_cast<int>(std::size(blocks));
    for (const auto& block : blocks) {
        // A block that the one before overran starts where that one ended: the prefixes never overlap.
        TIPv6 next = std::max(TIPv6{block.Hi, 0}, segments.empty() ? TIPv6{} : NextIPv6(segments.back().Last()));
        for (int i = 0; i < perBlock; ++i) {
            const unsigned shape = static_cast<unsigned>(random() % 20);
            const int length = shape < 2 ? 29 + static_cast<int>(random() % 4)
                               : shape < 14 ? 32 + static_cast<int>(random() % 17)
                                            : 48 + static_cast<int>(random() % 17);
            TIPv6 start = next;
            if (!IsPrefixStart(start, length))
                start = NextIPv6(PrefixLast(start, length));
            if (random() % 4 == 0)
                start = NextIPv6(PrefixLast(NextIPv6(PrefixLast(start, length)), length));
            TIPv6Segment segment;
            segment.First = start;
            segment.PrefixLength = static_cast<uint8_t>(length);
            segment.Code = codes[random() % codes.size()];
            segment.NIC = block.Nic;
            segment.Date = 20000101 + static_cast<uint32_t>(random() % 140000);
            segments.push_back(segment);
            next = NextIPv6(segment.Last());
        }
    }
    return segments;
}

struct TData {
    std::vector<TIPv6Segment> Segments = MakeSegments();
    std::string Path;

    TData() {
        std::string body(12, '\0'); // no registries, no countries, no blocks
        body.append(reinterpret_cast<const char*>(IPv6SectionMarker.data()), IPv6SectionMarker.size());
        const auto count = static_cast<uint32_t>(Segments.size());
        for (int i = 0; i < 4; ++i)
            body += static_cast<char>(count >> (8 * i));
        unsigned char record[IPv6RecordSize];
        for (const TIPv6Segment& segment : Segments) {
            EncodeIPv6Record(segment, record);
            body.append(reinterpret_cast<const char*>(record), sizeof record);
        }
        char name[] = "/tmp/ornavo-bench-ipv6-XXXXXX";
        const int fd = mkstemp(name);
        if (fd < 0)
            throw std::runtime_error("mkstemp failed");
        ::close(fd);
        Path = name;
        std::ofstream(Path, std::ios::binary) << "IPBB100020140630" << body;
    }
    ~TData() { std::remove(Path.c_str()); }
};

TData& Data() {
    static TData data;
    return data;
}

void Load(benchmark::State& state, TLinkScope scope) {
    size_t heap = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto database = std::make_unique<TIPv4Database>();
        const size_t before = HeapBytesInUse();
        state.ResumeTiming();
        database->LoadFromFile(Data().Path, scope);
        state.PauseTiming();
        heap = HeapBytesInUse() - before;
        if (database->IPv6().SegmentCount() != SegmentCount)
            state.SkipWithError("wrong number of segments");
        database.reset();
        state.ResumeTiming();
    }
    state.counters["ns/segment"] = benchmark::Counter(SegmentCount * 1e-9, benchmark::Counter::kIsIterationInvariantRate |
                                                                               benchmark::Counter::kInvert);
    state.counters["heap B/segment"] = static_cast<double>(heap) / SegmentCount;
}

// A loaded database, its index, and addresses to look up: half inside segments, half anywhere in the
// registries' space.
struct TLookup {
    std::unique_ptr<TIPv4Database> Database = std::make_unique<TIPv4Database>();
    std::unique_ptr<TIPv6Index> Index;
    std::vector<TIPv6> Addresses;
    double IndexHeap = 0; // bytes a segment

    TLookup() {
        // ORNAVO_BENCH_DB names a real database to look up in instead, such as the one ./run makes.
        const char* real = std::getenv("ORNAVO_BENCH_DB");
        Database->LoadFromFile(real ? real : Data().Path, TLinkScope::Lookup);
        const size_t before = HeapBytesInUse();
        Index = std::make_unique<TIPv6Index>(Database->IPv6());
        IndexHeap = static_cast<double>(HeapBytesInUse() - before) / Database->IPv6().SegmentCount();
        if (!Index->Built())
            throw std::runtime_error("the generated prefixes overlap");
        std::mt19937_64 random(6);
        const auto& segments = Database->IPv6().Segments();
        for (int i = 0; i < 1 << 20; ++i) {
            if (i % 2 == 0) {
                const TIPv6Segment& s = segments[random() % segments.size()];
                Addresses.push_back(s.First | (IPv6HostMask(s.PrefixLength) & TIPv6{random(), random()}));
            } else {
                Addresses.push_back(TIPv6{0x2000000000000000ull | (random() % (uint64_t{0xd} << 56)), random()});
            }
        }
    }
};

TLookup& Lookup() {
    static TLookup lookup;
    return lookup;
}

void FindBisection(benchmark::State& state) {
    const TLookup& lookup = Lookup();
    size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(lookup.Database->IPv6().FindSegment(lookup.Addresses[i]));
        i = (i + 1) & (lookup.Addresses.size() - 1);
    }
    state.SetItemsProcessed(state.iterations());
}

void FindIndex(benchmark::State& state) {
    const TLookup& lookup = Lookup();
    size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(lookup.Index->Find(lookup.Addresses[i]));
        i = (i + 1) & (lookup.Addresses.size() - 1);
    }
    state.SetItemsProcessed(state.iterations());
    state.counters["index heap B/segment"] = lookup.IndexHeap;
}

BENCHMARK_CAPTURE(Load, Full, TLinkScope::Full)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Load, Lookup, TLinkScope::Lookup)->Unit(benchmark::kMillisecond);
void FindIndexMany(benchmark::State& state) {
    const TLookup& lookup = Lookup();
    std::vector<int> found(4096);
    size_t i = 0;
    for (auto _ : state) {
        lookup.Index->FindMany(&lookup.Addresses[i], found.data(), found.size());
        benchmark::DoNotOptimize(found.data());
        i = (i + found.size()) & (lookup.Addresses.size() - 1);
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(found.size()));
}

BENCHMARK(FindBisection);
BENCHMARK(FindIndex);
BENCHMARK(FindIndexMany);

// tor's geoip6 ranges as prefixes in a model, its index, and 2^20 addresses in the bulk mix.
struct TTorLookup {
    TIPv6Model Model; // unlinked: the lookup reads the starts and prefix lengths only
    std::unique_ptr<TIPv6Index> Index;
    std::vector<TIPv6> Addresses;
    double IndexHeap = 0; // bytes a segment

    TTorLookup() {
        const std::vector<TGeoip6Range> ranges = ReadGeoip6Ranges();
        if (ranges.empty())
            return;
        std::vector<TIPv6Segment> segments;
        for (const TGeoip6Range& range : ranges)
            ForEachIPv6Prefix(range.First, range.Last, [&](TIPv6 prefix, int length) {
                TIPv6Segment segment;
                segment.First = prefix;
                segment.PrefixLength = static_cast<uint8_t>(length);
                segment.Code = PackCode(range.Code[0], range.Code[1]);
                segments.push_back(segment);
            });
        std::sort(segments.begin(), segments.end(),
                  [](const TIPv6Segment& a, const TIPv6Segment& b) { return a.First < b.First; });
        for (const TIPv6Segment& segment : segments)
            Model.AddSegment(segment);
        const size_t before = HeapBytesInUse();
        Index = std::make_unique<TIPv6Index>(Model);
        IndexHeap = static_cast<double>(HeapBytesInUse() - before) / Model.SegmentCount();
        Addresses = IPv6AddressMix(ranges, size_t{1} << 20);
    }
};

TTorLookup& TorLookup() {
    static TTorLookup lookup;
    return lookup;
}

bool TorSkipped(benchmark::State& state) {
    if (TorLookup().Index && TorLookup().Index->Built())
        return false;
    state.SkipWithError(TorLookup().Index ? "tor's geoip6 prefixes overlap: the index is unbuilt"
                                          : "no /usr/share/tor/geoip6: the tor-geoipdb package is not installed");
    return true;
}

void TorFindBisection(benchmark::State& state) {
    if (TorSkipped(state))
        return;
    const TTorLookup& lookup = TorLookup();
    size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(lookup.Model.FindSegment(lookup.Addresses[i]));
        i = (i + 1) & (lookup.Addresses.size() - 1);
    }
    state.SetItemsProcessed(state.iterations());
    state.counters["segments"] = lookup.Model.SegmentCount();
}

void TorFindIndex(benchmark::State& state) {
    if (TorSkipped(state))
        return;
    const TTorLookup& lookup = TorLookup();
    size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(lookup.Index->Find(lookup.Addresses[i]));
        i = (i + 1) & (lookup.Addresses.size() - 1);
    }
    state.SetItemsProcessed(state.iterations());
    state.counters["index heap B/segment"] = lookup.IndexHeap;
}

void TorFindIndexMany(benchmark::State& state) {
    if (TorSkipped(state))
        return;
    const TTorLookup& lookup = TorLookup();
    std::vector<int> found(4096);
    size_t i = 0;
    for (auto _ : state) {
        lookup.Index->FindMany(&lookup.Addresses[i], found.data(), found.size());
        benchmark::DoNotOptimize(found.data());
        i = (i + found.size()) & (lookup.Addresses.size() - 1);
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(found.size()));
}

// What a command pays before its first lookup.
void TorBuildIndex(benchmark::State& state) {
    if (TorSkipped(state))
        return;
    for (auto _ : state)
        benchmark::DoNotOptimize(TIPv6Index(TorLookup().Model).Built());
}

// The text of each address of the mix as the bulk input holds it (RFC 5952), read back.
void TorParseText(benchmark::State& state) {
    if (TorSkipped(state))
        return;
    static const std::vector<std::string> texts = [] {
        std::vector<std::string> all;
        for (const TIPv6 address : TorLookup().Addresses)
            all.push_back(IPv6ToStr(address));
        return all;
    }();
    size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(StrToIPv6(texts[i]));
        i = (i + 1) & (texts.size() - 1);
    }
    state.SetItemsProcessed(state.iterations());
}

BENCHMARK(TorBuildIndex)->Unit(benchmark::kMillisecond);
BENCHMARK(TorParseText);
BENCHMARK(TorFindBisection);
BENCHMARK(TorFindIndex);
BENCHMARK(TorFindIndexMany);

} // namespace

BENCHMARK_MAIN();
