#pragma once
// The output formats of ornavo-cli locate: one row per input, written into the output buffer.

#include "OutputBuffer.h"
#include "lookup/LocateRow.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

class TRowWriter {
public:
    virtual ~TRowWriter() = default;
    virtual void Write(TOutputBuffer& out, const TLocateRow& row) const = 0;
};

// A comma-separated list of the names "input", "address", "code", "registry", "first", "last", "date"
// and "country", such as "address,code"; empty for a list with another name or an empty entry.
std::optional<TRowFields> ParseRowFields(std::string_view list);

// "text", "tsv", "csv" or "json"; nullptr for another name. fields are those of tsv and csv rows.
std::unique_ptr<TRowWriter> MakeRowWriter(std::string_view format, const TRowFields& fields = AllRowFields());

// Appends ISO 8859-1 text as UTF-8 for a terminal, its control characters as '?'.
void AppendLatin1(TOutputBuffer& out, std::string_view text);
