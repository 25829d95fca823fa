#include "MmdbWriter.h"

#include "ExportSet.h"
#include "address/AddressText.h"
#include "model/CountryRanges.h"
#include "base/Latin1.h"
#include "model/Registries.h"

#include <array>
#include <chrono>
#include <map>
#include <tuple>

const std::string MmdbMetadataMarker("\xAB\xCD\xEFMaxMind.com", 14);

namespace {

// The data section's types that this writer uses.
enum TMmdbType : int { Pointer = 1, Utf8String = 2, Uint16 = 5, Uint32 = 6, Map = 7, Uint64 = 9, Array = 11 };

// Encodes values of the data section: a control byte with the type and the size, the extended type
// byte for types past 7, then the size's extra bytes and the payload.
class TMmdbEncoder {
public:
    std::string& Bytes() { return FBytes; }
    size_t Size() const { return FBytes.size(); }

    void Control(int type, size_t size) {
        const int sizeBits = size < 29 ? static_cast<int>(size) : size < 285 ? 29 : size < 65821 ? 30 : 31;
        FBytes += static_cast<char>(((type <= 7 ? type : 0) << 5) | sizeBits);
        if (type > 7)
            FBytes += static_cast<char>(type - 7);
        if (sizeBits == 29)
            Big(size - 29, 1);
        else if (sizeBits == 30)
            Big(size - 285, 2);
        else if (sizeBits == 31)
            Big(size - 65821, 3);
    }
    void String(std::string_view text) {
        Control(Utf8String, text.size());
        FBytes += text;
    }
    void Unsigned(int type, uint64_t value) {
        size_t bytes = 0;
        for (uint64_t v = value; v != 0; v >>= 8)
            ++bytes;
        Control(type, bytes);
        Big(value, bytes);
    }
    void MapOf(size_t pairs) { Control(Map, pairs); }
    void ArrayOf(size_t items) { Control(Array, items); }
    // A pointer to an offset in the data section, always in its 32-bit form.
    void PointerTo(uint32_t offset) {
        FBytes += static_cast<char>((Pointer << 5) | (3 << 3));
        Big(offset, 4);
    }

private:
    void Big(uint64_t value, size_t bytes) {
        for (size_t i = bytes; i-- > 0;)
            FBytes += static_cast<char>(value >> (8 * i));
    }
    std::string FBytes;
};

// A child of a node while the tree grows: nothing, another node, or a data record.
struct TChild {
    enum TKind : uint8_t { Empty, Node, Data } Kind = Empty;
    uint32_t Index = 0;
};

class TSearchTree {
public:
    TSearchTree() { FNodes.emplace_back(); }

    size_t NodeCount() const { return FNodes.size(); }
    const std::array<TChild, 2>& NodeAt(size_t i) const { return FNodes[i]; }

    // Sets the record of the prefix of key (first length bits, 1..128) to data, making the nodes on
    // its path; a record already on the path is pushed down to both halves first.
    void Insert(TIPv6 key, int length, uint32_t data) {
        if (length == 0) { // the whole space: both halves
            Insert({0, 0}, 1, data);
            Insert({uint64_t{1} << 63, 0}, 1, data);
            return;
        }
        uint32_t node = 0;
        for (int depth = 0; depth < length - 1; ++depth)
            node = Descend(node, Bit(key, depth));
        FNodes[node][Bit(key, length - 1)] = {TChild::Data, data};
    }

    // The node at the end of the path of key's first depth bits, made when missing.
    uint32_t NodeAtPath(TIPv6 key, int depth) {
        uint32_t node = 0;
        for (int d = 0; d < depth; ++d)
            node = Descend(node, Bit(key, d));
        return node;
    }

    // Whether the path of key's first depth bits holds no record yet (no node and no data on it).
    bool PathIsFree(TIPv6 key, int depth) const {
        uint32_t node = 0;
        for (int d = 0; d < depth; ++d) {
            const TChild child = FNodes[node][Bit(key, d)];
            if (child.Kind == TChild::Empty)
                return true;
            if (child.Kind == TChild::Data)
                return false;
            node = child.Index;
        }
        return false;
    }

