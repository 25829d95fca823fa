// ornavo-cli locate: the segment, country and registry of each address or host name, from the command
// line or, streaming, from the standard input.

#include "address/AddressInput.h"
#include "CliOptions.h"
#include "Commands.h"
#include "InputLines.h"
#include "rows/LocateRows.h"
#include "rows/OutputBuffer.h"
#include "rows/TerminalText.h"
#include "format/BodyErrors.h"
#include "address/BulkResolver.h"
#include "lookup/LookupEngine.h"
#include "streams/LineReader.h"

#include <fmt/format.h>
#include <fmt/ranges.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <memory>
#include <new>
#include <optional>
#include <istream>
#include <ostream>
#include <stdexcept>

namespace {

constexpr std::string_view NotAnAddress = "not an IPv4 address or host name";
constexpr std::string_view NotResolved = "not an IPv4 address (host names are not resolved with --no-resolve)";

// Locates inputs through the lookup engine and writes their rows in input order; remembers whether any
// was not located.
// Inputs gather in a small batch, so that the lookups of a bulk locate overlap their memory waits and
// the host names of the batch are resolved at the same time; the batch is answered when it is full,
// before more input is awaited, and at the end. Each row goes out as soon as it and all rows before it
// are known: the output is flushed before waiting for a host name's answer.
class TLocator {
public:
    TLocator(TIPv4Database& database, const TRowWriter& writer, TOutputBuffer& out, std::ostream& err,
             const THostLookup* lookup, TAddressFamily family)
        : FEngine(database), FWriter(writer), FOut(out), FErr(err),
          FResolver(lookup != nullptr ? std::make_unique<TBulkResolver>(*lookup, family) : nullptr) {}

    // line is the input's line number on the standard input for messages, 0 for an argument. The text
    // must stay valid until the batch is answered (Answer()).
    void Add(std::string_view input, uint64_t line) {
        TPending& pending = FBatch[FCount++];
        pending.Input = input;
        pending.Line = line;
        pending.Text = ClassifyInput(input);
        pending.Answer = {};
        if (pending.Text.Kind == TInputKind::HostName && FResolver)
            pending.Answer = FResolver->Request(std::string(input)); // starts the lookup now
        if (FCount == BatchSize)
            Answer();
    }

    // Writes the rows of the batch, in order.
    void Answer() {
        TInputText texts[BatchSize];
        TLocateRow rows[BatchSize];
        for (size_t i = 0; i < FCount; ++i) {
            texts[i] = FBatch[i].Text;
            rows[i].Input = FBatch[i].Input;
        }
        // One call for the whole batch: the IPv4 blocks found stay valid until the rows are written.
        FEngine.LocateMany(texts, rows, FCount);
        for (size_t i = 0; i < FCount; ++i) {
            TLocateRow& row = rows[i];
            if (texts[i].Kind != TInputKind::Address)
                Unparsed(FBatch[i], row);
            if (!row.Located())
                FAllLocated = false;
            FWriter.Write(FOut, row);
        }
        FCount = 0;
    }

    // A line cut at TInputLines::MaxLine bytes: not located, whatever its head reads as.
    void TooLong(std::string_view head, uint64_t line) {
        Answer(); // the rows before it first
        TLocateRow row;
        row.Input = head;
        const std::string message = fmt::format("line longer than {} bytes", TInputLines::MaxLine);
        row.Error = message;
        Complain(line, {}, message);
        FAllLocated = false;
        FWriter.Write(FOut, row);
    }

    void ReadStream(std::istream& in) {
        // Before a read that may wait: answer what has arrived and let it out.
        TInputLines lines(in, [this] {
            Answer();
            FOut.Flush();
        });
        std::string_view line;
        bool tooLong = false;
        while (lines.Next(line, tooLong)) {
            if (tooLong) {
                TooLong(line, lines.LineNumber());
                continue;
            }
            line = TrimLine(line);
            if (!line.empty())
                Add(line, lines.LineNumber());
        }
        Answer(); // the lines live in the reader's window
    }

    bool AllLocated() const { return FAllLocated; }

private:
    static constexpr size_t BatchSize = TLookupEngine::BatchSize;

    struct TPending {
        std::string_view Input;
        uint64_t Line = 0;
        TInputText Text;
        std::shared_future<THostAnswer> Answer; // of a host name being resolved
    };

