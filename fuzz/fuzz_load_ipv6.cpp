// IPv6 in database files, against references written from the file rules alone.
//
// First byte even: the rest is the bytes after the three sections of a binary body (stored plain, zlib
// or bzip2 by the first byte's next bits). A reference decoder of the IPv6 section says whether the
// load must succeed with exactly its segments, fail with the not-valid message, or fail naming an
// unknown code; the IPv4 data must be exactly what the three sections alone give.
// First byte odd: the rest is a text body. Its ipv6 lines, parsed by a reference, must become exactly
// the appended segments, in order, and never stop the load; IPv4 lines keep their own reference.
// Either way the loaded segments must be found by FindSegment and, when they do not overlap, the index
// must give the same answers.

#include "FuzzSupport.h"
#include "ReferenceIntegrity.h"
#include "ReferenceText.h"

#include "model/CountryTable.h"
#include "lookup/IPv6Index.h"
#include "base/Exception.h"
#include "streams/TMemoryStream.h"

#include <arpa/inet.h>

#include <algorithm>
#include <cstring>
#include <optional>
#include <set>
#include <string>
#include <tuple>
#include <vector>

namespace {

struct TRef {
    unsigned char First[16];
    unsigned Length;
    uint32_t Date;
    uint16_t Code;
    uint16_t Nic;
};

auto Key(const TRef& r) {
    return std::make_tuple(std::string(reinterpret_cast<const char*>(r.First), 16), r.Length, r.Date, r.Code, r.Nic);
}
TRef FromSegment(const TIPv6Segment& s) {
    TRef r{};
    IPv6ToBytes(s.First, r.First);
    r.Length = s.PrefixLength;
    r.Date = s.Date;
    r.Code = s.Code;
    r.Nic = s.NIC;
    return r;
}

// No bit of the address is set after the first length bits.
bool Aligned(const unsigned char* address, unsigned length) {
    for (unsigned bit = length; bit < 128; ++bit)
        if (address[bit / 8] & (0x80 >> (bit % 8)))
            return false;
    return true;
}

bool BuiltInCode(uint16_t code) {
    for (const TCountryRec& row : CountryTable)
        if (((static_cast<unsigned char>(row.Code[0]) << 8) | static_cast<unsigned char>(row.Code[1])) == code)
            return true;
    return false;
}

std::string Upper(std::string_view text) {
    std::string out(text);
    for (char& c : out)
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 32);
    return out;
}

uint32_t Le(const unsigned char* p, int bytes) {
    uint32_t value = 0;
    for (int i = bytes - 1; i >= 0; --i)
        value = (value << 8) | p[i];
    return value;
}

// FindSegment finds every loaded segment at both ends, and the index agrees with it.
void CheckLookups(const TIPv6Model& model) {
    const TIPv6Index index(model);
    bool overlap = false;
    for (int i = 1; i < model.SegmentCount(); ++i)
        overlap |= !(model.GetSegment(i - 1).Last() < model.GetSegment(i).First);
    FUZZ_CHECK(index.Built() == (!overlap && model.SegmentCount() > 0), "index built %d, overlap %d", index.Built(),
               overlap);
    const int limit = std::min(model.SegmentCount(), 2000);
    for (int i = 0; i < limit; ++i) {
        const TIPv6Segment& s = model.GetSegment(i);
        for (const TIPv6 probe : {s.First, s.Last(), PreviousIPv6(s.First), NextIPv6(s.Last())}) {
            const int found = model.FindSegment(probe);
            FUZZ_CHECK(index.Find(probe) == found, "index and bisection differ at %s", IPv6ToStr(probe).c_str());
            if (!overlap && (probe == s.First || probe == s.Last()))
                FUZZ_CHECK(found == i, "segment %d not found at %s", i, IPv6ToStr(probe).c_str());
        }
    }
}

const std::string ThreeSections = [] {
    std::string body;
    const auto u16 = [&](uint16_t v) { body += static_cast<char>(v & 0xFF), body += static_cast<char>(v >> 8); };
    const auto u32 = [&](uint32_t v) { u16(static_cast<uint16_t>(v)), u16(static_cast<uint16_t>(v >> 16)); };
    u32(1), u16(6), body += std::string("\x07" "AFRINIC"); // registry 6
    u32(0);                                               // no countries
    u32(1), u32(0x0A000000), u32(256), u32(20030301), u16(0x5553), u16(2); // 10.0.0.0/24 US ARIN
    return body;
}();

