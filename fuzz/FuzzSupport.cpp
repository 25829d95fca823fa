/*
 * Support code for the fuzz targets: it reports findings, decides whether a load error text is an
 * accepted one, checks a loaded database's order and links, and supplies inputs as a file path, a
 * stream or compressed bytes. A failed check ends in FuzzFail, which aborts the process, so code
 * after one can rely on the condition having held. TPieceStream hands out its data in chosen
 * pieces, to exercise readers at awkward boundaries. The two compressors build the well-formed
 * payloads that a target may then damage.
 */
#include "FuzzSupport.h"

#include "model/IPv4Types.h"
#include "base/Exception.h"

#include <algorithm>
#include <bzlib.h>
#include <cctype>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sys/mman.h>
#include <unistd.h>
#include <zlib.h>

// Ends in abort, so it never returns to its caller and no catch block can swallow a finding. The
// arguments must match the printf format.
void FuzzFail(const char* format, ...) {
    va_list args;
    va_start(args, format);
    std::fputs("FUZZ FINDING: ", stderr);
    std::vfprintf(stderr, format, args);
    std::fputc('\n', stderr);
    va_end(args);
    std::abort();
}

namespace {

// substr clamps to the text's length, so a text shorter than the prefix compares unequal instead
// of throwing.
bool StartsWith(std::string_view text, std::string_view prefix) { return text.substr(0, prefix.size()) == prefix; }

// "<prefix><number><suffix>" with an optional minus sign.
bool MatchesNumber(std::string_view text, std::string_view prefix, std::string_view suffix) {
    // Requiring more than prefix plus suffix leaves at least one character between them, and keeps
    // the subtraction for the middle part from wrapping below zero.
    if (text.size() <= prefix.size() + suffix.size() || !StartsWith(text, prefix) ||
        text.substr(text.size() - suffix.size()) != suffix)
        return false;
    std::string_view digits = text.substr(prefix.size(), text.size() - prefix.size() - suffix.size());
    // Only one sign is dropped: "-5" leaves "5" and passes, "--5" leaves "-5" and fails, and a
    // lone "-" leaves nothing and fails.
    if (!digits.empty() && digits.front() == '-')
        digits.remove_prefix(1);
    return !digits.empty() && std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// A damaged compressed body gives the not-valid message, never an adapter's text.
const char* const FixedMessages[] = {
    "Invalid argument to date encode",
    "WARNING: Unknown NIC name",
};

} // namespace

// Compares whole messages, so path must be spelled exactly as it was given to the loader.
bool IsTooLargeMessage(const std::string& message, const std::string& path) {
    const std::string file = "The file " + path + " is too large: ";
    for (const char* rest : {"its body holds more than 16777216 segments", "its body holds more than 65536 countries",
                             "its body holds more than 65536 registries", "its body does not fit in memory"})
        if (message == file + rest)
            return true;
    return false;
}

bool IsDocumentedLoadMessage(const std::string& message, const std::string& path) {
    if (message == "The file " + path + " is not valid or unknown IPv4 database file" ||
        IsTooLargeMessage(message, path))
        return true;
    for (const char* fixed : FixedMessages)
        if (message == fixed)
            return true;
    // The country code text is the block's two code bytes, whatever they are; the message formatting
    // stops at a NUL among them, so a code with a zero byte shows fewer than two characters.
    constexpr std::string_view UnknownCountry = "Unknown country code: ";
    if (StartsWith(message, UnknownCountry)) {
        const std::string_view code = std::string_view(message).substr(UnknownCountry.size());
        return code.size() == 2 || (code.size() < 2 && code.find('\0') == std::string_view::npos);
    }
    // A text body's stated count past the bound: the digits as written, without leading zeros, cut
    // after 24 with "...".
    const std::string stated = "The file " + path + " states ";
    constexpr std::string_view StatedEnd = " records on its first line, more than the 16777216 one body may hold";
    // The strict size comparison comes before the substr calls, so prefix and ending cannot
    // overlap and at least one character remains as the count.
    if (StartsWith(message, stated) && message.size() > stated.size() + StatedEnd.size() &&
        message.substr(message.size() - StatedEnd.size()) == StatedEnd) {
        std::string_view digits = std::string_view(message).substr(stated.size(), message.size() - stated.size() - StatedEnd.size());
        // A count of 30 digits appears as 24 digits and "...", 27 characters, and is reduced to
        // its 24 digits here. Twenty-seven plain digits stay as they are and fail the length test
        // below.
        if (digits.size() == 27 && digits.substr(24) == "...")
            digits = digits.substr(0, 24);
        return !digits.empty() && digits.size() <= 24 && digits.front() != '0' &&
               std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; });
    }
    return MatchesNumber(message, "Unknown NIC code: ", "");
}

