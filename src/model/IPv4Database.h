#pragma once
// The country database in memory: its registries, countries and IPv4 segments, with the IPv6 model
// beside them; the loading members are defined with the file format (format/DatabaseLoader.cpp).

#include "IPv4Types.h"
#include "IPv6Model.h"

#include <chrono>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

class TStream;

// What linking fills in. Every block always gets its Country and Center; the per-country and
// per-registry lists of blocks are filled only for Full. A caller that only looks addresses up takes
// Lookup and is spared writing those lists, some 16 bytes a segment.
enum class TLinkScope { Full, Lookup };

// When LoadFromFile reads the IPv6 section of a plain binary body: with the rest (Now), or only when
// LoadDeferredIPv6 asks for it (Deferred), so that a run that never meets an IPv6 address is spared
// reading, sorting and linking it. Other bodies always read it with the rest.
enum class TIPv6Loading { Now, Deferred };
// Likewise for the IPv4 segments (the third section) of a plain binary body: with the rest, or only when
// LoadDeferredIPv4 asks for them, so that a run that meets IPv6 addresses alone is spared them. The
// registries and countries are always read at once, and the file must hold every announced segment.
enum class TIPv4Loading { Now, Deferred };

struct TDeferredSections;

class TIPv4Database {
public:
    // Makes the built-in countries and the five registries every database has, both sorted; no blocks.
    TIPv4Database();
    ~TIPv4Database();
    TIPv4Database(const TIPv4Database&) = delete;
    TIPv4Database& operator=(const TIPv4Database&) = delete;

    int CountryCount() const { return static_cast<int>(FCountries.size()); }
    int CenterCount() const { return static_cast<int>(FCenters.size()); }
    int BlockCount() const { return static_cast<int>(FBlocks.size()); }

    // Raise EListError "List index out of bounds (%d)" outside 0..count-1.
    TIPv4Block& GetBlock(int index);
    const TIPv4Block& GetBlock(int index) const;
    TIPv4Center& GetCenter(int index) const;
    TIPv4Country& GetCountry(int index) const;

    void AddCenter(TNicCode code, std::string name);
    // Does nothing unless code is exactly two characters; the code keeps its case.
    void AddCountry(std::string_view code, std::string name, std::string domain, std::string capital,
                    std::string region, std::string currency, double population);
    // Appends a segment (the text and binary readers and the tests use it). Does not sort or link.
    TIPv4Block& AddBlock(const TIPv4Block& block);

    int FindBlock(TIPv4 address) const;     // index of the containing segment, or -1
    int FindCenter(TNicCode code) const;    // index of a registry with that code, or -1
    int FindCountry(TCountryCode code) const; // first equal entry the bisection meets, or -1
    const std::vector<TIPv4Block*>* CountryBlocks(TCountryCode code) const;

    // The date of the loaded file; !ok() until a file has set it.
    std::chrono::year_month_day Created() const { return FCreated; }

    const TBlockList& Blocks() const { return FBlocks; }

    // The IPv6 segments, beside the blocks: read from the same file, sorted and linked with them.
    const TIPv6Model& IPv6() const { return FIPv6; }
    TIPv6Model& IPv6() { return FIPv6; }
    // The IPv6 segments of the country that FindCountry finds, or of the registry that FindCenter finds;
    // empty when there is none.
    TIPv6SegmentList CountryIPv6(TCountryCode code) const { return FIPv6.CountrySegments(FindCountry(code)); }
    TIPv6SegmentList CenterIPv6(TNicCode code) const { return FIPv6.CenterSegments(FindCenter(code)); }