    // Points the record at the end of key's first depth bits (depth >= 1) to target.
    void Link(TIPv6 key, int depth, uint32_t target) {
        const uint32_t parent = NodeAtPath(key, depth - 1);
        FNodes[parent][Bit(key, depth - 1)] = {TChild::Node, target};
    }

private:
    static int Bit(TIPv6 key, int depth) {
        return depth < 64 ? static_cast<int>(key.Hi >> (63 - depth)) & 1 : static_cast<int>(key.Lo >> (127 - depth)) & 1;
    }
    uint32_t Descend(uint32_t node, int bit) {
        TChild child = FNodes[node][bit];
        if (child.Kind == TChild::Node)
            return child.Index;
        const auto made = static_cast<uint32_t>(FNodes.size());
        FNodes.push_back({child, child}); // a record here covered both halves
        FNodes[node][bit] = {TChild::Node, made};
        return made;
    }
    std::vector<std::array<TChild, 2>> FNodes;
};

using TRecordKey = std::tuple<TCountryCode, TNicCode, uint32_t>;

// The data section: the country maps and the records, each written once.
class TDataSection {
public:

    uint32_t RecordOf(const TIPv4Country* country, TCountryCode code, const TIPv4Center* center, TNicCode nic,
                      uint32_t date) {
        const TRecordKey key{code, nic, date};
        if (const auto found = FRecords.find(key); found != FRecords.end())
            return found->second;
        const uint32_t countryMap = CountryMap(country, code);
        const auto offset = static_cast<uint32_t>(FData.Size());
        FData.MapOf(3);
        FData.String("country");
        FData.PointerTo(countryMap);
        FData.String("registered_country");
        FData.PointerTo(countryMap);
        FData.String("ornavo");
        FData.MapOf(date != 0 ? 2 : 1);
        FData.String("registry");
        FData.String(center != nullptr ? center->Name : std::string(RegistryNameOf(nic)));
        if (date != 0) {
            FData.String("date");
            FData.String(Format("%04u-%02u-%02u", date / 10000, date / 100 % 100, date % 100));
        }
        FRecords.emplace(key, offset);
        return offset;
    }
    size_t RecordCount() const { return FRecords.size(); }
    std::string& Bytes() { return FData.Bytes(); }

private:
    static const char* RegistryNameOf(TNicCode nic) {
        const char* name = RegistryName(nic);
        return *name != '\0' ? name : "unknown";
    }
    uint32_t CountryMap(const TIPv4Country* country, TCountryCode code) {
        if (const auto found = FCountries.find(code); found != FCountries.end())
            return found->second;
        const auto offset = static_cast<uint32_t>(FData.Size());
        FData.MapOf(2);
        FData.String("iso_code");
        FData.String(Latin1ToUtf8(CodeText(code)));
        FData.String("names");
        FData.MapOf(1);
        FData.String("en");
        FData.String(Latin1ToUtf8(country != nullptr ? country->Name : CodeText(code)));
        FCountries.emplace(code, offset);
        return offset;
    }

    TMmdbEncoder FData;
    std::map<TRecordKey, uint32_t> FRecords;
    std::map<TCountryCode, uint32_t> FCountries;
};

// Seconds since 1970 at midnight UTC of the database's date. libmaxminddb refuses a file whose
// build_epoch is 0, so a database without a date (or one before 1970) takes the time of the export.
uint64_t BuildEpoch(std::chrono::year_month_day date) {
    const auto days = date.ok() ? std::chrono::sys_days(date).time_since_epoch().count() : 0;
    if (days > 0)
        return static_cast<uint64_t>(days) * 86400;
    const auto now = std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch());
    return static_cast<uint64_t>(now.count());
}

void WriteMetadata(TMmdbEncoder& meta, const TIPv4Database& database, uint32_t nodes, int recordSize) {
    meta.MapOf(9);
    meta.String("binary_format_major_version");
    meta.Unsigned(Uint16, 2);
    meta.String("binary_format_minor_version");
    meta.Unsigned(Uint16, 0);
    meta.String("build_epoch");
    meta.Unsigned(Uint64, BuildEpoch(database.Created()));
    meta.String("database_type");
    meta.String("Ornavo-Country");
    meta.String("description");
    meta.MapOf(1);
    meta.String("en");
    const std::string date = IsoDateText(database.Created());
    meta.String("Ornavo country database dated " + (date.empty() ? std::string("unknown") : date));
    meta.String("ip_version");
    meta.Unsigned(Uint16, 6);
    meta.String("languages");
    meta.ArrayOf(1);
    meta.String("en");
    meta.String("node_count");
    meta.Unsigned(Uint32, nodes);
    meta.String("record_size");
    meta.Unsigned(Uint16, static_cast<uint64_t>(recordSize));
}

} // namespace

