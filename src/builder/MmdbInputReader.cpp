/*
 * Walks the search tree of a MaxMind DB file and hands its networks to the sink as IPv4 or IPv6
 * records. ReadMmdbInput opens the file through TMmdbFile, checks the address family, states the
 * build date and then runs one TTreeWalk. The walk carries each subtree's address bits on an
 * explicit stack, and Network turns a data record into build records or a drop. Errors leave as
 * EBuildInputError beginning with the path.
 */
#include "MmdbInputReader.h"

#include "IanaIPv6RegistryTable.h"
#include "IanaRegistryTable.h"
#include "MaxMindLibrary.h"
#include "TextFields.h"
#include "model/IPv6CidrCover.h"
#include "model/Registries.h"
#include "streams/TFileStream.h"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <memory>
#include <vector>

namespace {

constexpr int64_t MetadataMax = 128 * 1024;
// The length is 3 bytes plus the 11 characters of the name.
const std::string Marker("\xAB\xCD\xEFMaxMind.com", 14);

// The opened file, closed on every way out.
class TMmdbFile {
public:
    // A failed open throws here, so the destructor does not run and Close never sees a handle that
    // was not opened.
    explicit TMmdbFile(const std::string& path) : FPath(path) {
        const int status = MaxMind().Open(path.c_str(), MMDB_MODE_MMAP, &FDb);
        if (status != MMDB_SUCCESS)
            throw EBuildInputError(path + ": not a MaxMind DB file: " + MaxMind().Strerror(status));
        FOpen = true;
    }
    ~TMmdbFile() {
        if (FOpen)
            MaxMind().Close(&FDb);
    }
    // A copy would close the same handle a second time.
    TMmdbFile(const TMmdbFile&) = delete;
    TMmdbFile& operator=(const TMmdbFile&) = delete;
    MMDB_s& Db() { return FDb; }
    // The message begins with the path and a colon, which ReadMmdbInput looks for so as not to add
    // them twice.
    [[noreturn]] void Fail(int status) const {
        throw EBuildInputError(FPath + ": not a MaxMind DB file: " + MaxMind().Strerror(status));
    }

private:
    std::string FPath;
    MMDB_s FDb{};
    bool FOpen = false;
};

// A string value at the path, or empty when there is none (or it is no string).
template <typename... TKeys>
std::string StringAt(TMmdbFile& file, MMDB_entry_s& entry, TKeys... keys) {
    MMDB_entry_data_s data{};
    const char* const path[] = {keys..., nullptr};
    const int status = MaxMind().GetValue(&entry, &data, path);
    // A missing key, or a path that leads through a value of another kind, only means that this
    // network lacks the field. Other errors end the whole read.
    if (status == MMDB_LOOKUP_PATH_DOES_NOT_MATCH_DATA_ERROR || status == MMDB_INVALID_LOOKUP_PATH_ERROR)
        return {};
    if (status != MMDB_SUCCESS)
        file.Fail(status);
    if (!data.has_data || data.type != MMDB_DATA_TYPE_UTF8_STRING)
        return {};
    // The library's string points into the file's data without a terminator, so its length must
    // come from data_size.
    return std::string(data.utf8_string, data.data_size);
}

// "2014-06-25" as 20140625; 0 for anything else.
uint32_t DateOf(const std::string& text) {
    if (text.size() != 10 || text[4] != '-' || text[7] != '-')
        return 0;
    // The maxima bound each field by itself; a day that its month lacks, as in 2014-02-31, passes
    // them and is left to IsValidDate.
    const auto year = ParseDecimal(text.substr(0, 4), 9999), month = ParseDecimal(text.substr(5, 2), 12),
               day = ParseDecimal(text.substr(8, 2), 31);
    if (!year || !month || !day)
        return 0;
    const auto date = static_cast<uint32_t>(*year * 10000 + *month * 100 + *day);
    return IsValidDate(date) ? date : 0;
}

// Tries the display names first, ignoring case, then the names of the statistics files. The
// four-iterator std::equal also compares lengths, so a mere beginning of a name does not match.
TNicCode RegistryOf(const std::string& name) {
    for (TNicCode code = 1; code <= NicHighest; ++code) {
        const std::string known = RegistryName(code);
        if (std::equal(known.begin(), known.end(), name.begin(), name.end(),
                       [](char a, char b) { return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b)); }))
            return code;
    }
    return RegistryFromStatsName(name);
}

