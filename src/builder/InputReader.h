#pragma once
// Reads one input file of the builder: a MaxMind DB file (told by its metadata marker) goes to the
// MMDB reader; any other file's format is detected by its first data line, and every data line is
// handed to that format's reader. Comment lines (starting with "#") and blank lines are skipped; a comment
// "# Generated: Thu, 25 Jun 2026 04:33:59 GMT" states the input's date.

#include "BuildTypes.h"

#include <functional>
#include <optional>
#include <string>

enum class TInputFormat { DelegationStats, TorGeoip, TorGeoip6, MaxMindDB };
const char* InputFormatName(TInputFormat format);

struct TInputProgress {
    const std::string& Path;
    uint64_t BytesRead;
    uint64_t TotalBytes;
};
using TInputProgressCallback = std::function<void(const TInputProgress&)>;

struct TInputSummary {
    TInputFormat Format = TInputFormat::DelegationStats;
    uint64_t Lines = 0;        // for a MaxMind DB file: its networks
    uint64_t OtherRecords = 0; // delegation records of other address families, skipped
};

// Raises EBuildInputError "PATH:LINE: ..." for a line that neither format allows, or that the detected
// format does not allow; the file's open error propagates unchanged.
TInputSummary ReadInput(const std::string& path, TRecordSink& sink, const TInputProgressCallback& progress = {});

// The format a data line reads as; empty when it is neither.
std::optional<TInputFormat> DetectInputFormat(std::string_view line);
// The date of a comment "# Generated: [Www, ]DD Mon YYYY ...", as YYYYMMDD; 0 when it is no such comment.
uint32_t GeneratedCommentDate(std::string_view comment);
