// ornavo-cli list: the segments of one country, as the window lists them, as CIDR prefixes, or every
// segment of the database with its country and registry.

#include "CliOptions.h"
#include "Commands.h"
#include "LocateRows.h"
#include "OutputBuffer.h"
#include "database/AddressText.h"
#include "database/CidrCover.h"
#include "database/Latin1.h"

#include <optional>
#include <ostream>

namespace {

// The code to list for what the user typed: a domain first, then a code, then a name.
std::optional<TCountryCode> FindListCode(const TIPv4Database& database, const std::string& text) {
    const std::string wanted = UpperAscii(text);
    if (wanted.size() == 2) {
        for (int i = 0; i < database.CountryCount(); ++i)
            if (UpperAscii(database.GetCountry(i).Domain) == wanted)
                return database.GetCountry(i).Code;
        const TCountryCode code = PackCode(wanted[0], wanted[1]);
        if (database.FindCountry(code) >= 0)
            return code;
    }
    for (int i = 0; i < database.CountryCount(); ++i) {
        const TIPv4Country& country = database.GetCountry(i);
        if (!country.Name.empty() && UpperAscii(Latin1ToUtf8(country.Name)) == wanted)
            return country.Code;
    }
    return std::nullopt;
}

TAddressRange RangeOf(const TIPv4Block* block) { return {block->StartIP, block->StartIP + block->Count - 1}; }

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

// A segment of no addresses (only a hand-made file has one) has no prefix and joins nothing.
std::vector<const TIPv4Block*> NonEmpty(const std::vector<TIPv4Block*>& blocks) {
    std::vector<const TIPv4Block*> kept;
    kept.reserve(blocks.size());
    for (const TIPv4Block* block : blocks)
        if (block->Count != 0)
            kept.push_back(block);
    return kept;
}

struct TListChoice {
    bool Cidr = false;
    bool Merge = false;
};

void ListCountry(const std::vector<TIPv4Block*>& blocks, TRangeLines& lines, TListChoice choice) {
    const auto nothing = [] {};
    if (!choice.Cidr && !choice.Merge) {
        // The window's lines, one per segment as it stands.
        for (const TIPv4Block* block : blocks)
            lines.Write(RangeOf(block), nothing);
        return;
    }
    const std::vector<const TIPv4Block*> kept = NonEmpty(blocks);
    if (!choice.Merge) {
        for (const TIPv4Block* block : kept)
            lines.Write(RangeOf(block), nothing);
        return;
    }
    // All segments are the country's: touching ones join whatever registry delegated them.
    ForEachJoinedRange(
        kept.begin(), kept.end(), RangeOf, [](const TIPv4Block*, const TIPv4Block*) { return true; },
        [&](const TAddressRange& range, const TIPv4Block*) { lines.Write(range, nothing); });
}

void ListAll(const TIPv4Database& database, TOutputBuffer& out, TRangeLines& lines, TListChoice choice) {
    const auto write = [&](const TAddressRange& range, const TIPv4Block* block) {
        lines.Write(range, [&] {
            out.Put('\t');
            out.Put(static_cast<char>(block->Code >> 8));
            out.Put(static_cast<char>(block->Code & 0xFF));
            out.Put('\t');
            AppendLatin1(out, block->Center->Name);
        });
    };
    const TBlockList& blocks = database.Blocks();
    if (!choice.Cidr && !choice.Merge) {
        for (const TIPv4Block& block : blocks)
            write(RangeOf(&block), &block);
        return;
    }
    std::vector<const TIPv4Block*> kept;
    kept.reserve(blocks.size());
    for (const TIPv4Block& block : blocks)
        if (block.Count != 0)
            kept.push_back(&block);
    if (!choice.Merge) {
        for (const TIPv4Block* block : kept)
            write(RangeOf(block), block);
        return;
    }
    ForEachJoinedRange(
        kept.begin(), kept.end(), RangeOf,
        [](const TIPv4Block* a, const TIPv4Block* b) { return a->Code == b->Code && a->NIC == b->NIC; }, write);
}

} // namespace

namespace {

struct TListOptions {
    std::string Country; // unless --all
    bool All = false;
    TListChoice Choice;
};

int RunList(const TListOptions& options, const TGlobalOptions& global, const TStreams& io) {
    if (!options.All && options.Country.empty())
        throw EUsage("list needs exactly one country, or --all");
    std::unique_ptr<TIPv4Database> database;
    try {
        database = OpenDatabase(global);
    } catch (const std::exception& e) {
        return LoadError(io.Err, e);
    }
    std::optional<TCountryCode> code;
    if (!options.All) {
        const std::string& country = options.Country;
        code = FindListCode(*database, country);
        if (!code) {
            io.Err << "ornavo-cli: unknown country: " << country << '\n';
            return 1;
        }
    }
    try {
        TOutputBuffer buffer(io.Out);
        TRangeLines lines(buffer, options.Choice.Cidr);
        if (options.All) {
            ListAll(*database, buffer, lines, options.Choice);
        } else if (const std::vector<TIPv4Block*>* blocks = database->CountryBlocks(*code)) {
            ListCountry(*blocks, lines, options.Choice);
        }
        buffer.Flush();
    } catch (const Exception& e) {
        io.Err << "ornavo-cli: " << e.Message() << '\n';
        return 2;
    }
    return 0;
}

} // namespace

TCommand DeclareList(CLI::App& cli, const TGlobalOptions& global) {
    CLI::App& command =
        AddCommand(cli, "list",
                   "Prints the segments of a country, one \"first - last\" line each, in address order.",
                   "Exit status: 0 listed (a country without segments lists nothing), 1 unknown country, 2 wrong\n"
                   "usage or a database that cannot be read.\n",
                   true);
    auto options = std::make_shared<TListOptions>();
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
    all->excludes(country);
    return {&command, [options, &global](const TStreams& io) { return RunList(*options, global, io); }};
}
