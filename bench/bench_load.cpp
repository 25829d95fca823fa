// Loading a world-size database (400,000 segments) in all six formats: time and heap bytes per segment,
// and beside them the time zlib and libbz2 alone need to decompress the same bodies.
//
// The data is generated deterministically: segments in address order with gaps, countries from the
// built-in table, five registries. The binary body is written in address order, as the builder writes
// it; the text body is grouped by registry, as the registries publish it, so the loader has to sort.
//
// Run: build-*/bench/bench_load [--benchmark_filter=...]; a summary with the ratios follows the table.

#include "address/AddressText.h"
#include "streams/BodyEncoder.h"
#include "model/CountryTable.h"
#include "base/HugePages.h"
#include "model/IPv4Database.h"

#include <benchmark/benchmark.h>
#include <bzlib.h>
#include <zlib.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fstream>
#include <functional>
#include <memory>
#include <random>
#include <stdexcept>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

constexpr int SegmentCount = 400000;
constexpr const char* StatsNames[] = {"", "iana", "arin", "ripencc", "apnic", "lacnic"};

struct TSegment {
    uint32_t Start, Count, Date;
    char Code[2];
    uint16_t Nic;
};

std::vector<TSegment> MakeSegments() {
    std::mt19937 random(20030301);
    std::vector<std::array<char, 2>> codes;
    for (const TCountryRec& row : CountryTable)
        if (row.Code[0] != '-')
            codes.push_back({row.Code[0], row.Code[1]});
    std::vector<TSegment> segments;
    segments.reserve(SegmentCount);
    uint64_t address = 1u << 24;
    // Sizes of real delegations: mostly /24 to /20, some larger, a few odd counts.
    const uint32_t sizes[] = {256, 256, 256, 512, 1024, 1024, 2048, 4096, 8192, 16384, 65536, 768, 1280};
    while (segments.size() < SegmentCount) {
        const uint32_t count = sizes[random() % std::size(sizes)];
        address += (random() % 4) * 256; // a gap now and then
        const auto& code = codes[random() % codes.size()];
        const uint16_t nic = static_cast<uint16_t>(1 + random() % 5);
        const uint32_t date = 19900101 + (random() % 25) * 10000 + (random() % 12) * 100 + random() % 28;
        segments.push_back({static_cast<uint32_t>(address), count, date, {code[0], code[1]}, nic});
        address += count;
    }
    if (address > 0xFFFFFFFFull)
        throw std::logic_error("segments beyond the address space");
    return segments;
}

void Put16(std::string& out, uint16_t v) {
    out += static_cast<char>(v & 0xFF);
    out += static_cast<char>(v >> 8);
}
void Put32(std::string& out, uint32_t v) {
    Put16(out, static_cast<uint16_t>(v & 0xFFFF));
    Put16(out, static_cast<uint16_t>(v >> 16));
}

std::string BinaryBody(const std::vector<TSegment>& segments) {
    std::string body;
    body.reserve(12 + segments.size() * 16);
    Put32(body, 0); // registries and countries: the built-in ones
    Put32(body, 0);
    Put32(body, static_cast<uint32_t>(segments.size()));
    for (const TSegment& s : segments) {
        Put32(body, s.Start);
        Put32(body, s.Count);
        Put32(body, s.Date);
        Put16(body, static_cast<uint16_t>((static_cast<unsigned char>(s.Code[0]) << 8) | static_cast<unsigned char>(s.Code[1])));
        Put16(body, s.Nic);
    }
    return body;
}

std::string TextBody(const std::vector<TSegment>& segments) {
    std::string body = "2|ripencc|20030301|400000|19830705|20030301|+0100\n"
                       "ripencc|*|ipv4|*|400000|summary\n";
    for (uint16_t nic = 1; nic <= 5; ++nic) {
        for (const TSegment& s : segments) {
            if (s.Nic != nic)
                continue;
            body += StatsNames[nic];
            body += '|';
            body.append(s.Code, 2);
            body += "|ipv4|" + IPv4ToStr(s.Start) + '|' + std::to_string(s.Count) + '|' + std::to_string(s.Date) +
                    (s.Count % 1024 == 0 ? "|allocated\n" : "|assigned\n");
        }
    }
    return body;
}