// Serves one Walk only, since the seen flags and the counts are not reset.
class TTreeWalk {
public:
    TTreeWalk(TMmdbFile& file, TRecordSink& sink) : FFile(file), FSink(sink), FSeen(file.Db().metadata.node_count, false) {
        FIPv6 = file.Db().metadata.ip_version == 6;
    }

    TMmdbInputSummary Walk() {
        // Depth first, left first, without recursion: a hostile file chooses the depth.
        struct TStep {
            uint32_t Node;
            TIPv6 Key;
            int Depth;
        };
        const int bits = FIPv6 ? 128 : 32;
        // Starts at node 0 with no address bit decided; Depth counts the bits of Key that are
        // already fixed, and those below them are zero.
        std::vector<TStep> stack{{0, {}, 0}};
        while (!stack.empty()) {
            const TStep step = stack.back();
            stack.pop_back();
            // The range test must come first, because it guards the index into FSeen. In a tree
            // without nodes even the root ends here.
            if (step.Node >= FSeen.size() || FSeen[step.Node]) {
                ++FSummary.Aliases;
                continue;
            }
            // Marked before its children are pushed, so a record that leads back to this node
            // finds it seen.
            FSeen[step.Node] = true;
            MMDB_search_node_s node{};
            const int status = MaxMind().ReadNode(&FFile.Db(), step.Node, &node);
            if (status != MMDB_SUCCESS)
                FFile.Fail(status);
            const TIPv6 right = SetBit(step.Key, step.Depth, bits);
            // pushed right first, so that the left half comes out first
            const std::pair<TIPv6, int> sides[2] = {{right, 1}, {step.Key, 0}};
            // Only subtrees wait on the stack. Data records go to the sink at once, so it must not
            // count on ascending addresses.
            for (const auto& [key, side] : sides) {
                const uint8_t type = side == 0 ? node.left_record_type : node.right_record_type;
                const uint64_t record = side == 0 ? node.left_record : node.right_record;
                MMDB_entry_s entry = side == 0 ? node.left_record_entry : node.right_record_entry;
                if (type == MMDB_RECORD_TYPE_SEARCH_NODE) {
                    // In an IPv4 tree a node at depth 31 decides the last bit. A child at depth 32
                    // would make SetBit shift by -1.
                    if (step.Depth + 1 >= bits)
                        throw EBuildInputError("not a MaxMind DB file: the search tree is deeper than its addresses");
                    stack.push_back({static_cast<uint32_t>(record), key, step.Depth + 1});
                } else if (type == MMDB_RECORD_TYPE_DATA) {
                    // The record's side fixes one more bit than its node had: data on the left of
                    // the root is a network of length 1.
                    Network(key, step.Depth + 1, bits, entry);
                } else if (type == MMDB_RECORD_TYPE_INVALID) {
                    FFile.Fail(MMDB_INVALID_DATA_ERROR);
                }
            }
        }
        return FSummary;
    }

private:
    // Depth 0 of an IPv4 tree and depth 96 of an IPv6 tree both give bit 31 of Lo, so IPv4
    // addresses sit in the low 32 bits in either tree.
    static TIPv6 SetBit(TIPv6 key, int depth, int bits) {
        const int at = bits - 1 - depth; // bit number from the low end of a bits-wide key
        if (at >= 64)
            key.Hi |= uint64_t{1} << (at - 64);
        else
            key.Lo |= uint64_t{1} << at;
        return key;
    }