void CheckBinary(uint8_t mode, std::string_view rest) {
    const auto* r = reinterpret_cast<const unsigned char*>(rest.data());
    static const unsigned char Marker[8] = {0x89, 'I', 'P', 'v', '6', 0x0D, 0x0A, 0x1A};
    enum { NoSection, Valid, NotValid } expect = NoSection;
    std::vector<TRef> refs;
    if (rest.size() >= 8 && std::memcmp(r, Marker, 8) == 0) {
        expect = NotValid;
        if (rest.size() >= 12) {
            const auto count = static_cast<int32_t>(Le(r + 8, 4));
            if (count >= 0 && count <= 134217727 && (rest.size() - 12) / 25 >= static_cast<size_t>(count)) {
                expect = Valid;
                for (int32_t i = 0; i < count && expect == Valid; ++i) {
                    const unsigned char* p = r + 12 + 25 * static_cast<size_t>(i);
                    TRef ref{};
                    std::memcpy(ref.First, p, 16);
                    ref.Length = p[16];
                    ref.Date = Le(p + 17, 4);
                    ref.Code = static_cast<uint16_t>(Le(p + 21, 2));
                    ref.Nic = static_cast<uint16_t>(Le(p + 23, 2));
                    if (ref.Length > 128 || !Aligned(ref.First, ref.Length))
                        expect = NotValid;
                    refs.push_back(ref);
                }
            }
        }
    }
    // The possible link failures: those of the lowest failing first address.
    std::set<std::string> linkFailures;
    if (expect == Valid) {
        std::vector<TRef> sorted = refs;
        std::sort(sorted.begin(), sorted.end(),
                  [](const TRef& a, const TRef& b) { return std::memcmp(a.First, b.First, 16) < 0; });
        const TRef* lowest = nullptr;
        for (const TRef& ref : sorted) {
            if (lowest && std::memcmp(ref.First, lowest->First, 16) != 0)
                break;
            std::string failure;
            if (!BuiltInCode(ref.Code)) {
                // The code's two characters as a C string, as the IPv4 blocks' message gives them: a NUL
                // ends it.
                const std::string code{static_cast<char>(ref.Code >> 8), static_cast<char>(ref.Code & 0xFF)};
                failure = "Unknown country code: " + code.substr(0, code.find('\0'));
            }
            else if (ref.Nic < 1 || ref.Nic > 6)
                failure = "Unknown NIC code: " + std::to_string(ref.Nic);
            if (!failure.empty()) {
                lowest = &ref;
                linkFailures.insert(failure);
            }
        }
    }

    std::string body = ThreeSections + std::string(rest);
    const char method = "0120"[(mode >> 1) & 3];
    // Bytes that end with an integrity section: one that is damaged or does not match makes the file
    // not valid; one that matches is held to the section's rules by the other targets.
    const TReferenceIntegrity integrity = ReferenceIntegrity(std::string("IPBB10") + method + "020030301" + body);
    bool anyDocumented = false;
    if (integrity.Present) {
        if (!integrity.Whole || !(method == '0' ? integrity.PartDigests : integrity.WholeDigest)) {
            expect = NotValid;
            linkFailures.clear();
        } else {
            anyDocumented = true;
        }
    }
    if (method == '1')
        body = ZLibCompress(body);
    else if (method == '2')
        body = BZ2Compress(body);
    const TMemoryFile file(std::string("IPBB10") + method + "020030301" + body);
    TIPv4Database database;
    std::optional<std::string> failure;
    try {
        database.LoadFromFile(file.Path());
    } catch (const Exception& e) {
        failure = e.Message();
    }
    const std::string notValid = "The file " + file.Path() + " is not valid or unknown IPv4 database file";
    if (anyDocumented) {
        FUZZ_CHECK(!failure || IsDocumentedLoadMessage(*failure, file.Path()), "undocumented failure \"%s\"",
                   failure->c_str());
        return;
    }
    if (expect == NotValid) {
        FUZZ_CHECK(failure && *failure == notValid, "expected the not-valid message, got %s",
                   failure ? failure->c_str() : "success");
        return;
    }
    if (!linkFailures.empty()) {
        FUZZ_CHECK(failure && linkFailures.count(*failure), "expected a link failure such as %s, got %s",
                   linkFailures.begin()->c_str(), failure ? failure->c_str() : "success");
        return;
    }
    FUZZ_CHECK(!failure, "unexpected failure \"%s\"", failure->c_str());
    CheckLoadedDatabase(database);
    // The IPv4 data is that of the three sections.
    FUZZ_CHECK(database.BlockCount() == 1 && database.GetBlock(0).StartIP == 0x0A000000 &&
                   database.CenterCount() == 6 && database.CountryCount() == static_cast<int>(CountryTableSize),
               "the IPv4 data changed");
    const TIPv6Model& model = database.IPv6();
    std::vector<TRef> loaded;
    for (const TIPv6Segment& s : model.Segments())
        loaded.push_back(FromSegment(s));
    const auto less = [](const TRef& a, const TRef& b) { return Key(a) < Key(b); };
    std::sort(loaded.begin(), loaded.end(), less);
    std::sort(refs.begin(), refs.end(), less);
    FUZZ_CHECK(loaded.size() == refs.size(), "%zu segments loaded, the reference has %zu", loaded.size(), refs.size());
    for (size_t i = 0; i < refs.size(); ++i)
        FUZZ_CHECK(Key(loaded[i]) == Key(refs[i]), "segment %zu differs from the reference", i);
    // Every segment stands once in its country's and its registry's list.
    size_t listed = 0;
    for (int i = 0; i < database.CountryCount(); ++i)
        for (const TIPv6Segment& s : model.CountrySegments(i)) {
            FUZZ_CHECK(s.Country == &database.GetCountry(i), "segment in another country's list");
            ++listed;
        }
    FUZZ_CHECK(listed == refs.size(), "%zu segments in the country lists of %zu", listed, refs.size());
    CheckLookups(model);
}

