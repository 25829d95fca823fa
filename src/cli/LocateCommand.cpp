// ornavo-cli locate: the segment, country and registry of each address or host name.

#include "CliOptions.h"
#include "Commands.h"
#include "database/AddressResolver.h"
#include "database/AddressText.h"
#include "database/Latin1.h"

#include <ostream>

namespace {

constexpr std::string_view Usage =
    "usage: ornavo-cli [--db FILE] locate [--format text|tsv] ADDRESS...\n"
    "Prints one line per ADDRESS (a dotted address, a short form such as 10.1, or a host name,\n"
    "which is resolved to its first IPv4 address).\n"
    "tsv fields: argument, address, code, registry, first, last, date, country;\n"
    "an address in no segment leaves the last six fields empty.\n"
    "Exit status: 0 when every address was located, 1 otherwise.\n";

// What one argument came to: the address, and its segment when there is one.
struct TLocated {
    TIPv4 Address = 0;
    const TIPv4Block* Block = nullptr;
};

class TLocateWriter {
public:
    virtual ~TLocateWriter() = default;
    virtual void Write(std::ostream& out, const std::string& argument, const TLocated& located) const = 0;
};

// "ARGUMENT (ADDRESS): GB United Kingdom, RIPE, first - last, date", for people.
class TTextWriter : public TLocateWriter {
public:
    void Write(std::ostream& out, const std::string& argument, const TLocated& located) const override {
        const std::string address = IPv4ToStr(located.Address);
        out << argument;
        if (argument != address)
            out << " (" << address << ')';
        const TIPv4Block* block = located.Block;
        if (block == nullptr) {
            out << ": Unknown IP-segment\n";
            return;
        }
        out << ": " << CodeText(*block) << ' ' << Latin1ToUtf8(block->Country->Name) << ", " << block->Center->Name
            << ", " << IPv4ToStr(block->StartIP) << " - " << IPv4ToStr(block->StartIP + block->Count - 1)
            << ", " << block->Date << '\n';
    }
};

// Exactly eight tab-separated fields, for scripts.
class TTsvWriter : public TLocateWriter {
public:
    void Write(std::ostream& out, const std::string& argument, const TLocated& located) const override {
        out << Field(argument) << '\t' << IPv4ToStr(located.Address);
        const TIPv4Block* block = located.Block;
        if (block == nullptr) {
            out << "\t\t\t\t\t\t\n";
            return;
        }
        out << '\t' << CodeText(*block) << '\t' << Field(block->Center->Name) << '\t' << IPv4ToStr(block->StartIP)
            << '\t' << IPv4ToStr(block->StartIP + block->Count - 1) << '\t' << block->Date << '\t'
            << Field(Latin1ToUtf8(block->Country->Name)) << '\n';
    }

private:
    // A tab or line end inside a field would shift the columns of the row.
    static std::string Field(std::string text) {
        for (char& c : text)
            if (c == '\t' || c == '\n' || c == '\r')
                c = ' ';
        return text;
    }
};

std::unique_ptr<TLocateWriter> MakeWriter(const std::string& format) {
    if (format.empty() || format == "text")
        return std::make_unique<TTextWriter>();
    if (format == "tsv")
        return std::make_unique<TTsvWriter>();
    return nullptr;
}

TLocated Locate(const TIPv4Database& database, TIPv4 address) {
    TLocated located;
    located.Address = address;
    const int index = database.FindBlock(address);
    if (index >= 0)
        located.Block = &database.GetBlock(index);
    return located;
}

} // namespace

int RunLocate(const TArguments& args, std::istream&, std::ostream& out, std::ostream& err) {
    TCliOptions options;
    try {
        options = ParseOptions(args, {"--db", "--format", "--help"});
    } catch (const EUsage& e) {
        return UsageError(err, e.Message(), Usage);
    }
    if (options.Help) {
        out << Usage;
        return 0;
    }
    const std::unique_ptr<TLocateWriter> writer = MakeWriter(options.Format);
    if (!writer)
        return UsageError(err, "unknown format: " + options.Format, Usage);
    if (options.Operands.empty())
        return UsageError(err, "locate needs at least one address", Usage);

    std::unique_ptr<TIPv4Database> database;
    try {
        database = OpenDatabase(options);
    } catch (const std::exception& e) {
        return LoadError(err, e);
    }

    int status = 0;
    for (const std::string& argument : options.Operands) {
        TIPv4 address = 0;
        try {
            address = AddressOrHost(argument);
        } catch (const Exception& e) {
            out.flush(); // keep the order of the two streams when both go to one terminal
            err << argument << ": " << e.Message() << '\n';
            status = 1;
            continue;
        }
        const TLocated located = Locate(*database, address);
        if (located.Block == nullptr)
            status = 1;
        writer->Write(out, argument, located);
    }
    return status;
}