// The body as the builder's encoder stores it for the method '0', '1' or '2'.
std::string Compress(const std::string& body, char method) {
    std::string out;
    auto encoder = MakeBodyEncoder(static_cast<TBodyMethod>(method - '0'),
                                   [&out](const char* data, size_t count) { out.append(data, count); });
    encoder->Write(body.data(), body.size());
    encoder->Finish();
    return out;
}

// One database file of the six, on disk for the loader and in memory for the library-alone runs.
struct TFormat {
    const char* Tag;
    char Method;
    std::string Path;
    std::string Stored; // the body as stored after the header
    size_t BodySize = 0; // decompressed
};

class TFiles {
public:
    TFiles() {
        const std::vector<TSegment> segments = MakeSegments();
        const std::string bodies[2] = {TextBody(segments), BinaryBody(segments)};
        int index = 0;
        for (const char* tag : {"IPDB", "IPBB"}) {
            const std::string& body = bodies[tag[2] == 'B' ? 1 : 0];
            for (char method : {'0', '1', '2'}) {
                TFormat format{tag, method, Format(index++), Compress(body, method), body.size()};
                std::ofstream file(format.Path, std::ios::binary);
                file << tag << '1' << '0' << method << '0' << "20030301" << format.Stored;
                Formats.push_back(std::move(format));
            }
        }
    }
    ~TFiles() {
        for (const TFormat& format : Formats)
            std::remove(format.Path.c_str());
    }
    std::vector<TFormat> Formats;

private:
    static std::string Format(int index) {
        return "/tmp/ornavo-bench-load-" + std::to_string(getpid()) + "-" + std::to_string(index) + ".ip4";
    }
};

TFiles& Files() {
    static TFiles files;
    return files;
}

// zlib alone: inflate the stored body from memory into a 64 KiB buffer until the end of the stream.
size_t InflateAlone(const std::string& stored) {
    z_stream z{};
    if (inflateInit(&z) != Z_OK)
        throw std::runtime_error("inflateInit failed");
    std::vector<Bytef> out(65536);
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(stored.data()));
    z.avail_in = static_cast<uInt>(stored.size());
    size_t total = 0;
    int result = Z_OK;
    while (result == Z_OK) {
        z.next_out = out.data();
        z.avail_out = static_cast<uInt>(out.size());
        result = inflate(&z, Z_NO_FLUSH);
        total += out.size() - z.avail_out;
    }
    inflateEnd(&z);
    if (result != Z_STREAM_END)
        throw std::runtime_error("inflate failed");
    return total;
}

// libbz2 alone, the same way, in the fast decoding mode the loader uses.
size_t Bunzip2Alone(const std::string& stored) {
    bz_stream bz{};
    if (BZ2_bzDecompressInit(&bz, 0, 0) != BZ_OK)
        throw std::runtime_error("BZ2_bzDecompressInit failed");
    std::vector<char> out(65536);
    bz.next_in = const_cast<char*>(stored.data());
    bz.avail_in = static_cast<unsigned int>(stored.size());
    size_t total = 0;
    int result = BZ_OK;
    while (result == BZ_OK) {
        bz.next_out = out.data();
        bz.avail_out = static_cast<unsigned int>(out.size());
        result = BZ2_bzDecompress(&bz);
        total += out.size() - bz.avail_out;
    }
    BZ2_bzDecompressEnd(&bz);
    if (result != BZ_STREAM_END)
        throw std::runtime_error("BZ2_bzDecompress failed");
    return total;
}

size_t DecompressAlone(const TFormat& format) {
    return format.Method == '1' ? InflateAlone(format.Stored) : Bunzip2Alone(format.Stored);
}