// Checks order first, then the links from lists to blocks, then those from blocks to lists, and
// last the totals. Neighbours may be equal in the order checks, so duplicate codes and start
// addresses pass, as do empty tables.
void CheckLoadedDatabase(const TIPv4Database& database) {
    FUZZ_CHECK(database.Created().ok(), "Created is not a valid date after a successful load");
    for (int i = 1; i < database.CenterCount(); ++i)
        FUZZ_CHECK(database.GetCenter(i - 1).Code <= database.GetCenter(i).Code, "Centers unsorted at %d", i);
    for (int i = 1; i < database.CountryCount(); ++i)
        FUZZ_CHECK(database.GetCountry(i - 1).Code <= database.GetCountry(i).Code, "Countries unsorted at %d", i);
    const int blockCount = database.BlockCount();
    for (int i = 1; i < blockCount; ++i)
        FUZZ_CHECK(database.GetBlock(i - 1).StartIP <= database.GetBlock(i).StartIP, "Blocks unsorted at %d", i);

    size_t countryEntries = 0;
    for (int i = 0; i < database.CountryCount(); ++i) {
        const TIPv4Country& country = database.GetCountry(i);
        countryEntries += country.Blocks.size();
        for (size_t j = 0; j < country.Blocks.size(); ++j) {
            // Compares object addresses, not codes: a block linked to another country with the
            // same code would fail.
            FUZZ_CHECK(country.Blocks[j]->Country == &country, "country %d lists a block linked elsewhere", i);
            FUZZ_CHECK(j == 0 || country.Blocks[j - 1]->StartIP <= country.Blocks[j]->StartIP,
                       "country %d blocks unsorted", i);
        }
    }
    size_t centerEntries = 0;
    for (int i = 0; i < database.CenterCount(); ++i) {
        const TIPv4Center& center = database.GetCenter(i);
        centerEntries += center.Blocks.size();
        for (size_t j = 0; j < center.Blocks.size(); ++j) {
            FUZZ_CHECK(center.Blocks[j]->Center == &center, "registry %d lists a block linked elsewhere", i);
            FUZZ_CHECK(j == 0 || center.Blocks[j - 1]->StartIP <= center.Blocks[j]->StartIP,
                       "registry %d blocks unsorted", i);
        }
    }
    for (int i = 0; i < blockCount; ++i) {
        const TIPv4Block& block = database.GetBlock(i);
        // The null test must stand first, since the code comparison dereferences the link.
        FUZZ_CHECK(block.Country != nullptr && block.Country->Code == block.Code, "block %d country link", i);
        FUZZ_CHECK(block.Center != nullptr && block.Center->Code == block.NIC, "block %d registry link", i);
    }
    // Each block points at one country and one registry, and those lists hold only blocks pointing
    // back; equal totals then mean every block stands exactly once in each.
    FUZZ_CHECK(countryEntries == static_cast<size_t>(blockCount), "country lists hold %zu of %d blocks",
               countryEntries, blockCount);
    FUZZ_CHECK(centerEntries == static_cast<size_t>(blockCount), "registry lists hold %zu of %d blocks",
               centerEntries, blockCount);
}

