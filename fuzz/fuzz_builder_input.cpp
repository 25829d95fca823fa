// The builder's input readers over any file: ReadInput must either read it or raise EBuildInputError
// naming the file and line, and every record it hands on must be a sound segment. Each line is also
// given to the tor geoip reader alone: an accepted range must come out as CIDR-aligned segments that
// cover it exactly, none of them mergeable with its neighbour, each under the registry of its /8; and
// to the geoip6 reader alone, with the same rules for prefixes under IANA's IPv6 table.

#include "FuzzSupport.h"

#include "builder/BuildTypes.h"
#include "builder/IanaRegistryTable.h"
#include "builder/InputReader.h"
#include "streams/LineReader.h"
#include "builder/IanaIPv6RegistryTable.h"
#include "builder/TorGeoip6Reader.h"
#include "builder/TorGeoipReader.h"
#include "model/IPv6CidrCover.h"

#include <arpa/inet.h>

#include <optional>
#include <string>
#include <vector>

namespace {

// Checks run inside the callbacks, so a bad record stops the run at the moment the reader hands it
// on. Records that pass are kept in arrival order, and the line checks below rely on that order to
// compare neighbours.
class TCheckingSink : public TRecordSink {
public:
    std::vector<TBuildRecord> Added, Dropped;

    void AddRecord(const TBuildRecord& record) override {
        FUZZ_CHECK(record.First <= record.Last, "record %08X-%08X runs backwards", record.First, record.Last);
        FUZZ_CHECK(record.NIC >= 1 && record.NIC <= NicHighest, "record with registry %u", record.NIC);
        // The code packs two letters with the first in the high byte: "US" is 0x5553, which splits
        // into 0x55 'U' and 0x53 'S'. Lower-case letters fail here, so a reader that accepts them
        // in its input has to raise them first.
        const char first = static_cast<char>(record.Code >> 8), second = static_cast<char>(record.Code & 0xFF);
        FUZZ_CHECK(first >= 'A' && first <= 'Z' && second >= 'A' && second <= 'Z', "record with code %04X",
                   record.Code);
        Added.push_back(record);
    }
    void DropRecord(TDropReason reason, const TBuildRecord& record) override {
        // The cast to int lets a value outside the enumeration be compared as a plain number;
        // DropReasonCount itself is already out of range.
        FUZZ_CHECK(static_cast<int>(reason) >= 0 && static_cast<int>(reason) < DropReasonCount, "bad drop reason");
        FUZZ_CHECK(record.First <= record.Last, "dropped record runs backwards");
        Dropped.push_back(record);
    }
    void AddRecord6(const TBuildRecord6& record) override {
        FUZZ_CHECK(!(record.Last < record.First), "IPv6 record runs backwards");
        FUZZ_CHECK(record.NIC >= 1 && record.NIC <= NicHighest, "IPv6 record with registry %u", record.NIC);
        const char first = static_cast<char>(record.Code >> 8), second = static_cast<char>(record.Code & 0xFF);
        FUZZ_CHECK(first >= 'A' && first <= 'Z' && second >= 'A' && second <= 'Z', "IPv6 record with code %04X",
                   record.Code);
        Added6.push_back(record);
    }
    void DropRecord6(TDropReason reason, const TBuildRecord6& record) override {
        FUZZ_CHECK(static_cast<int>(reason) >= 0 && static_cast<int>(reason) < DropReasonCount, "bad drop reason");
        FUZZ_CHECK(!(record.Last < record.First), "dropped IPv6 record runs backwards");
    }
    void StateDate(uint32_t) override {}
    std::vector<TBuildRecord6> Added6;
};

// "first,last,CC" with plain decimal addresses and two letters; empty otherwise.
std::optional<std::pair<uint64_t, uint64_t>> PlainTorRange(std::string_view line) {
    // With no comma at all, comma1 + 1 wraps round to 0 and the second search also finds nothing,
    // so the test below covers both cases.
    const size_t comma1 = line.find(','), comma2 = line.find(',', comma1 + 1);
    // The size test demands exactly two characters after the second comma, which keeps the two
    // letter lookups further down within the line.
    if (comma1 == std::string_view::npos || comma2 == std::string_view::npos || line.size() != comma2 + 3)
        return std::nullopt;
    const auto number = [](std::string_view text) -> std::optional<uint64_t> {
        // 4294967295 has ten digits, so longer texts are refused early, and ten digits give at
        // most 9999999999, which cannot overflow 64 bits. Zero-padded numbers pass as long as they
        // fit in ten characters.
        if (text.empty() || text.size() > 10)
            return std::nullopt;
        uint64_t value = 0;
        for (char c : text) {
            if (c < '0' || c > '9')
                return std::nullopt;
            value = value * 10 + static_cast<uint64_t>(c - '0');
        }
        return value <= 0xFFFFFFFFu ? std::optional<uint64_t>(value) : std::nullopt;
    };
    const auto first = number(line.substr(0, comma1)), last = number(line.substr(comma1 + 1, comma2 - comma1 - 1));
    const auto letter = [](char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); };
    // The emptiness tests come first because the comparison dereferences both numbers. A single
    // address, with first equal to last, counts as a plain range.
    if (!first || !last || *first > *last || !letter(line[comma2 + 1]) || !letter(line[comma2 + 2]))
        return std::nullopt;
    return std::make_pair(*first, *last);
}