    // An input that is no plain address: a host name to resolve, or a reason why it is none.
    void Unparsed(const TPending& pending, TLocateRow& row) {
        if (pending.Answer.valid()) {
            if (pending.Answer.wait_for(std::chrono::seconds(0)) != std::future_status::ready)
                FOut.Flush(); // the rows before it go out while its answer is awaited
            const THostAnswer& answer = pending.Answer.get();
            if (answer.Address) {
                FEngine.Locate(*answer.Address, row); // its block stays valid until the row is written
                return;
            }
            FResolverMessage = answer.Error;
            row.Error = FResolverMessage;
        } else {
            row.Error = pending.Text.Kind == TInputKind::HostName ? NotResolved : NotAnAddress;
        }
        Complain(pending.Line, pending.Input, row.Error);
    }

    // "ornavo-cli: line 3: foo..bar: not an IPv4 address or host name", after the rows before it.
    void Complain(uint64_t line, std::string_view input, std::string_view message) {
        FOut.Flush(); // keep the order of both streams when they share a terminal or a file
        FErr << "ornavo-cli: ";
        if (line != 0)
            FErr << "line " << line << ": ";
        if (!input.empty())
            FErr << Printable(input) << ": ";
        FErr << message << '\n';
    }

    // The input as it can be shown on one line: control characters as '?', cut after 80 bytes.
    static std::string Printable(std::string_view input) {
        std::string text = TerminalSafe(input.substr(0, 80));
        if (input.size() > 80)
            text += "...";
        return text;
    }

    TLookupEngine FEngine; // loads each family's segments when its first address arrives
    const TRowWriter& FWriter;
    TOutputBuffer& FOut;
    std::ostream& FErr;
    std::unique_ptr<TBulkResolver> FResolver; // none with --no-resolve
    bool FAllLocated = true;
    std::string FResolverMessage;
    std::array<TPending, BatchSize> FBatch;
    size_t FCount = 0;
};

} // namespace

namespace {

constexpr std::string_view FormatNames[] = {"text", "tsv", "csv", "json"};

struct TLocateOptions {
    std::string Format = "text";
    std::optional<std::string> Fields;
    bool NoResolve = false;
    bool OnlyIPv4 = false; // -4: host names to their IPv4 address only
    bool OnlyIPv6 = false; // -6: to their IPv6 address only
    std::vector<std::string> Inputs;
};

int RunLocate(const TLocateOptions& options, const TGlobalOptions& global, const TStreams& io) {
    std::unique_ptr<TRowWriter> writer = MakeRowWriter(options.Format);
    if (options.Fields) {
        if (options.Format != "tsv" && options.Format != "csv")
            throw EUsage("--fields needs --format tsv or csv");
        const std::string& list = *options.Fields;
        const std::optional<TRowFields> fields = ParseRowFields(list);
        if (!fields)
            throw EUsage("unknown field list: " + list + " (input, address, code, registry, first, last, date, country)");
        writer = MakeRowWriter(options.Format, *fields);
    }
    std::unique_ptr<TIPv4Database> database;
    try {
        // Rows need no per-country lists, and the segments of a family are read when its first address
        // arrives.
        database = OpenDatabase(global, TLinkScope::Lookup, TIPv6Loading::Deferred, TIPv4Loading::Deferred);
    } catch (const std::exception& e) {
        return LoadError(io.Err, global, e);
    }
    try {
        TOutputBuffer buffer(io.Out);
        const TAddressFamily family = options.OnlyIPv4   ? TAddressFamily::IPv4
                                      : options.OnlyIPv6 ? TAddressFamily::IPv6
                                                         : TAddressFamily::Any;
        TLocator locator(*database, *writer, buffer, io.Err, options.NoResolve ? nullptr : &io.Lookup, family);
        if (options.Inputs.empty())
            locator.ReadStream(io.In);
        for (const std::string& input : options.Inputs) {
            if (input == "-") {
                locator.Answer(); // the arguments before it first
                locator.ReadStream(io.In);
            } else {
                locator.Add(input, 0);
            }
        }
        locator.Answer();
        buffer.Flush();
        return locator.AllLocated() ? 0 : 1;
    } catch (const EDeferredLoad& e) {
        if (e.OutOfMemory)
            return LoadError(io.Err, global, Exception(OutOfMemoryMessage(DatabasePath(global))));
        return LoadError(io.Err, global, e);
    } catch (const Exception& e) {
        io.Err << "ornavo-cli: " << TerminalSafe(e.Message()) << '\n';
        return 2;
    }
}

} // namespace

