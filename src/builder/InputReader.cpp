/*
 * Feeds one input file to the parser that fits it and adds the file and line to parse errors.
 * ReadInput sends a MaxMind DB file to its own reader; otherwise it loops over the lines, picks
 * the parser at the first data line and keeps it to the end. Records and dates go straight to the
 * sink while reading, so a failure midway leaves earlier ones delivered.
 */
#include "InputReader.h"

#include "DelegationStatsReader.h"
#include "MmdbInputReader.h"
#include "TextFields.h"
#include "TorGeoip6Reader.h"
#include "TorGeoipReader.h"
#include "streams/LineReader.h"
#include "streams/TFileStream.h"

#include <memory>

namespace {
constexpr uint64_t ProgressEveryLines = 1 << 16;

// A line ends at LF; a line longer than 65535 bytes is an error of the input.
constexpr TLineRules InputLineRules{64 * 1024, 64 * 1024 - 1, TLongLine::Fail, false, false, true};

constexpr const char* NeitherFormat =
    "neither delegation statistics (registry|cc|type|start|value|date|status) nor a tor geoip range "
    "(first,last,CC)";

std::unique_ptr<TInputParser> MakeParser(TInputFormat format, TRecordSink& sink) {
    if (format == TInputFormat::TorGeoip)
        return std::make_unique<TTorGeoipReader>(sink);
    if (format == TInputFormat::TorGeoip6)
        return std::make_unique<TTorGeoip6Reader>(sink);
    return std::make_unique<TDelegationStatsReader>(sink);
}
} // namespace

const char* InputFormatName(TInputFormat format) {
    switch (format) {
    case TInputFormat::TorGeoip:
        return "tor geoip table";
    case TInputFormat::TorGeoip6:
        return "tor geoip6 table";
    case TInputFormat::MaxMindDB:
        return "MaxMind DB";
    case TInputFormat::DelegationStats:
        break;
    }
    return "delegation statistics";
}

// The first test that matches decides, so the order matters for a line that more than one would
// accept.
std::optional<TInputFormat> DetectInputFormat(std::string_view line) {
    if (LooksLikeDelegationStats(line))
        return TInputFormat::DelegationStats;
    if (LooksLikeTorGeoip(line))
        return TInputFormat::TorGeoip;
    if (LooksLikeTorGeoip6(line))
        return TInputFormat::TorGeoip6;
    return std::nullopt;
}

// "# Generated: Thu, 25 Jun 2026 04:33:59 GMT" loses its weekday, then gives day 25, year 2026 and
// "Jun" at offset 15 of Months, so month 15 / 3 + 1 = 6 and the result is 20260625.
uint32_t GeneratedCommentDate(std::string_view comment) {
    constexpr std::string_view Key = "Generated:";
    const size_t at = comment.find(Key);
    if (comment.empty() || comment.front() != '#' || at == std::string_view::npos)
        return 0;
    std::string_view rest = TrimLine(comment.substr(at + Key.size()));
    // A weekday has at most three letters, so a comma further along is not taken for its end.
    if (const size_t comma = rest.find(','); comma != std::string_view::npos && comma <= 3)
        rest = TrimLine(rest.substr(comma + 1));
    // DD Mon YYYY
    const size_t space1 = rest.find(' ');
    // From the first space on, " Jun 2026" needs nine characters; the check also keeps the fixed
    // offsets below within the text.
    if (space1 == std::string_view::npos || rest.size() < space1 + 9 || rest[space1 + 4] != ' ')
        return 0;
    const auto day = ParseDecimal(rest.substr(0, space1), 31);
    const auto year = ParseDecimal(rest.substr(space1 + 5, 4), 9999);
    const std::string_view month = rest.substr(space1 + 1, 3);
    constexpr std::string_view Months = "JanFebMarAprMayJunJulAugSepOctNovDec";
    const size_t monthAt = Months.find(month);
    // A match off a multiple of three spans two names, as "anF" does at offset 1, and is no month.
    if (!day || !year || monthAt == std::string_view::npos || monthAt % 3 != 0)
        return 0;
    const auto date = static_cast<uint32_t>(*year * 10000 + (monthAt / 3 + 1) * 100 + *day);
    return IsValidDate(date) ? date : 0;
}

TInputSummary ReadInput(const std::string& path, TRecordSink& sink, const TInputProgressCallback& progress) {
    if (HasMmdbMarker(path)) {
        TInputSummary summary;
        summary.Format = TInputFormat::MaxMindDB;
        summary.Lines = ReadMmdbInput(path, sink).Networks;
        return summary;
    }
    // A pipe (/dev/stdin fed by cat) is read as it comes: it has no size and cannot seek.
    TFileStream file(path, TFileKind::Readable);
    // Stays 0 for a pipe, which tells the progress callback that the total is unknown.
    uint64_t totalBytes = 0;
    if (file.IsRegular()) {
        totalBytes = static_cast<uint64_t>(file.Size());
        file.SetPosition(0);
    }
    TLineReader reader(file, InputLineRules);
    TInputSummary summary;
    std::unique_ptr<TInputParser> parser;
    // Takes the line number at the time of the call, so it must be used before the reader moves
    // on.
    const auto located = [&](const std::string& message) {
        return EBuildInputError(Format("%s:%llu: %s", path.c_str(),
                                       static_cast<unsigned long long>(reader.LineNumber()), message.c_str()));
    };
    std::string_view raw;
    try {
        while (reader.Next(raw)) {
            // Comes before blank and comment lines are skipped; otherwise a skipped line at a
            // multiple of 65536 would lose its report.
            if (progress && reader.LineNumber() % ProgressEveryLines == 0)
                progress(TInputProgress{path, reader.BytesRead(), totalBytes});
            const std::string_view line = TrimLine(raw);
            if (line.empty())
                continue;
            if (line.front() == '#') {
                if (const uint32_t date = GeneratedCommentDate(line))
                    sink.StateDate(date);
                continue;
            }
            // Later lines are not detected again; a line of another format goes to this same
            // parser.
            if (!parser) {
                const auto format = DetectInputFormat(line);
                if (!format)
                    throw located(NeitherFormat);
                summary.Format = *format;
                parser = MakeParser(*format, sink);
            }
            parser->ParseLine(line);
        }
    } catch (const ELineTooLong& error) {
        throw located(error.Message());
    } catch (const EBuildInputError& error) {
        // The error thrown above for an unknown format already starts with the path and is caught
        // here too; it passes unchanged so that the location is not added twice.
        if (error.Message().rfind(path + ":", 0) == 0)
            throw;
        throw located(error.Message());
    }
    // Reached by an empty file and by one with only blank and comment lines.
    if (!parser)
        throw EBuildInputError(Format("%s: holds no data lines: %s", path.c_str(), NeitherFormat));
    // Counts blank and comment lines too.
    summary.Lines = reader.LineNumber();
    if (const auto* stats = dynamic_cast<const TDelegationStatsReader*>(parser.get()))
        summary.OtherRecords = stats->OtherRecords();
    // Gives a file of fewer than 65536 lines its one report.
    if (progress)
        progress(TInputProgress{path, reader.BytesRead(), totalBytes});
    return summary;
}
