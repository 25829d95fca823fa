// What one body may hold is bounded: 16777216 segments, 65536 registries and 65536 countries, checked
// as records arrive, so that a small compressed file that unpacks into more stops with a message naming
// the file instead of running out of memory. Running out of memory below the bound gives a message too.

#include "core/DatabaseFixture.h"

#include "model/IPv4Database.h"
#include "base/Exception.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdio>
#include <string>
#include <sys/resource.h>

using namespace fixture;

namespace {

constexpr uint32_t Bound = 16777216;

// head followed by unit times count, as one zlib stream, compressed piece by piece.
std::string ZLibRepeated(const std::string& head, const std::string& unit, uint64_t count) {
    z_stream z{};
    EXPECT_EQ(deflateInit(&z, 1), Z_OK);
    std::string out;
    char buffer[1 << 16];
    const auto feed = [&](const std::string& data, int flush) {
        z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
        z.avail_in = static_cast<uInt>(data.size());
        do {
            z.next_out = reinterpret_cast<Bytef*>(buffer);
            z.avail_out = sizeof buffer;
            deflate(&z, flush);
            out.append(buffer, sizeof buffer - z.avail_out);
        } while (z.avail_out == 0);
    };
    feed(head, Z_NO_FLUSH);
    // Units gathered into pieces of about a megabyte, so the loop runs a few hundred times at most.
    std::string piece;
    const uint64_t perPiece = std::max<uint64_t>(1, (1u << 20) / unit.size());
    for (uint64_t i = 0; i < perPiece; ++i)
        piece += unit;
    for (uint64_t done = 0; done < count; done += perPiece)
        feed(count - done >= perPiece ? piece : piece.substr(0, (count - done) * unit.size()), Z_NO_FLUSH);
    feed("", Z_FINISH);
    deflateEnd(&z);
    return out;
}

std::string Record() {
    return TBinaryBody().Block(0x03000000, 256, 19880223, "US", 2).Bytes();
}
// The shortest kind of accepted line, so that the sixteen million of them cost as little as they can.
const std::string Line = "arin|US|ipv4|3.0.0.0|1||\n";

const std::string TooManySegments = "The file PATH is too large: its body holds more than 16777216 segments";

} // namespace

// The bound is the real one, so these bodies unpack to some 270 and 740 megabytes; zlib is the
// quicker of the two formats to unpack, and both share the readers' checks.
TEST(BodyBound, BinarySegmentsPastTheBoundStopTheLoad) {
    const std::string head = TBinaryBody().Count(0).Count(0).Count(Bound + 1).Bytes();
    TIPv4Database database;
    EXPECT_EQ(LoadError(Header("IPBB", '1') + ZLibRepeated(head, Record(), Bound + 1), database),
              TooManySegments);
    EXPECT_EQ(database.BlockCount(), static_cast<int>(Bound)) << "the records before the bound are kept";
    EXPECT_LE(database.Blocks().capacity(), Bound) << "the list grew past the bound";
}

TEST(BodyBound, TextSegmentsPastTheBoundStopTheLoad) {
    TIPv4Database database;
    EXPECT_EQ(LoadError(Header("IPDB", '1') + ZLibRepeated("", Line, Bound + 1), database), TooManySegments);
    EXPECT_LE(database.Blocks().capacity(), Bound) << "the list grew past the bound";
}

TEST(BodyBound, RegistriesAndCountriesPastTheirBoundStopTheLoad) {
    const std::string center = TBinaryBody().Center(9, "").Bytes();
    const std::string country = TBinaryBody().Country("XA", "").Bytes();
    const struct {
        std::string Head;
        std::string Unit;
        uint32_t Count;
        std::string Tail;
        std::string Outcome;
    } cases[] = {
        {TBinaryBody().Count(65537).Bytes(), center, 65537, "",
         "The file PATH is too large: its body holds more than 65536 registries"},
        {TBinaryBody().Count(0).Count(65537).Bytes(), country, 65537, "",
         "The file PATH is too large: its body holds more than 65536 countries"},
        // At the bound both load.
        {TBinaryBody().Count(65536).Bytes(), center, 65536, TBinaryBody().Count(0).Count(0).Bytes(),
         "loaded"},
        {TBinaryBody().Count(0).Count(65536).Bytes(), country, 65536, TBinaryBody().Count(0).Bytes(),
         "loaded"},
        // A count past the bound over fewer records is a body cut short.
        {TBinaryBody().Count(0).Count(70000).Bytes(), country, 65536, "",
         "The file PATH is not valid or unknown IPv4 database file"},
    };
    for (const auto& c : cases) {
        std::string body = c.Head;
        for (uint32_t i = 0; i < c.Count; ++i)
            body += c.Unit;
        body += c.Tail;
        TIPv4Database database;
        EXPECT_EQ(LoadError(File("IPBB", '0', body), database), c.Outcome);
        EXPECT_LE(database.CountryCount(), 245 + 65536);
        EXPECT_LE(database.CenterCount(), 5 + 65536);
    }
}

#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
// In a child whose address space has room for a few tens of megabytes more than it uses, a body of
// four million segments cannot be held: the load ends with a message naming the file, never with a
// bare bad_alloc.
TEST(BodyBoundDeathTest, RunningOutOfMemoryGivesAMessageNamingTheFile) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const uint32_t count = 4u << 20;
    const std::string binary =
        Header("IPBB", '1') +
        ZLibRepeated(TBinaryBody().Count(0).Count(0).Count(count).Bytes(), Record(), count);
    const std::string text = Header("IPDB", '1') + ZLibRepeated("", Line, count);
    for (const std::string* contents : {&binary, &text}) {
        TTempFile file(*contents);
        EXPECT_EXIT(
            {
                long pages = 0;
                if (FILE* statm = std::fopen("/proc/self/statm", "r")) {
                    if (std::fscanf(statm, "%ld", &pages) != 1)
                        pages = 0;
                    std::fclose(statm);
                }
                rlimit limit{};
                getrlimit(RLIMIT_AS, &limit);
                limit.rlim_cur =
                    static_cast<rlim_t>(pages) * static_cast<rlim_t>(sysconf(_SC_PAGESIZE)) + (64u << 20);
                setrlimit(RLIMIT_AS, &limit);
                TIPv4Database database;
                try {
                    database.LoadFromFile(file.Path());
                } catch (const Exception& e) {
                    std::_Exit(e.Message() == "The file " + file.Path() +
                                                  " is too large: its body does not fit in memory"
                                   ? 0
                                   : 3);
                } catch (const std::bad_alloc&) {
                    std::_Exit(4);
                }
                std::_Exit(5);
            },
            ::testing::ExitedWithCode(0), "");
    }
}
#endif