    void Network(TIPv6 key, int length, int bits, MMDB_entry_s& entry) {
        ++FSummary.Networks;
        std::string iso = StringAt(FFile, entry, "country", "iso_code");
        if (iso.empty())
            iso = StringAt(FFile, entry, "registered_country", "iso_code");
        const std::string registry = StringAt(FFile, entry, "ornavo", "registry");
        const uint32_t date = DateOf(StringAt(FFile, entry, "ornavo", "date"));
        const auto code = ParseCountryCode(iso);
        // From here on 0 means that the registry must come from IANA's tables.
        const TNicCode nic = registry.empty() ? 0 : RegistryOf(registry);
        // IPv4: the whole key of an IPv4 tree, or what lies under ::/96 in an IPv6 tree
        const bool ipv4 = bits == 32 || (key.Hi == 0 && (key.Lo >> 32) == 0 && length >= 96);
        if (ipv4) {
            const int prefix = bits == 32 ? length : length - 96;
            TBuildRecord record;
            record.First = static_cast<TIPv4>(key.Lo);
            const uint32_t host = prefix >= 32 ? 0 : 0xFFFFFFFFu >> prefix;
            record.Last = static_cast<TIPv4>(key.Lo) | host;
            record.Date = date;
            record.Assigned = true;
            if (!code) { // one network, one record dropped
                // A dropped network is not cut by registry, so its first address alone decides.
                record.NIC = nic != 0 ? nic : IanaRegistryOf(record.First);
                FSink.DropRecord(TDropReason::NoCountry, record);
                return;
            }
            record.Code = *code;
            // a network of a foreign file may span /8s of several registries: one record per registry
            const auto deliver = [&](TIPv4 first, TIPv4 last, TNicCode registry) {
                TBuildRecord piece = record;
                piece.First = first;
                piece.Last = last;
                piece.NIC = nic != 0 ? nic : registry;
                FSink.AddRecord(piece);
            };
            if (nic != 0)
                deliver(record.First, record.Last, nic);
            else
                ForEachIanaRegistryRun(record.First, record.Last, deliver);
            return;
        }
        TBuildRecord6 record;
        record.First = key;
        record.Last = PrefixLast(key, length);
        record.Date = date;
        record.Assigned = true;
        if (!code) {
            record.NIC = nic != 0 ? nic : IanaRegistryOfIPv6(record.First);
            FSink.DropRecord6(TDropReason::NoCountry, record);
            return;
        }
        record.Code = *code;
        const auto deliver = [&](TIPv6 first, TIPv6 last, TNicCode registry) {
            // A registry run need not be a single prefix, so one run may give several records,
            // which share country, date and registry.
            TBuildRecord6 piece = record;
            piece.NIC = nic != 0 ? nic : registry;
            // the builder takes IPv6 records as prefixes
            ForEachIPv6Prefix(first, last, [&](TIPv6 prefix, int prefixLength) {
                piece.First = prefix;
                piece.Last = PrefixLast(prefix, prefixLength);
                FSink.AddRecord6(piece);
            });
        };
        if (nic != 0)
            deliver(record.First, record.Last, nic);
        else
            ForEachIanaIPv6Run(record.First, record.Last, deliver);
    }

    TMmdbFile& FFile;
    TRecordSink& FSink;
    // One flag per search node, set once the walk has taken the node up.
    std::vector<bool> FSeen;
    bool FIPv6 = true;
    TMmdbInputSummary FSummary;
};

} // namespace

// Searches only the tail for the marker and does not check the metadata behind it, so a match does
// not prove that the file will open.
bool HasMmdbMarker(const std::string& path) {
    TFileStream file(path, TFileKind::Readable);
    if (!file.IsRegular())
        return false;
    const int64_t size = file.Size();
    const int64_t tail = std::min(size, MetadataMax);
    std::string bytes(static_cast<size_t>(tail), '\0');
    file.SetPosition(size - tail);
    int64_t read = 0;
    // A read may return fewer bytes than asked for. An early end or an error stops the loop, and
    // the search then covers what did arrive.
    while (read < tail) {
        const int32_t got = file.Read(bytes.data() + read, static_cast<int32_t>(tail - read));
        if (got <= 0)
            break;
        read += got;
    }
    bytes.resize(static_cast<size_t>(read));
    return bytes.find(Marker) != std::string::npos;
}

TMmdbInputSummary ReadMmdbInput(const std::string& path, TRecordSink& sink) {
    TMmdbFile file(path);
    const uint16_t version = file.Db().metadata.ip_version;
    // The walk takes any version other than 6 as IPv4, so others must be refused before it starts.
    if (version != 4 && version != 6)
        throw EBuildInputError(path + ": not a MaxMind DB file: ip_version is neither 4 nor 6");
    try {
        if (file.Db().metadata.build_epoch != 0) {
            // The epoch counts seconds: 1403654400 / 86400 is day 16246, which is 2014-06-25. An
            // epoch of 0 states no date.
            const auto days = static_cast<int64_t>(file.Db().metadata.build_epoch / 86400);
            const std::chrono::year_month_day day{std::chrono::sys_days{std::chrono::days{days}}};
            const uint32_t date = static_cast<uint32_t>(static_cast<int>(day.year())) * 10000 +
                                  static_cast<unsigned>(day.month()) * 100 + static_cast<unsigned>(day.day());
            if (IsValidDate(date))
                sink.StateDate(date);
        }
        return TTreeWalk(file, sink).Walk();
    } catch (const EBuildInputError& e) {
        // Errors from Fail already carry the path; the one about the tree's depth does not and
        // gets it here.
        if (e.Message().starts_with(path + ":"))
            throw;
        throw EBuildInputError(path + ": " + e.Message());
    }
}
