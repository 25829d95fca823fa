// ornavo-cli list: the segments of one country, as the window lists them, as CIDR prefixes, or every
// segment of the database with its country and registry.

#include "CliOptions.h"
#include "Commands.h"
#include "rows/LocateRows.h"
#include "rows/OutputBuffer.h"
#include "rows/TerminalText.h"
#include "address/AddressText.h"
#include "model/CidrCover.h"
#include "model/CountryRanges.h"
#include "model/IPv6CidrCover.h"
#include "base/Latin1.h"

#include <optional>
#include <ostream>

namespace {

// Writes ranges as "first - last" or as prefixes, each followed by what the caller adds to the line.
class TRangeLines {
public:
    TRangeLines(TOutputBuffer& out, bool cidr) : FOut(out), FCidr(cidr) {}

    template <typename TSuffix>
    void Write(const TAddressRange& range, TSuffix&& suffix) {
        if (!FCidr) {
            FOut.AppendAddress(range.First);
            FOut.Append(" - ");
            FOut.AppendAddress(range.Last);
            suffix();
            FOut.EndLine();
            return;
        }
        ForEachCidrBlock(range.First, range.Last, [&](TIPv4 first, TIPv4 last) {
            FOut.AppendAddress(first);
            FOut.Put('/');
            FOut.AppendNumber(static_cast<uint64_t>(CidrPrefixLength(first, last)));
            suffix();
            FOut.EndLine();
        });
    }

private:
    TOutputBuffer& FOut;
    bool FCidr;
};

// Writes IPv6 ranges as "first - last" or as prefixes, each followed by what the caller adds to the line.
class TIPv6RangeLines {
public:
    TIPv6RangeLines(TOutputBuffer& out, bool cidr) : FOut(out), FCidr(cidr) {}

    // Works as the IPv4 writer does, except that the prefix length is handed over with the first
    // address and needs no deriving.
    template <typename TSuffix>
    void Write(const TIPv6Range& range, TSuffix&& suffix) {
        if (!FCidr) {
            FOut.AppendIPv6(range.First);
            FOut.Append(" - ");
            FOut.AppendIPv6(range.Last);
            suffix();
            FOut.EndLine();
            return;
        }
        ForEachIPv6Prefix(range.First, range.Last, [&](TIPv6 first, int length) {
            FOut.AppendIPv6(first);
            FOut.Put('/');
            FOut.AppendNumber(static_cast<uint64_t>(length));
            suffix();
            FOut.EndLine();
        });
    }

private:
    TOutputBuffer& FOut;
    bool FCidr;
};

// What the listing functions are asked for. They read Cidr and Merge only; RunList sets IPv4 and
// IPv6 and uses them to decide which functions to call.
struct TListChoice {
    bool Cidr = false;
    bool Merge = false;
    bool IPv4 = true;
    bool IPv6 = true;
};

// The suffix is empty because all lines belong to the one country that was asked for.
void ListCountry(const std::vector<TIPv4Block*>& blocks, TRangeLines& lines, TListChoice choice) {
    ForEachCountryRange(blocks, {choice.Cidr, choice.Merge}, [&](const TAddressRange& range) { lines.Write(range, [] {}); });
}

// Every IPv6 segment is one prefix, never empty: only --merge changes the lines.
void ListCountryIPv6(const TIPv6SegmentList& segments, TIPv6RangeLines& lines, TListChoice choice) {
    ForEachCountryIPv6Range(segments, {choice.Cidr, choice.Merge},
                            [&](const TIPv6Range& range) { lines.Write(range, [] {}); });
}

// Both paths below end in the same write function, which adds code and registry after tabs. It
// takes the range apart from the segment, since a joined range is wider than the segment that
// names its country.
void ListAllIPv6(const TIPv4Database& database, TOutputBuffer& out, TIPv6RangeLines& lines, TListChoice choice) {
    const auto write = [&](const TIPv6Range& range, const TIPv6Segment& segment) {
        lines.Write(range, [&] {
            out.Put('\t');
            // The code packs two letters into 16 bits, the first in the high byte: 0x4742 is
            // written as "GB".
            out.Put(static_cast<char>(segment.Code >> 8));
            out.Put(static_cast<char>(segment.Code & 0xFF));
            out.Put('\t');
            AppendLatin1(out, segment.Center->Name);
        });
    };
    const TIPv6SegmentVector& segments = database.IPv6().Segments();
    if (!choice.Merge) {
        for (const TIPv6Segment& segment : segments)
            write(SegmentRange(segment), segment);
        return;
    }
    // Segments are joined only when both code and registry agree, so the columns written for one
    // of them hold for the whole range.
    ForEachJoinedRange(
        segments.begin(), segments.end(), [](const TIPv6Segment& segment) { return SegmentRange(segment); },
        [](const TIPv6Segment& a, const TIPv6Segment& b) { return a.Code == b.Code && a.NIC == b.NIC; }, write);
}

void ListAll(const TIPv4Database& database, TOutputBuffer& out, TRangeLines& lines, TListChoice choice) {
    const auto write = [&](const TAddressRange& range, const TIPv4Block* block) {
        lines.Write(range, [&] {
            out.Put('\t');
            AppendLatin1(out, CodeText(block->Code));
            out.Put('\t');
            AppendLatin1(out, block->Center->Name);
        });
    };
    const TBlockList& blocks = database.Blocks();
    // The plain listing shows each block as stored, also one with a count of zero. The other forms
    // go through the filtered list below.
    if (!choice.Cidr && !choice.Merge) {
        for (const TIPv4Block& block : blocks)
            write(BlockRange(&block), &block);
        return;
    }
    // Holds pointers into the database's own list, so that list must stay unchanged until the rows
    // are written.
    std::vector<const TIPv4Block*> kept;
    kept.reserve(blocks.size());
    // A block without addresses has nothing for a prefix to cover and no range to join, so it is
    // left out here.
    for (const TIPv4Block& block : blocks)
        if (block.Count != 0)
            kept.push_back(&block);
    if (!choice.Merge) {
        for (const TIPv4Block* block : kept)
            write(BlockRange(block), block);
        return;
    }
    ForEachJoinedRange(
        kept.begin(), kept.end(), BlockRange,
        [](const TIPv4Block* a, const TIPv4Block* b) { return a->Code == b->Code && a->NIC == b->NIC; }, write);
}

} // namespace