TMemoryFile::TMemoryFile(std::string_view contents) {
    FHandle = memfd_create("country.ip4", MFD_CLOEXEC);
    if (FHandle < 0)
        FuzzFail("memfd_create failed");
    size_t done = 0;
    // write may take fewer bytes than asked, so the loop continues from where it stopped. Empty
    // contents skip it and leave an empty file.
    while (done < contents.size()) {
        const ssize_t n = ::write(FHandle, contents.data() + done, contents.size() - done);
        if (n <= 0)
            FuzzFail("writing the memory file failed");
        done += static_cast<size_t>(n);
    }
    // Opening this path gives a separate file offset, so a reader starts at byte 0 although
    // FHandle stands at the end. The path works only within this process and while this object
    // lives.
    FPath = "/proc/self/fd/" + std::to_string(FHandle);
}

TMemoryFile::~TMemoryFile() { ::close(FHandle); }

TPieceStream::TPieceStream(std::string_view data, std::vector<uint32_t> pieces, bool shortReads)
    : FData(data), FPieces(std::move(pieces)), FShort(shortReads) {
    // Without chosen sizes, one piece of 1 GiB in practice serves each request whole.
    if (FPieces.empty())
        FPieces.push_back(1u << 30);
    // A zero piece would never advance Read's loop, or in short mode would return 0 as if the data
    // had ended.
    for (uint32_t& piece : FPieces)
        piece = std::max<uint32_t>(piece, 1);
}

// With 10 bytes and pieces 3 and 4, a Read of 8 copies 3, 4 and 1 bytes; the next starts with
// piece 4 and gets the 2 left. In short mode each call stops after one piece, so the first returns
// 3. The piece index carries over between calls and is not reset by a seek.
int32_t TPieceStream::Read(void* buffer, int32_t count) {
    FRequests.push_back(count);
    auto* out = static_cast<char*>(buffer);
    int32_t done = 0;
    // Seek may leave the position past the end; this test then gives a read of 0 bytes and keeps
    // the remaining size from wrapping.
    while (done < count && FPosition < FData.size()) {
        const size_t piece = FPieces[FNextPiece++ % FPieces.size()];
        const size_t n = std::min({piece, static_cast<size_t>(count - done), FData.size() - FPosition});
        std::memcpy(out + done, FData.data() + FPosition, n);
        FPosition += n;
        done += static_cast<int32_t>(n);
        if (FShort)
            break;
    }
    return done;
}

int32_t TPieceStream::Write(const void*, int32_t) { throw Exception("Stream write error"); }

int64_t TPieceStream::Seek(int64_t offset, TSeekOrigin origin) {
    const int64_t base = origin == TSeekOrigin::Beginning ? 0
                         : origin == TSeekOrigin::Current ? static_cast<int64_t>(FPosition)
                                                          : static_cast<int64_t>(FData.size());
    // Thrown before FPosition changes, so a refused seek leaves the stream where it was. Positions
    // past the end are accepted.
    if (base + offset < 0)
        throw Exception("Stream seek error");
    FPosition = static_cast<size_t>(base + offset);
    return base + offset;
}

std::string ZLibCompress(std::string_view data) {
    // compressBound gives the worst case, so one call suffices; compress2 then replaces size with
    // the length actually written.
    uLongf size = compressBound(data.size());
    std::string out(size, '\0');
    if (compress2(reinterpret_cast<Bytef*>(out.data()), &size, reinterpret_cast<const Bytef*>(data.data()),
                  data.size(), Z_DEFAULT_COMPRESSION) != Z_OK)
        FuzzFail("compress2 failed");
    out.resize(size);
    return out;
}

std::string BZ2Compress(std::string_view data) {
    // bzip2 asks for room of 1% more than the input plus 600 bytes: 1000 bytes of data get 1610.
    unsigned size = static_cast<unsigned>(data.size() + data.size() / 100 + 600);
    std::string out(size, '\0');
    // The library takes a non-const source but only reads it. The last three arguments are the
    // smallest block size (100k), no diagnostics and the default work factor.
    if (BZ2_bzBuffToBuffCompress(out.data(), &size, const_cast<char*>(data.data()),
                                 static_cast<unsigned>(data.size()), 1, 0, 0) != BZ_OK)
        FuzzFail("BZ2_bzBuffToBuffCompress failed");
    // Cuts the unused zero bytes, which would otherwise count as data after the end of the stream.
    out.resize(size);
    return out;
}