// Feeds one line to a fresh reader and sink, so nothing carries over from earlier lines, then
// walks the resulting segments from left to right. A refusal is an error only for a line that
// PlainTorRange recognises; any other line may be refused, but if it is accepted its segments must
// still obey the rules.
void CheckTorLine(std::string_view line) {
    TCheckingSink sink;
    TTorGeoipReader reader(sink);
    const auto plain = PlainTorRange(line);
    try {
        reader.ParseLine(line);
    } catch (const EBuildInputError&) {
        FUZZ_CHECK(!plain, "the plain range \"%.*s\" was refused", static_cast<int>(line.size()), line.data());
        return;
    }
    if (sink.Added.empty())
        return; // a range of no country, dropped whole
    uint64_t next = sink.Added.front().First;
    for (size_t i = 0; i < sink.Added.size(); ++i) {
        const TBuildRecord& block = sink.Added[i];
        FUZZ_CHECK(block.First == next, "segments of one range leave a gap or overlap at %08X", block.First);
        const uint64_t size = block.Addresses();
        FUZZ_CHECK((size & (size - 1)) == 0 && block.First % size == 0, "segment %08X-%08X is not CIDR-aligned",
                   block.First, block.Last);
        FUZZ_CHECK(block.NIC == IanaRegistryOf(block.First) && block.NIC == IanaRegistryOf(block.Last),
                   "segment %08X-%08X crosses registries or has the wrong one", block.First, block.Last);
        if (i > 0) {
            const TBuildRecord& before = sink.Added[i - 1];
            const bool mergeable = before.NIC == block.NIC && before.Addresses() == size &&
                                   before.First % (2 * size) == 0;
            FUZZ_CHECK(!mergeable, "segments %08X and %08X could be one", before.First, block.First);
        }
        next = uint64_t{block.Last} + 1;
    }
    // With gaps and overlaps ruled out by the loop, comparing the two outer ends is enough to
    // prove that the whole range is covered.
    if (plain)
        FUZZ_CHECK(sink.Added.front().First == plain->first && sink.Added.back().Last == plain->second,
                   "range %.*s covered as %08X-%08X", static_cast<int>(line.size()), line.data(),
                   sink.Added.front().First, sink.Added.back().Last);
}