    // Reads a database file: header, body, sort and link. A compressed body must be whole: read to the end
    // of its compressed data with the checksum verified and nothing after it. A body past the bounds of
    // BodyErrors.h, or one that does not fit in memory, fails with a message naming the file.
    void LoadFromFile(const std::string& path, TLinkScope scope = TLinkScope::Full,
                      TIPv6Loading ipv6 = TIPv6Loading::Now, TIPv4Loading ipv4 = TIPv4Loading::Now);
    // Reads, sorts and links the IPv4 segments that LoadFromFile deferred, from the file it opened then;
    // does nothing when none are pending. Raises what loading them at once would have: the "not valid"
    // message, "Unknown country code: XX", "Unknown NIC code: N".
    void LoadDeferredIPv4();
    // The records of the IPv4 segments that LoadFromFile deferred, as the file holds them (16 bytes
    // each), read from the file it opened then; false, with records empty, when none are pending. They
    // stay pending: LoadDeferredIPv4 still reads them. Raises the "not valid" message when the file no
    // longer holds them.
    bool ReadDeferredBlockRecords(TBlockRecords& records);
    // The records of the IPv6 section that LoadFromFile deferred, as the file holds them (25 bytes each,
    // IPv6RecordSize), read from the file it opened then, with what loading the section would check of
    // the bytes themselves: the count within its bounds and the file, and, when the file has an
    // integrity section, the section's part and every part after it. False, with records empty, when no
    // section is pending or the file holds none there. The section stays pending: LoadDeferredIPv6 still
    // reads it. Raises what that load would: the "not valid" message, or the one of running out of
    // memory. The records themselves are not checked (prefixes, order, codes). With roomPerRecord, the
    // records come with that many bytes a record of room after them (records.Room()).
    bool ReadDeferredIPv6Records(TIPv6Records& records, size_t roomPerRecord = 0);
    // What LoadFromFile deferred of a plain binary body (the file, still open, and where the sections
    // still to be read begin), for a reader that searches them in place; null when nothing is pending.
    const TDeferredSections* DeferredSections() const { return FDeferred.get(); }
    // Reads, sorts and links the IPv6 section that LoadFromFile deferred, from the file it opened then
    // (kept open until now); does nothing when none is pending. A damaged section raises the loader's
    // "not valid" message.
    void LoadDeferredIPv6();
    // Reads a binary body's three sections and appends them; nothing after them is read (LoadFromFile
    // reads the IPv6 section that may follow). Does not sort or link.
    void LoadBinary(TStream& stream);
    // Its first two sections, and the third alone, which starts with its count.
    void LoadBinaryTables(TStream& stream);
    void LoadBinaryBlocks(TStream& stream, int32_t blocks);
    // Reads a delegation text body and appends one block per accepted line. Does not sort or link.
    void LoadText(TStream& stream);
    // One NUL-ended line of delegation text; appends a block, skips the line, or raises
    // "WARNING: Unknown NIC name". An ipv6 line appends an IPv6 segment or is skipped; it never raises.
    void ParseTextLine(const char* line);

    // Sorts the three lists and links every block to its country and registry; then the IPv6 segments.
    void SortAndLink(TLinkScope scope = TLinkScope::Full);

private:
    void SortLists();
    void Link(TLinkScope scope);
    void ReserveRoom(int32_t additional, int current, size_t& reserved) const;
    void ParseIPv6TextLine(std::string_view registry, std::string_view cc, std::string_view start,
                           std::string_view value, std::string_view date);

    std::chrono::year_month_day FCreated{};
    // Blocks are held by value: one allocation for all of them, and they never move after the sort,
    // so the references that linking hands out stay valid.
    TBlockList FBlocks;
    std::vector<std::unique_ptr<TIPv4Center>> FCenters;
    std::vector<std::unique_ptr<TIPv4Country>> FCountries;
    // Declared last, so it goes first: its segments refer to the countries and registries.
    TIPv6Model FIPv6;
    // The open file and where its unread sections begin. Shared so that destroying the database needs
    // no complete type; the database is never copied.
    std::shared_ptr<TDeferredSections> FDeferred;
};

int CompareBlocks(const TIPv4Block& a, const TIPv4Block& b);
int CompareCenters(const TIPv4Center& a, const TIPv4Center& b);
int CompareCountries(const TIPv4Country& a, const TIPv4Country& b);