std::optional<int> RunPlainLocate(const TArguments& args, const TStreams& io) {
    TGlobalOptions global;
    size_t at = 0;
    // One --db before the command, with a file name that cannot be taken for an option.
    if (at < args.size() && args[at].starts_with("--db=") && args[at].size() > 5) {
        global.Database = args[at].substr(5);
        ++at;
    } else if (at + 1 < args.size() && args[at] == "--db" && !args[at + 1].empty() && !args[at + 1].starts_with('-') &&
               !IsCommandName(args[at + 1])) {
        global.Database = args[at + 1];
        at += 2;
    }
    if (at >= args.size() || args[at] != "locate")
        return std::nullopt;
    TLocateOptions options;
    for (++at; at < args.size(); ++at) {
        const std::string& arg = args[at];
        if (arg == "--no-resolve" && !options.NoResolve)
            options.NoResolve = true;
        else if (!arg.empty() && !arg.starts_with('-') && !IsCommandName(arg))
            options.Inputs.push_back(arg);
        else
            return std::nullopt;
    }
    return RunLocate(options, global, io);
}

TCommand DeclareLocate(CLI::App& cli, const TGlobalOptions& global) {
    CLI::App& command = AddCommand(
        cli, "locate",
        "Prints one line per ADDRESS: a dotted address, a short form such as 10.1, an IPv6 address (written\n"
        "back in RFC 5952 form; ::ffff:8.8.8.8 is located as 8.8.8.8), or a host name, which is resolved to\n"
        "its first IPv4 address, or its first IPv6 address when it has none (-4 and -6 choose the family).\n"
        "Without an ADDRESS, or for \"-\", reads them from the standard\n"
        "input, one per line, and answers each line as it arrives. Blanks around a line are ignored and blank\n"
        "lines are skipped; a line that is no address and no host name gets a row that is not located and a\n"
        "message on stderr.",
        "Formats:\n"
        "  text   ADDRESS (dotted): CODE Country, REGISTRY, first - last, date\n"
        "  tsv    input, address, code, registry, first, last, date, country, tab-separated; a row that is\n"
        "         not located leaves the last six fields empty (and the address too when the input is no\n"
        "         address)\n"
        "  csv    the same eight fields, quoted where needed (RFC 4180), no header line\n"
        "  json   one object per line: input, address, located, and code, country, registry, first, last,\n"
        "         date when located, or error when the input is no address\n"
        "\n"
        "Exit status: 0 every input located, 1 any not located, 2 wrong usage or a database that cannot be\n"
        "read.\n",
        true);
    auto options = std::make_shared<TLocateOptions>();
    std::string formats;
    for (const std::string_view name : FormatNames)
        formats += (formats.empty() ? "" : "|") + std::string(name);
    command.add_option("--format", options->Format, "the format of the rows (see Formats below)")
        ->type_name(formats)
        ->default_str("text")
        ->check(UsageCheck([](const std::string& format) -> std::string {
            if (std::find(std::begin(FormatNames), std::end(FormatNames), format) != std::end(FormatNames))
                return "";
            return fmt::format("unknown format: {} ({} or {})", format,
                               fmt::join(std::begin(FormatNames), std::end(FormatNames) - 1, ", "),
                               FormatNames[std::size(FormatNames) - 1]);
        }));
    command.add_option("--fields", options->Fields,
                       "the fields of tsv and csv rows, comma-separated, in any order: input, address,\n"
                       "code, registry, first, last, date, country (all eight by default); for example\n"
                       "--fields address,code")
        ->type_name("LIST");
    command.add_flag("--no-resolve", options->NoResolve, "take addresses only: a host name is an input that is no address")
        ->disable_flag_override();
    CLI::Option* four =
        command.add_flag("-4", options->OnlyIPv4, "resolve host names to their first IPv4 address only")
            ->disable_flag_override();
    CLI::Option* six =
        command.add_flag("-6", options->OnlyIPv6, "resolve host names to their first IPv6 address only")
            ->disable_flag_override();
    four->excludes(six);
    command.add_option("ADDRESS", options->Inputs, "an address or a host name; \"-\" reads them from the standard input")
        ->type_name("");
    return {&command, [options, &global](const TStreams& io) { return RunLocate(*options, global, io); }};
}