// Time per iteration over the segments, in nanoseconds.
benchmark::Counter NsPerSegment() {
    return benchmark::Counter(SegmentCount * 1e-9,
                              benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void Load(benchmark::State& state, size_t which) {
    const TFormat& format = Files().Formats.at(which);
    size_t heap = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto database = std::make_unique<TIPv4Database>();
        const size_t before = HeapBytesInUse();
        state.ResumeTiming();
        database->LoadFromFile(format.Path);
        state.PauseTiming();
        heap = HeapBytesInUse() - before;
        if (database->BlockCount() != SegmentCount)
            state.SkipWithError("wrong number of segments");
        database.reset();
        state.ResumeTiming();
    }
    state.counters["ns/segment"] = NsPerSegment();
    state.counters["heap B/segment"] = static_cast<double>(heap) / SegmentCount;
}

void Alone(benchmark::State& state, size_t which) {
    const TFormat& format = Files().Formats.at(which);
    for (auto _ : state)
        benchmark::DoNotOptimize(DecompressAlone(format));
    state.counters["ns/segment"] = NsPerSegment();
}

const char* MethodName(char method) { return method == '0' ? "plain" : method == '1' ? "zlib" : "bzip2"; }

// Processor time of this process: the machine may be shared, and the loader runs on one thread.
double ProcessNanoseconds() {
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) * 1e9 + static_cast<double>(now.tv_nsec);
}

// The fastest of a few runs, in processor nanoseconds per segment: one figure per format for the
// summary. prepare runs untimed before each run.
double Fastest(const std::function<void()>& prepare, const std::function<void()>& run, int runs) {
    double best = 1e300;
    for (int i = 0; i < runs; ++i) {
        prepare();
        const double start = ProcessNanoseconds();
        run();
        best = std::min(best, (ProcessNanoseconds() - start) / SegmentCount);
    }
    return best;
}

void PrintSummary() {
    std::printf("\nSummary (processor time, fastest of 5 runs, %d segments; goals: binary < 100, text < 250 ns/segment, "
                "compressed <= 1.3x the library alone, <= 64 heap bytes/segment)\n",
                SegmentCount);
    std::printf("%-6s %-6s %12s %12s %14s %10s %10s\n", "tag", "method", "stored bytes", "load ns/seg",
                "library ns/seg", "ratio", "heap B/seg");
    for (const TFormat& format : Files().Formats) {
        std::unique_ptr<TIPv4Database> database;
        size_t before = 0;
        const double load = Fastest(
            [&] {
                database = std::make_unique<TIPv4Database>();
                before = HeapBytesInUse();
            },
            [&] { database->LoadFromFile(format.Path); }, 5);
        const size_t heap = HeapBytesInUse() - before;
        database.reset();
        std::printf("%-6s %-6s %12zu %12.1f", format.Tag, MethodName(format.Method), format.Stored.size(), load);
        if (format.Method != '0') {
            const double alone = Fastest([] {}, [&] { DecompressAlone(format); }, 5);
            std::printf(" %14.1f %9.2fx", alone, load / alone);
        } else {
            std::printf(" %14s %10s", "-", "-");
        }
        std::printf(" %10.1f\n", static_cast<double>(heap) / SegmentCount);
    }
}

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    const std::vector<TFormat>& formats = Files().Formats;
    for (size_t i = 0; i < formats.size(); ++i) {
        const std::string name = std::string(formats[i].Tag) + "/" + MethodName(formats[i].Method);
        benchmark::RegisterBenchmark(("Load/" + name).c_str(), Load, i)->Unit(benchmark::kMillisecond);
        if (formats[i].Method != '0')
            benchmark::RegisterBenchmark(("LibraryAlone/" + name).c_str(), Alone, i)
                ->Unit(benchmark::kMillisecond);
    }
    benchmark::RunSpecifiedBenchmarks();
    PrintSummary();
    benchmark::Shutdown();
    return 0;
}
