// locate and info tell a database that does not fit in memory with one message, wherever the memory
// runs out: while the file is opened, while a family's segments are read later, or while their index
// is built.

#include "core/DatabaseFixture.h"

#include "CliFixture.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <sys/resource.h>
#include <unistd.h>

using namespace fixture;
using namespace clifixture;

#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
namespace {

// The address space the process holds now, in bytes.
rlim_t AddressSpaceInUse() {
    long pages = 0;
    if (FILE* statm = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(statm, "%ld", &pages) != 1)
            pages = 0;
        std::fclose(statm);
    }
    return static_cast<rlim_t>(pages) * static_cast<rlim_t>(sysconf(_SC_PAGESIZE));
}

// Runs locate and info under each limit; exits 0 when every run answered or said that the body does not
// fit in memory, and both happened.
[[noreturn]] void RunUnderLimits(const std::string& path, const std::string& tooLarge) {
    int answered = 0, tooLargeRuns = 0;
    const rlim_t base = AddressSpaceInUse();
    for (rlim_t headroom = 4u << 20; headroom <= 96u << 20; headroom += 1u << 20) {
        for (const char* command : {"locate", "info"}) {
            rlimit limit{};
            getrlimit(RLIMIT_AS, &limit);
            const rlimit saved = limit;
            limit.rlim_cur = base + headroom;
            setrlimit(RLIMIT_AS, &limit);
            const TRun run = std::string(command) == "locate"
                                 ? RunCommand({"--db", path, "locate", "--no-resolve", "0.1.2.3"})
                                 : RunCommand({"--db", path, "info"});
            setrlimit(RLIMIT_AS, &saved);
            if (run.Status == 0 && run.Err.empty()) {
                ++answered;
            } else if (run.Status == 2 && run.Err == tooLarge) {
                ++tooLargeRuns;
            } else {
                std::fprintf(stderr, "%s with %llu MB: status %d, %s", command,
                             static_cast<unsigned long long>(headroom >> 20), run.Status, run.Err.c_str());
                std::_Exit(3);
            }
        }
    }
    std::_Exit(answered > 0 && tooLargeRuns > 0 ? 0 : 4);
}

} // namespace

// A plain binary file of a million segments (16 MB of records) under address-space limits from a few
// megabytes above what the process uses to some tens more: every run either answers or says that the
// body does not fit in memory, as info does; a bare "std::bad_alloc" was once the answer of locate.
TEST(LocateMemoryDeathTest, RunningOutOfMemoryGivesTheMessageOfInfo) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    constexpr uint32_t Count = 1u << 20;
    TBinaryBody body;
    body.Count(0).Count(0).Count(static_cast<int32_t>(Count));
    std::string records;
    records.reserve(size_t{Count} * 16);
    for (uint32_t i = 0; i < Count; ++i)
        records += TBinaryBody().Block(i << 8, 256, 20030301, "US", 2).Bytes();
    TTempFile file(File("IPBB", '0', body.Bytes() + records));
    const std::string tooLarge =
        "ornavo-cli: " + file.Path() + ": cannot read the database: The file " + file.Path() +
        " is too large: its body does not fit in memory\n";
    EXPECT_EXIT(RunUnderLimits(file.Path(), tooLarge), ::testing::ExitedWithCode(0), "");
}
#endif