std::string WriteMmdb(const TIPv4Database& database, TMmdbFigures* figures) {
    TMmdbFigures made;
    TSearchTree tree;
    TDataSection data;

    // IPv4 under ::/96: runs of the same country, registry and date, each cut into the fewest prefixes.
    const TBlockList& blocks = database.Blocks();
    std::vector<const TIPv4Block*> kept;
    for (const TIPv4Block& block : blocks)
        if (block.Count != 0)
            kept.push_back(&block);
    const auto sameRecord = [](const auto& a, const auto& b) {
        return a.Code == b.Code && a.NIC == b.NIC && a.Date == b.Date;
    };
    ForEachJoinedRange(
        kept.begin(), kept.end(), BlockRange,
        [&](const TIPv4Block* a, const TIPv4Block* b) { return sameRecord(*a, *b); },
        [&](const TAddressRange& range, const TIPv4Block* block) {
            const uint32_t record = data.RecordOf(block->Country, block->Code, block->Center, block->NIC, block->Date);
            ForEachCidrBlock(range.First, range.Last, [&](TIPv4 first, TIPv4 last) {
                tree.Insert({0, first}, 96 + CidrPrefixLength(first, last), record);
                ++made.Networks4;
            });
        });

    // IPv6, without ::/96.
    const TIPv6SegmentVector& segments = database.IPv6().Segments();
    const TIPv6Range ipv4Space{{0, 0}, {0, 0xFFFFFFFFu}};
    ForEachJoinedRange(
        segments.begin(), segments.end(), [](const TIPv6Segment& s) { return SegmentRange(s); },
        [&](const TIPv6Segment& a, const TIPv6Segment& b) { return sameRecord(a, b); },
        [&](const TIPv6Range& range, const TIPv6Segment& segment) {
            const uint32_t record =
                data.RecordOf(segment.Country, segment.Code, segment.Center, segment.NIC, segment.Date);
            for (const TIPv6Range& piece : SubtractIPv6Ranges({range}, {ipv4Space})) {
                ForEachIPv6Prefix(piece.First, piece.Last, [&](TIPv6 first, int length) {
                    tree.Insert(first, length, record);
                    ++made.Networks6;
                });
            }
            if (range.First <= ipv4Space.Last)
                ++made.LeftOut6;
        });

    // The aliases, into the IPv4 subtree, where their space is free.
    if (made.Networks4 != 0) {
        const uint32_t ipv4Root = tree.NodeAtPath({0, 0}, 96);
        const TIPv6 mapped{0, uint64_t{0xFFFF} << 32};
        const TIPv6 sixToFour{uint64_t{0x2002} << 48, 0};
        if (tree.PathIsFree(mapped, 96)) {
            tree.Link(mapped, 96, ipv4Root);
            made.MappedAlias = true;
        }
        if (tree.PathIsFree(sixToFour, 16)) {
            tree.Link(sixToFour, 16, ipv4Root);
            made.SixToFourAlias = true;
        }
    }

    const auto nodes = static_cast<uint32_t>(tree.NodeCount());
    std::string& section = data.Bytes();
    const uint64_t highest = uint64_t{nodes} + 16 + section.size();
    const int recordSize = highest < (uint64_t{1} << 24) ? 24 : highest < (uint64_t{1} << 28) ? 28 : 32;
    if (highest >= (uint64_t{1} << 32))
        throw Exception("The database is too large for one MaxMind DB file");
    const auto value = [&](TChild child) -> uint32_t {
        switch (child.Kind) {
        case TChild::Node:
            return child.Index;
        case TChild::Data:
            return nodes + 16 + child.Index;
        case TChild::Empty:
            break;
        }
        return nodes;
    };

    std::string out;
    const size_t nodeBytes = static_cast<size_t>(recordSize) / 4;
    out.reserve(nodes * nodeBytes + 16 + section.size() + 300);
    for (size_t i = 0; i < nodes; ++i) {
        const uint32_t left = value(tree.NodeAt(i)[0]), right = value(tree.NodeAt(i)[1]);
        const auto put = [&out](uint32_t v, int bytes) {
            for (int b = bytes; b-- > 0;)
                out += static_cast<char>(v >> (8 * b));
        };
        if (recordSize == 24) {
            put(left, 3);
            put(right, 3);
        } else if (recordSize == 28) {
            put(left & 0xFFFFFF, 3);
            out += static_cast<char>(((left >> 24) & 0xF) << 4 | ((right >> 24) & 0xF));
            put(right & 0xFFFFFF, 3);
        } else {
            put(left, 4);
            put(right, 4);
        }
    }
    out.append(16, '\0');
    out += section;
    out += MmdbMetadataMarker;
    TMmdbEncoder meta;
    WriteMetadata(meta, database, nodes, recordSize);
    out += meta.Bytes();

    made.Nodes = nodes;
    made.RecordSize = recordSize;
    made.Records = data.RecordCount();
    if (figures != nullptr)
        *figures = made;
    return out;
}
