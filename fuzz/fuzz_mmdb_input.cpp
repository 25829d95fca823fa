// MaxMind DB files through the builder's input reader: any file either reads or raises
// EBuildInputError naming it, in bounded time (a loop of search nodes is walked once), and every record
// it hands on is sound: an IPv4 range that runs forwards, an IPv6 prefix, a two-letter code and a known
// registry.

#include "FuzzSupport.h"

#include "builder/BuildTypes.h"
#include "builder/InputReader.h"
#include "address/IPv6Address.h"
#include "model/Registries.h"

#include <cstdint>
#include <string>

namespace {

void CheckCode(TCountryCode code) {
    const char first = static_cast<char>(code >> 8), second = static_cast<char>(code & 0xFF);
    FUZZ_CHECK(first >= 'A' && first <= 'Z' && second >= 'A' && second <= 'Z', "record with code %04X", code);
}

class TMmdbCheckingSink : public TRecordSink {
public:
    void AddRecord(const TBuildRecord& record) override {
        FUZZ_CHECK(record.First <= record.Last, "record %08X-%08X runs backwards", record.First, record.Last);
        FUZZ_CHECK(record.NIC >= 1 && record.NIC <= NicHighest, "record with registry %u", record.NIC);
        FUZZ_CHECK(record.Date == 0 || IsValidDate(record.Date), "record with date %u", record.Date);
        CheckCode(record.Code);
    }
    void DropRecord(TDropReason reason, const TBuildRecord& record) override {
        FUZZ_CHECK(reason == TDropReason::NoCountry, "dropped for reason %d", static_cast<int>(reason));
        FUZZ_CHECK(record.First <= record.Last, "dropped record runs backwards");
    }
    void AddRecord6(const TBuildRecord6& record) override {
        FUZZ_CHECK(!(record.Last < record.First), "IPv6 record runs backwards");
        bool prefix = false;
        for (int length = 0; length <= 128 && !prefix; ++length)
            prefix = IsPrefixStart(record.First, length) && PrefixLast(record.First, length) == record.Last;
        FUZZ_CHECK(prefix, "IPv6 record is no prefix");
        FUZZ_CHECK(record.NIC >= 1 && record.NIC <= NicHighest, "IPv6 record with registry %u", record.NIC);
        CheckCode(record.Code);
    }
    void DropRecord6(TDropReason reason, const TBuildRecord6& record) override {
        FUZZ_CHECK(reason == TDropReason::NoCountry, "dropped for reason %d", static_cast<int>(reason));
        FUZZ_CHECK(!(record.Last < record.First), "dropped IPv6 record runs backwards");
    }
    void StateDate(uint32_t date) override { FUZZ_CHECK(IsValidDate(date), "stated date %u", date); }
};

} // namespace

// libmaxminddb 1.7 itself leaks the entry list of a file's metadata that MMDB_open fails to read
// (valgrind shows mmdblookup doing the same over such a file): the library's leak, not the reader's.
// The library is built without frame pointers, so its frames are all a leak report can name.
extern "C" const char* __lsan_default_suppressions() { return "leak:libmaxminddb.so\n"; }

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const TMemoryFile file(std::string_view(reinterpret_cast<const char*>(data), size));
    TMmdbCheckingSink sink;
    try {
        ReadInput(file.Path(), sink);
    } catch (const EBuildInputError& e) {
        FUZZ_CHECK(e.Message().starts_with(file.Path() + ":"), "message without the file: %s", e.Message().c_str());
    }
    return 0;
}
