#pragma once
// The output formats of ornavo-cli locate: one row per input, written into the output buffer.

#include "OutputBuffer.h"
#include "database/IPv4Types.h"
#include "database/IPv6Model.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

// What one input came to. Located when Block (IPv4) or Segment (IPv6) is set; without an address,
// Error tells why.
struct TLocateRow {
    std::string_view Input;
    bool HasAddress = false;
    bool IsIPv6 = false; // the address is Address6 rather than Address
    TIPv4 Address = 0;
    TIPv6 Address6;
    // Input is the very text the rows write for the address (a dotted quad, or an IPv6 address in RFC
    // 5952 form): it can be copied as the address.
    bool AsWritten = false;
    const TIPv4Block* Block = nullptr;     // linked: Country and Center are set
    const TIPv6Segment* Segment = nullptr; // likewise
    std::string_view Error;

    bool Located() const { return Block != nullptr || Segment != nullptr; }
};

class TRowWriter {
public:
    virtual ~TRowWriter() = default;
    virtual void Write(TOutputBuffer& out, const TLocateRow& row) const = 0;
};

// The fields of a tsv or csv row. All of them, in this order, unless the user chooses.
enum class TRowField : uint8_t { Input, Address, Code, Registry, First, Last, Date, Country };
using TRowFields = std::vector<TRowField>;

TRowFields AllRowFields();
// A comma-separated list of the names "input", "address", "code", "registry", "first", "last", "date"
// and "country", such as "address,code"; empty for a list with another name or an empty entry.
std::optional<TRowFields> ParseRowFields(std::string_view list);

// "text", "tsv", "csv" or "json"; nullptr for another name. fields are those of tsv and csv rows.
std::unique_ptr<TRowWriter> MakeRowWriter(std::string_view format, const TRowFields& fields = AllRowFields());

// Appends ISO 8859-1 text as UTF-8 for a terminal, its control characters as '?'.
void AppendLatin1(TOutputBuffer& out, std::string_view text);
