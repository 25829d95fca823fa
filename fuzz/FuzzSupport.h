#pragma once
// What the fuzz targets share: a hard failure that libFuzzer reports, the list of messages a load may
// end with, the invariants of a loaded database, and streams whose read pieces the fuzzer chooses.

#include "model/IPv4Database.h"
#include "streams/TStream.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// Prints the finding and aborts, so that libFuzzer saves the input as a crash.
[[noreturn]] void FuzzFail(const char* format, ...) __attribute__((format(printf, 1, 2)));
#define FUZZ_CHECK(condition, ...)                                                                       \
    do {                                                                                                 \
        if (!(condition))                                                                                \
            FuzzFail(__VA_ARGS__);                                                                       \
    } while (0)

// True when the message is one that LoadFromFile documents for a bad file at path: the not-valid
// message, the messages of a body too large and of a stated count past the bound, the date error, the
// unknown NIC name and the two link errors.
bool IsDocumentedLoadMessage(const std::string& message, const std::string& path);
// True for the messages of a body past its bound or one that does not fit in memory.
bool IsTooLargeMessage(const std::string& message, const std::string& path);

// After a successful load: the three lists sorted, every block linked to a country and a registry
// with its codes, standing exactly once in each of their lists, which are in ascending order.
void CheckLoadedDatabase(const TIPv4Database& database);

// A database file in memory (memfd), reachable through a path for as long as the object lives.
class TMemoryFile {
public:
    explicit TMemoryFile(std::string_view contents);
    ~TMemoryFile();
    TMemoryFile(const TMemoryFile&) = delete;
    TMemoryFile& operator=(const TMemoryFile&) = delete;
    const std::string& Path() const { return FPath; }

private:
    int FHandle = -1;
    std::string FPath;
};

// A byte source over fixed bytes whose reads are cut into pieces of the sizes in Pieces (cycled).
// With Short false every read still delivers the full count unless the data has ended, as the byte
// stream contract asks; with Short true a read delivers at most one piece, as a plain source may.
class TPieceStream : public TStream {
public:
    TPieceStream(std::string_view data, std::vector<uint32_t> pieces, bool shortReads);

    int32_t Read(void* buffer, int32_t count) override;
    int32_t Write(const void* buffer, int32_t count) override;
    int64_t Seek(int64_t offset, TSeekOrigin origin) override;

    // The counts that readers asked for, in order.
    const std::vector<int32_t>& Requests() const { return FRequests; }

private:
    std::string_view FData;
    std::vector<uint32_t> FPieces;
    bool FShort;
    size_t FPosition = 0;
    size_t FNextPiece = 0;
    std::vector<int32_t> FRequests;
};

// zlib and bzip2 payloads, made with the libraries' own one-shot compressors.
std::string ZLibCompress(std::string_view data);
std::string BZ2Compress(std::string_view data);
