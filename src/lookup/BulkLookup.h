#pragma once
// Locating the addresses of a whole text at once, such as a log: the addresses are found in each line
// (the first of a line or all of them), counted by distinct address, and each distinct one is located
// once through the same engine as `ornavo-cli locate`. Lines that hold no address but a host name are
// resolved only when asked for. Runs on any thread over a database that stays unchanged meanwhile.

#include "address/AddressInput.h"
#include "address/HostLookup.h"
#include "model/IPv4Database.h"
#include "LocateRow.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

enum class TAddressPick { FirstPerLine, All };

// The addresses written in a line of text: maximal runs of hexadecimal digits, ':' and '.' that stand
// apart from letters, read as a dotted quad of four numbers or as an IPv6 address (an IPv4 address with
// a port, "10.1.2.3:80", gives the address). Short numeric forms such as "1.1" are no address here, as
// a log is full of version numbers. found(text, input) for each, in line order.
void ForEachAddressInLine(std::string_view line, TAddressPick pick,
                          const std::function<void(std::string_view text, const TInputText& input)>& found);

// One distinct address (or host name) of the text, located or not, and how often it occurs.
struct TBulkRow {
    TLocateRow Row; // Row.Input: the address as first written in the text, or the host name
    uint64_t Count = 0;
};

struct TBulkOptions {
    TAddressPick Pick = TAddressPick::FirstPerLine;
    // A line without an address whose text is a host name is resolved with this lookup; none: such
    // lines are counted as lines without an address.
    THostLookup Lookup;
};

struct TBulkResult {
    std::vector<TBulkRow> Rows; // in the order of their first occurrence
    uint64_t Lines = 0;          // non-blank lines read
    uint64_t Occurrences = 0;    // addresses (and host names) found, with repeats
    uint64_t LinesWithout = 0;   // non-blank lines in which nothing was found
    uint64_t NotLocated = 0;     // occurrences in no segment, or host names that did not resolve
    bool Cancelled = false;

    // Keeps the texts that the rows' Input refer to; on the heap, so that they stay where they are when
    // the result is moved.
    std::unique_ptr<std::string> Texts = std::make_unique<std::string>();
};

class TBulkLookup {
public:
    // The database must have its segments loaded (as the window loads it) and stay unchanged while
    // the lookup and its result are used.
    explicit TBulkLookup(TIPv4Database& database);

    // Finds, counts and locates the addresses of text. progress(per-mille) is called now and then;
    // cancel is looked at as often, and a cancelled run gives a result with Cancelled set and no rows.
    TBulkResult Run(std::string_view text, const TBulkOptions& options, const std::atomic<bool>& cancel,
                    const std::function<void(int perMille)>& progress) const;

private:
    TIPv4Database& FDatabase;
};

// Occurrences summed by country code and by registry name, largest first (ties by name).
struct TBulkCount {
    std::string Name; // the country code's text or the registry's name (ISO 8859-1)
    uint64_t Count = 0;
};
std::vector<TBulkCount> CountByCountry(const TBulkResult& result);
std::vector<TBulkCount> CountByRegistry(const TBulkResult& result);
