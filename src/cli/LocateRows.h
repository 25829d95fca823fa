#pragma once
// The output formats of ornavo-cli locate: one row per input, written into the output buffer.

#include "OutputBuffer.h"
#include "database/IPv4Types.h"

#include <memory>
#include <string_view>

// What one input came to. Located when Block is set; without an address, Error tells why.
struct TLocateRow {
    std::string_view Input;
    bool HasAddress = false;
    TIPv4 Address = 0;
    bool Dotted = false; // Input is the dotted text of Address itself: it can be copied as the address
    const TIPv4Block* Block = nullptr; // linked: Country and Center are set
    std::string_view Error;
};

class TRowWriter {
public:
    virtual ~TRowWriter() = default;
    virtual void Write(TOutputBuffer& out, const TLocateRow& row) const = 0;
};

// "text", "tsv", "csv" or "json"; nullptr for another name.
std::unique_ptr<TRowWriter> MakeRowWriter(std::string_view format);

// Appends ISO 8859-1 text as UTF-8.
void AppendLatin1(TOutputBuffer& out, std::string_view text);