// The reference of one ipv6 line: the segment, or nothing.
std::optional<TRef> ReferenceIPv6Line(std::string_view line) {
    line = line.substr(0, line.find('\0'));
    std::string_view fields[6];
    for (std::string_view& field : fields) {
        const size_t bar = line.find('|');
        if (bar == std::string_view::npos)
            return std::nullopt;
        field = line.substr(0, bar);
        line.remove_prefix(bar + 1);
    }
    if (fields[1].size() != 2 || Upper(fields[2]) != "IPV6")
        return std::nullopt;
    TRef ref{};
    if (inet_pton(AF_INET6, std::string(fields[3]).c_str(), ref.First) != 1)
        return std::nullopt;
    const std::optional<int64_t> length = ReferenceInt(fields[4]);
    if (!length || *length < 0 || *length > 128 || !Aligned(ref.First, static_cast<unsigned>(*length)))
        return std::nullopt;
    ref.Length = static_cast<unsigned>(*length);
    static const char* const Registries[] = {"IANA", "ARIN", "RIPENCC", "APNIC", "LACNIC"};
    const std::string name = Upper(fields[0]);
    for (uint16_t i = 0; i < 5; ++i)
        if (name == Registries[i])
            ref.Nic = static_cast<uint16_t>(i + 1);
    std::string code = Upper(fields[1]);
    if (code == "UK")
        code = "GB";
    ref.Code = static_cast<uint16_t>((static_cast<unsigned char>(code[0]) << 8) | static_cast<unsigned char>(code[1]));
    if (ref.Nic == 0 || !BuiltInCode(ref.Code))
        return std::nullopt;
    std::string digits;
    for (const char c : fields[5])
        if (c >= '0' && c <= '9')
            digits += c;
    const std::optional<int64_t> date = ReferenceInt(digits);
    ref.Date = date ? static_cast<uint32_t>(*date) : 0;
    return ref;
}

void CheckText(std::string_view body) {
    std::vector<TRef> expected;
    bool stops = false;
    for (const std::string_view line : ReferenceSplitLines(body)) {
        if (ReferenceParseLine(line).Outcome == TReferenceLine::UnknownNic) {
            stops = true;
            break;
        }
        if (const auto ref = ReferenceIPv6Line(line))
            expected.push_back(*ref);
    }
    TIPv4Database database;
    TMemoryStream stream{std::string(body)};
    std::optional<std::string> failure;
    try {
        database.LoadText(stream);
    } catch (const Exception& e) {
        failure = e.Message();
    }
    FUZZ_CHECK(stops == (failure && *failure == "WARNING: Unknown NIC name") && (stops || !failure),
               "the load %s, the reference %s", failure ? failure->c_str() : "succeeded", stops ? "stops" : "does not");
    const TIPv6Model& model = database.IPv6();
    FUZZ_CHECK(model.SegmentCount() == static_cast<int>(expected.size()), "%d segments, the reference has %zu",
               model.SegmentCount(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i)
        FUZZ_CHECK(Key(FromSegment(model.GetSegment(static_cast<int>(i)))) == Key(expected[i]),
                   "segment %zu differs from the reference", i);
    if (failure)
        return;
    // Sorting and linking the IPv6 segments alone: every code was checked on the way in.
    TIPv4Database linked;
    for (const TIPv6Segment& s : model.Segments())
        linked.IPv6().AddSegment(s);
    linked.SortAndLink();
    CheckLookups(linked.IPv6());
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0)
        return 0;
    const std::string_view rest(reinterpret_cast<const char*>(data) + 1, size - 1);
    if (data[0] & 1)
        CheckText(rest);
    else
        CheckBinary(data[0], rest);
    return 0;
}