// The same for the IPv6 table: an accepted range comes out as aligned prefixes that cover it exactly,
// each in space that IANA's table gives to its registry alone, and two neighbours of one registry are
// never halves of one prefix. A range of two addresses that inet_pton reads, in order, with
// two letters, is accepted.
void CheckTor6Line(std::string_view line) {
    TCheckingSink sink;
    TTorGeoip6Reader reader(sink);
    std::optional<std::pair<TIPv6, TIPv6>> plain;
    const size_t comma1 = line.find(','), comma2 = line.find(',', comma1 + 1);
    if (comma1 != std::string_view::npos && comma2 != std::string_view::npos && line.size() == comma2 + 3) {
        unsigned char a[16], b[16];
        // inet_pton needs text that ends in a NUL, hence the copies. It would stop at a NUL inside
        // the text and accept what precedes it, so the condition below also refuses texts that
        // contain one.
        const std::string first(line.substr(0, comma1)), last(line.substr(comma1 + 1, comma2 - comma1 - 1));
        const auto letter = [](char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); };
        // The order matters: a and b are filled by the inet_pton calls, and the comparison at the
        // end reads them only after both have succeeded.
        if (inet_pton(AF_INET6, first.c_str(), a) == 1 && inet_pton(AF_INET6, last.c_str(), b) == 1 &&
            first.find('\0') == std::string::npos && last.find('\0') == std::string::npos &&
            letter(line[comma2 + 1]) && letter(line[comma2 + 2]) && !(IPv6FromBytes(b) < IPv6FromBytes(a)))
            plain = std::make_pair(IPv6FromBytes(a), IPv6FromBytes(b));
    }
    try {
        reader.ParseLine(line);
    } catch (const EBuildInputError&) {
        FUZZ_CHECK(!plain, "the plain IPv6 range \"%.*s\" was refused", static_cast<int>(line.size()), line.data());
        return;
    }
    if (sink.Added6.empty())
        return; // a range of no country, dropped whole
    TIPv6 next = sink.Added6.front().First;
    for (size_t i = 0; i < sink.Added6.size(); ++i) {
        const TBuildRecord6& prefix = sink.Added6[i];
        FUZZ_CHECK(prefix.First == next, "prefixes of one range leave a gap or overlap at %s",
                   IPv6ToStr(prefix.First).c_str());
        // The shortest prefix that can start at this address, from its trailing zero bits; the
        // clamp keeps the length from going below 0. For 2001:db8:: there are 99 zero bits, giving
        // 29.
        const int length = 128 - std::min(IPv6TrailingZeros(prefix.First), 128);
        int exact = length;
        // Lengthens the prefix until its end meets the record's end: a record from 2001:db8:: to
        // the end of 2001:db8:ffff::/48 goes from 29 to 32. If no length fits, the loop stops at
        // 128 and the check below fails.
        while (exact < 128 && PrefixLast(prefix.First, exact) != prefix.Last)
            ++exact;
        FUZZ_CHECK(PrefixLast(prefix.First, exact) == prefix.Last && IsPrefixStart(prefix.First, exact),
                   "%s - %s is no prefix", IPv6ToStr(prefix.First).c_str(), IPv6ToStr(prefix.Last).c_str());
        // Every block of IANA's table that the prefix touches belongs to the prefix's registry.
        for (TIPv6 at = prefix.First;;) {
            const TIanaIPv6Run run = IanaIPv6RegistryRun(at);
            FUZZ_CHECK(run.NIC == prefix.NIC, "prefix %s crosses registries at %s", IPv6ToStr(prefix.First).c_str(),
                       IPv6ToStr(at).c_str());
            // Leaving before the step means NextIPv6 is taken only of an address below
            // prefix.Last, so it always has a successor, even when the prefix reaches the highest
            // address.
            if (!(run.Last < prefix.Last))
                break;
            at = NextIPv6(run.Last);
        }
        if (i > 0) {
            const TBuildRecord6& before = sink.Added6[i - 1];
            // Tests the parent prefix, one bit shorter: if it starts where the earlier prefix
            // starts and ends where this one ends, the two are its halves. 2001:db8::/33 and
            // 2001:db8:8000::/33 fill 2001:db8::/32 in this way. A prefix of length 0 has no
            // parent, hence exact > 0.
            const bool mergeable = before.NIC == prefix.NIC && exact > 0 && IsPrefixStart(before.First, exact - 1) &&
                                   PrefixLast(before.First, exact - 1) == prefix.Last;
            FUZZ_CHECK(!mergeable, "prefixes %s and %s could be one", IPv6ToStr(before.First).c_str(),
                       IPv6ToStr(prefix.First).c_str());
        }
        // Unlike the IPv4 walk, there is no wider type to hold the address after the highest one,
        // so next means nothing from here on and this prefix has to be the last.
        if (prefix.Last == IPv6Highest)
            FUZZ_CHECK(i + 1 == sink.Added6.size(), "prefixes after the last address");
        next = NextIPv6(prefix.Last);
    }
    if (plain)
        FUZZ_CHECK(sink.Added6.front().First == plain->first && sink.Added6.back().Last == plain->second,
                   "IPv6 range %.*s covered wrongly", static_cast<int>(line.size()), line.data());
}

} // namespace

// Runs the input twice: first as a whole file through ReadInput, then line by line through the two
// geoip readers, whatever format the file as a whole might be taken for.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string contents(reinterpret_cast<const char*>(data), size);
    {
        TMemoryFile file(contents);
        TCheckingSink sink;
        // Only EBuildInputError is an accepted way to fail; any other exception leaves the
        // function and ends the run as a crash.
        try {
            ReadInput(file.Path(), sink);
        } catch (const EBuildInputError& e) {
            // Searching backwards from position 0 can match only at the very start, so this is a
            // prefix test: the message must begin with the path and a colon.
            FUZZ_CHECK(e.Message().rfind(file.Path() + ":", 0) == 0, "input error without the file: \"%s\"",
                       e.Message().c_str());
        }
    }
    size_t start = 0;
    while (start < contents.size()) {
        size_t end = contents.find('\n', start);
        // A last line without a newline is still checked; start then moves past the end of the
        // contents and the loop stops.
        if (end == std::string::npos)
            end = contents.size();
        const std::string_view line = TrimLine(std::string_view(contents).substr(start, end - start));
        if (!line.empty() && line.front() != '#') {
            // Both readers get the same line, so an IPv4 range also tests how the IPv6 reader
            // takes text that is not its own, and the other way round.
            CheckTorLine(line);
            CheckTor6Line(line);
        }
        start = end + 1;
    }
    return 0;
}
