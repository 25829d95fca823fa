// One lookup of a bulk locate: the database's bisection against the block index, and reading the
// address text, over a world-size database.
//
// The database: the file named by ORNAVO_BENCH_DB; else one built from tor's geoip table
// (/usr/share/tor/geoip, about 560,000 segments once cut into CIDR-aligned pieces); else 400,000
// generated segments. The addresses: 1,000,000 uniformly random ones, fixed seed, about 86 % of them
// in a segment of the tor table.
//
// Run: build-*/bench/bench_locate [--benchmark_filter=...]. Goal: BM_IndexFind under 50 ns.

#include "address/AddressResolver.h"
#include "address/AddressText.h"
#include "lookup/BlockIndex.h"
#include "builder/DatabaseBuilder.h"
#include "format/DatabaseWriter.h"
#include "address/DottedQuad.h"
#include "model/IPv4Database.h"

#include <arpa/inet.h>
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

constexpr size_t AddressCount = 1000000;

std::unique_ptr<TIPv4Database> LoadWorld() {
    auto database = std::make_unique<TIPv4Database>();
    if (const char* path = std::getenv("ORNAVO_BENCH_DB")) {
        database->LoadFromFile(path);
        return database;
    }
    const char* geoip = "/usr/share/tor/geoip";
    if (std::filesystem::exists(geoip)) {
        TDatabaseBuilder builder{TBuildOptions{}};
        builder.AddInput(geoip);
        const TBuildResult built = builder.Build();
        const std::string path = "/tmp/ornavo-bench-locate-" + std::to_string(::getpid()) + ".ip4";
        WriteDatabase(path, built.Image, TDatabaseTag::Binary, TBodyMethod::Plain);
        database->LoadFromFile(path);
        std::remove(path.c_str());
        return database;
    }
    std::mt19937 random(20030301);
    uint64_t address = 1u << 24;
    static constexpr uint32_t Sizes[] = {256, 256, 256, 512, 1024, 1024, 2048, 4096, 8192, 16384, 65536, 768};
    for (int i = 0; i < 400000; ++i) {
        TIPv4Block block;
        address += (random() % 4) * 256;
        block.StartIP = static_cast<TIPv4>(address);
        block.Count = Sizes[random() % std::size(Sizes)];
        block.Code = PackCode('D', 'E');
        block.NIC = 3;
        database->AddBlock(block);
        address += block.Count;
    }
    database->SortAndLink();
    return database;
}

struct TWorld {
    std::unique_ptr<TIPv4Database> Database = LoadWorld();
    TBlockIndex Index{*Database};
    std::vector<TIPv4> Addresses;
    std::vector<std::string> Texts;

    TWorld() {
        std::mt19937 random(42);
        Addresses.reserve(AddressCount);
        Texts.reserve(AddressCount);
        for (size_t i = 0; i < AddressCount; ++i) {
            Addresses.push_back(random());
            Texts.push_back(IPv4ToStr(Addresses.back()));
        }
    }
};

const TWorld& World() {
    static const TWorld world;
    return world;
}

void BM_FindBlock(benchmark::State& state) {
    const TWorld& world = World();
    size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(world.Database->FindBlock(world.Addresses[i]));
        if (++i == AddressCount)
            i = 0;
    }
    state.counters["segments"] = world.Database->BlockCount();
}
BENCHMARK(BM_FindBlock);

void BM_IndexFind(benchmark::State& state) {
    const TWorld& world = World();
    size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(world.Index.Find(world.Addresses[i]));
        if (++i == AddressCount)
            i = 0;
    }
    state.counters["segments"] = world.Database->BlockCount();
}
BENCHMARK(BM_IndexFind);

// The index as a bulk locate uses it: a batch of addresses at a time, the memory of each step fetched
// ahead for the whole batch. Time per address.
void BM_IndexFindMany(benchmark::State& state) {
    const TWorld& world = World();
    constexpr size_t Batch = 256;
    std::vector<int> found(Batch);
    size_t i = 0;
    for (auto _ : state) {
        world.Index.FindMany(&world.Addresses[i], found.data(), Batch);
        benchmark::DoNotOptimize(found.data());
        i += Batch;
        if (i + Batch > AddressCount)
            i = 0;
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * Batch));
}
BENCHMARK(BM_IndexFindMany);

// Building the index, which a locate pays once before its first IPv4 answer.
void BM_BuildIndex(benchmark::State& state) {
    const TWorld& world = World();
    for (auto _ : state) {
        TBlockIndex index(*world.Database);
        benchmark::DoNotOptimize(index.Built());
    }
}
BENCHMARK(BM_BuildIndex)->Unit(benchmark::kMillisecond);

// The index in a bulk locate's order: each address is read from its text first.
void BM_ParseAndIndexFind(benchmark::State& state) {
    const TWorld& world = World();
    size_t i = 0;
    for (auto _ : state) {
        const std::optional<TIPv4> address = ParseDottedQuad(world.Texts[i]);
        benchmark::DoNotOptimize(world.Index.Find(*address));
        if (++i == AddressCount)
            i = 0;
    }
}
BENCHMARK(BM_ParseAndIndexFind);

void BM_ParseDottedQuad(benchmark::State& state) {
    const TWorld& world = World();
    size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(ParseDottedQuad(world.Texts[i]));
        if (++i == AddressCount)
            i = 0;
    }
}
BENCHMARK(BM_ParseDottedQuad);

// The system's parser alone, for comparison: what every address cost before the plain reader.
void BM_InetAton(benchmark::State& state) {
    const TWorld& world = World();
    size_t i = 0;
    for (auto _ : state) {
        const std::string copy(world.Texts[i]);
        in_addr address{};
        benchmark::DoNotOptimize(inet_aton(copy.c_str(), &address));
        if (++i == AddressCount)
            i = 0;
    }
}
BENCHMARK(BM_InetAton);

} // namespace

BENCHMARK_MAIN();
