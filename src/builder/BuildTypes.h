#pragma once
// What the database builder passes between its readers, its collector and its writer: one input
// record, the reasons a record can be dropped and its input error.

#include "model/DateNumber.h"
#include "model/IPv4Types.h"
#include "address/IPv6Address.h"
#include "base/Latin1.h"
#include "model/Registries.h"
#include "base/Exception.h"

#include <cstdint>
#include <string_view>

// One segment read from an input. First and Last are inclusive, so the whole address space fits.
struct TBuildRecord {
    TIPv4 First = 0;
    TIPv4 Last = 0;
    uint32_t Date = 0; // YYYYMMDD as a number, 0 when the input states none
    TCountryCode Code = 0;
    TNicCode NIC = 0;
    bool Assigned = false; // status "assigned" rather than "allocated"

    uint64_t Addresses() const { return uint64_t{Last} - First + 1; }
};

// One IPv6 range read from an input: a prefix of the delegation statistics, or a range of tor's table
// (which the reader has already cut into prefixes). Inclusive, so the whole address space fits.
struct TBuildRecord6 {
    TIPv6 First;
    TIPv6 Last;
    uint32_t Date = 0;
    TCountryCode Code = 0;
    TNicCode NIC = 0;
    bool Assigned = false;
};

// Why a record did not become a segment.
enum class TDropReason {
    Status,          // status other than allocated or assigned (available, reserved, ...)
    NoCountry,       // no country named ("??" in a tor table, an empty code)
    UnknownCountry,  // a code with no reference data
    TextRegistry,    // IPDB only: the text body cannot name the registry (AFRINIC)
    TextCountry,     // IPDB only: the code is not in the built-in table
    TextAddress,     // IPDB only: a segment starting at 255.255.255.255, which a text line cannot name
    Overlapped,      // wholly covered by later records
    Count_
};
inline constexpr int DropReasonCount = static_cast<int>(TDropReason::Count_);
// A short explanation for the summary.
const char* DropReasonText(TDropReason reason);

// Where the readers deliver what they read.
class TRecordSink {
public:
    virtual ~TRecordSink() = default;
    virtual void AddRecord(const TBuildRecord& record) = 0;
    virtual void DropRecord(TDropReason reason, const TBuildRecord& record) = 0;
    virtual void AddRecord6(const TBuildRecord6& record) = 0;
    virtual void DropRecord6(TDropReason reason, const TBuildRecord6& record) = 0;
    // A date the input states for itself (YYYYMMDD); the newest one dates the database.
    virtual void StateDate(uint32_t date) = 0;
};

// An input line that its format does not allow; the input reader adds file and line.
class EBuildInputError : public Exception {
public:
    using Exception::Exception;
};


// Reads the data lines of one input format. Lines come trimmed, never blank and never comments;
// a line that the format does not allow raises EBuildInputError.
class TInputParser {
public:
    virtual ~TInputParser() = default;
    virtual void ParseLine(std::string_view line) = 0;
};