namespace {

struct TListOptions {
    std::string Country; // unless --all
    bool All = false;
    TListChoice Choice;
    bool OnlyIPv4 = false; // -4
    bool OnlyIPv6 = false; // -6
};

// Checks in order of cost and returns the exit status: usage before the database is opened, then
// the country before any row is written. An unknown country gives 1, which keeps it apart from the
// 2 of an Exception while listing.
int RunList(const TListOptions& options, const TGlobalOptions& global, const TStreams& io) {
    if (!options.All && options.Country.empty())
        throw EUsage("list needs exactly one country, or --all");
    std::unique_ptr<TIPv4Database> database;
    try {
        database = OpenDatabase(global);
    } catch (const std::exception& e) {
        return LoadError(io.Err, global, e);
    }
    // Stays empty with --all; it is read only in the branch for one country, where the lookup has
    // filled it.
    std::optional<TCountryCode> code;
    if (!options.All) {
        const std::string& country = options.Country;
        code = FindListedCountry(*database, country);
        if (!code) {
            io.Err << "ornavo-cli: unknown country: " << TerminalSafe(country) << '\n';
            return 1;
        }
    }
    try {
        TOutputBuffer buffer(io.Out);
        TListChoice choice = options.Choice;
        // Each flag switches off the other family: -6 clears IPv4, -4 clears IPv6, and with
        // neither both stay on.
        choice.IPv4 = !options.OnlyIPv6;
        choice.IPv6 = !options.OnlyIPv4;
        // Both writers append to the same buffer, so the order of the calls below is the order of
        // the output: IPv4 first, then IPv6.
        TRangeLines lines(buffer, choice.Cidr);
        TIPv6RangeLines lines6(buffer, choice.Cidr);
        if (options.All) {
            if (choice.IPv4)
                ListAll(*database, buffer, lines, choice);
            if (choice.IPv6)
                ListAllIPv6(*database, buffer, lines6, choice);
        } else {
            // The pointer can be null, which means no IPv4 lines; the country's IPv6 segments are
            // still listed.
            const std::vector<TIPv4Block*>* blocks = database->CountryBlocks(*code);
            if (choice.IPv4 && blocks)
                ListCountry(*blocks, lines, choice);
            if (choice.IPv6)
                ListCountryIPv6(database->CountryIPv6(*code), lines6, choice);
        }
        // Flushed inside the try, so that an Exception raised while the last rows go out still
        // leads to a message and status 2.
        buffer.Flush();
    } catch (const Exception& e) {
        io.Err << "ornavo-cli: " << TerminalSafe(e.Message()) << '\n';
        return 2;
    }
    return 0;
}

} // namespace

TCommand DeclareList(CLI::App& cli, const TGlobalOptions& global) {
    CLI::App& command =
        AddCommand(cli, "list",
                   "Prints the segments of a country, one \"first - last\" line each: the IPv4 segments, then the "
                   "IPv6\nsegments, each family in address order.",
                   "Exit status: 0 listed (a country without segments lists nothing), 1 unknown country, 2 wrong\n"
                   "usage or a database that cannot be read.\n",
                   true);
    // The parser fills these options after this function has returned. The action shares their
    // ownership, so the references given to the options below stay valid.
    auto options = std::make_shared<TListOptions>();
    // The flag can only be switched on: --cidr=false is refused.
    command.add_flag("--cidr", options->Choice.Cidr,
                     "each segment as the fewest CIDR prefixes that cover it exactly, one per line\n"
                     "(768 addresses from 10.0.0.0 give 10.0.0.0/23 and 10.0.2.0/24)")
        ->disable_flag_override();
    command.add_flag("--merge", options->Choice.Merge,
                     "join segments that touch before writing them; with --all only those of the same\n"
                     "country and registry")
        ->disable_flag_override();
    CLI::Option* all = command.add_flag("--all", options->All,
                                        "every segment of the database: \"first - last\" (or the prefix), the "
                                        "country code\nand the registry, tab-separated")
                           ->disable_flag_override();
    CLI::Option* country = command.add_option("COUNTRY", options->Country,
                                              "a two-letter domain (UK), a two-letter code (GB) or a country name, "
                                              "in any case")
                                ->type_name("");
    // The parser refuses a country together with --all. Giving neither is not caught here but by
    // the first check in RunList.
    all->excludes(country);
    CLI::Option* four = command.add_flag("-4", options->OnlyIPv4, "the IPv4 segments only")->disable_flag_override();
    CLI::Option* six = command.add_flag("-6", options->OnlyIPv6, "the IPv6 segments only")->disable_flag_override();
    // With both flags set RunList would list neither family, so the parser refuses the pair.
    four->excludes(six);
    return {&command, [options, &global](const TStreams& io) { return RunList(*options, global, io); }};
}
