// ornavo-cli locate: the segment, country and registry of each address or host name, from the command
// line or, streaming, from the standard input.

#include "AddressInput.h"
#include "CliOptions.h"
#include "Commands.h"
#include "InputLines.h"
#include "LocateRows.h"
#include "OutputBuffer.h"
#include "database/AddressResolver.h"
#include "database/BlockIndex.h"
#include "database/LineReader.h"

#include <istream>
#include <ostream>

namespace {

constexpr std::string_view Usage =
    "usage: ornavo-cli [--db FILE] locate [--format text|tsv|csv|json] [--no-resolve] [ADDRESS... | -]\n"
    "Prints one line per ADDRESS: a dotted address, a short form such as 10.1, or a host name, which is\n"
    "resolved to its first IPv4 address. Without an ADDRESS, or for \"-\", reads them from the standard\n"
    "input, one per line, and answers each line as it arrives. Blanks around a line are ignored and blank\n"
    "lines are skipped; a line that is no address and no host name gets a row that is not located and a\n"
    "message on stderr.\n"
    "\n"
    "Options:\n"
    "  --format text   ADDRESS (dotted): CODE Country, REGISTRY, first - last, date (the default)\n"
    "  --format tsv    argument, address, code, registry, first, last, date, country, tab-separated;\n"
    "                  a row that is not located leaves the last six fields empty (and the address\n"
    "                  too when the input is no address)\n"
    "  --format csv    the same eight fields, quoted where needed (RFC 4180), no header line\n"
    "  --format json   one object per line: input, address, located, and code, country, registry,\n"
    "                  first, last, date when located, or error when the input is no address\n"
    "  --no-resolve    take addresses only: a host name is an input that is no address\n"
    "\n"
    "Exit status: 0 every input located, 1 any not located, 2 wrong usage or a database that cannot be\n"
    "read.\n";

constexpr std::string_view NotAnAddress = "not an IPv4 address or host name";
constexpr std::string_view NotResolved = "not an IPv4 address (host names are not resolved with --no-resolve)";

// Locates inputs one by one and writes their rows; remembers whether any was not located.
class TLocator {
public:
    TLocator(const TIPv4Database& database, const TRowWriter& writer, TOutputBuffer& out, std::ostream& err,
             bool resolve)
        : FDatabase(database), FIndex(database), FWriter(writer), FOut(out), FErr(err), FResolve(resolve) {}

    // line is the input's line number on the standard input for messages, 0 for an argument.
    void Locate(std::string_view input, uint64_t line) {
        TLocateRow row;
        row.Input = input;
        const TInputText text = ClassifyInput(input);
        if (text.Kind == TInputKind::Address) {
            row.HasAddress = true;
            row.Address = text.Address;
        } else if (text.Kind == TInputKind::HostName && FResolve) {
            try {
                row.Address = ResolveHost(std::string(input));
                row.HasAddress = true;
            } catch (const Exception& e) {
                FResolverMessage = e.Message();
                row.Error = FResolverMessage;
            }
        } else {
            row.Error = text.Kind == TInputKind::HostName ? NotResolved : NotAnAddress;
        }
        if (row.HasAddress) {
            const int index = FIndex.Find(row.Address);
            if (index >= 0)
                row.Block = &FDatabase.GetBlock(index);
        } else {
            Complain(line, input, row.Error);
        }
        if (row.Block == nullptr)
            FAllLocated = false;
        FWriter.Write(FOut, row);
    }

    // A line cut at TInputLines::MaxLine bytes: not located, whatever its head reads as.
    void TooLong(std::string_view head, uint64_t line) {
        TLocateRow row;
        row.Input = head;
        const std::string message = Format("line longer than %zu bytes", TInputLines::MaxLine);
        row.Error = message;
        Complain(line, {}, message);
        FAllLocated = false;
        FWriter.Write(FOut, row);
    }

    void ReadStream(std::istream& in) {
        TInputLines lines(in, [this] { FOut.Flush(); });
        std::string_view line;
        bool tooLong = false;
        while (lines.Next(line, tooLong)) {
            if (tooLong) {
                TooLong(line, lines.LineNumber());
                continue;
            }
            line = TrimLine(line);
            if (!line.empty())
                Locate(line, lines.LineNumber());
        }
    }

    bool AllLocated() const { return FAllLocated; }

private:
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
        std::string text(input.substr(0, 80));
        for (char& c : text)
            if (static_cast<unsigned char>(c) < 0x20 || c == '\x7F')
                c = '?';
        if (input.size() > 80)
            text += "...";
        return text;
    }

    const TIPv4Database& FDatabase;
    const TBlockIndex FIndex;
    const TRowWriter& FWriter;
    TOutputBuffer& FOut;
    std::ostream& FErr;
    bool FResolve;
    bool FAllLocated = true;
    std::string FResolverMessage;
};

} // namespace

int RunLocate(const TArguments& args, std::istream& in, std::ostream& out, std::ostream& err) {
    TCliOptions options;
    try {
        options = ParseOptions(args, {"--db", "--format", "--no-resolve", "--help"});
    } catch (const EUsage& e) {
        return UsageError(err, e.Message(), Usage);
    }
    if (options.Help) {
        out << Usage;
        return 0;
    }
    const std::unique_ptr<TRowWriter> writer = MakeRowWriter(options.Format);
    if (!writer)
        return UsageError(err, "unknown format: " + options.Format + " (text, tsv, csv or json)", Usage);
    std::unique_ptr<TIPv4Database> database;
    try {
        database = OpenDatabase(options);
    } catch (const std::exception& e) {
        return LoadError(err, e);
    }
    try {
        TOutputBuffer buffer(out);
        TLocator locator(*database, *writer, buffer, err, !options.Has("--no-resolve"));
        if (options.Operands.empty())
            locator.ReadStream(in);
        for (const std::string& operand : options.Operands) {
            if (operand == "-")
                locator.ReadStream(in);
            else
                locator.Locate(operand, 0);
        }
        buffer.Flush();
        return locator.AllLocated() ? 0 : 1;
    } catch (const Exception& e) {
        err << "ornavo-cli: " << e.Message() << '\n';
        return 2;
    }
}
