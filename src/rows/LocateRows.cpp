#include "LocateRows.h"

#include "TerminalText.h"
#include "address/AddressText.h"
#include "base/DecimalText.h"
#include "address/IPv6Address.h"
#include "base/Latin1.h"
#include "RowFieldText.h"

#include <algorithm>
#include <string>

namespace {

bool IsAscii(std::string_view text) {
    for (const char c : text)
        if (static_cast<unsigned char>(c) >= 0x80)
            return false;
    return true;
}

// The database's names are ISO 8859-1: UTF-8 for the output, converted only when they need it.
template <typename TAppend>
void WithUtf8(std::string_view latin1, TAppend&& append) {
    if (IsAscii(latin1))
        append(latin1);
    else
        append(std::string_view(Latin1ToUtf8(latin1)));
}

void AppendCode(TOutputBuffer& out, TCountryCode code) {
    AppendLatin1(out, CodeText(code));
}

// Whether the input is the text the rows write for the address, so that it needs no repeating.
bool InputIsAddressText(const TLocateRow& row) {
    if (row.AsWritten)
        return true;
    if (!row.IsIPv6)
        return row.Input == IPv4ToStr(row.Address);
    char text[IPv6TextMax];
    return row.Input == std::string_view(text, WriteIPv6Text(row.Address6, text));
}

// "ARGUMENT (ADDRESS): GB United Kingdom, RIPE, first - last, date", for people.
class TTextRows : public TRowWriter {
public:
    void Write(TOutputBuffer& out, const TLocateRow& row) const override {
        // Control characters of a stray input line must not reach a terminal as they are.
        out.Append(TerminalSafe(row.Input));
        if (row.HasAddress && !InputIsAddressText(row)) {
            out.Append(" (");
            AppendRowAddress(out, row);
            out.Put(')');
        }
        out.Append(": ");
        if (!row.Located()) {
            out.Append(row.HasAddress ? std::string_view("Unknown IP-segment") : row.Error);
            out.EndLine();
            return;
        }
        const TRowSegment found = SegmentOf(row);
        AppendCode(out, found.Code);
        out.Put(' ');
        AppendLatin1(out, found.Country->Name);
        out.Append(", ");
        AppendLatin1(out, found.Center->Name);
        out.Append(", ");
        AppendSegmentFirst(out, row);
        out.Append(" - ");
        AppendSegmentLast(out, row);
        out.Append(", ");
        out.AppendNumber(found.Date);
        out.EndLine();
    }
};

// The chosen fields, separated; a row that was not located leaves empty the fields of its segment (and
// the address when there is none).
template <typename TText>
class TSeparatedRows : public TRowWriter {
public:
    explicit TSeparatedRows(TRowFields fields) : FFields(std::move(fields)) {}

    void Write(TOutputBuffer& out, const TLocateRow& row) const override {
        WriteSeparatedFields<TText>(out, row, FFields);
        out.EndLine();
    }

private:
    TRowFields FFields;
};

// A JSON string. Bytes that are not well-formed UTF-8 (an input line may hold anything) become U+FFFD,
// so that every row stays valid JSON.
void JsonString(TOutputBuffer& out, std::string_view text) {
    static constexpr char Hex[] = "0123456789abcdef";
    out.Put('"');
    for (size_t i = 0; i < text.size();) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c >= 0x80) {
            const size_t length = Utf8Length(text, i);
            if (length == 0) {
                out.Append("\\ufffd");
                ++i;
            } else if (c == 0xC2 && static_cast<unsigned char>(text[i + 1]) <= 0x9F) {
                // U+0080 to U+009F: valid in JSON, but escaped so that no terminal takes them as controls
                const auto code = static_cast<unsigned char>(text[i + 1]);
                out.Append("\\u00");
                out.Put(Hex[code >> 4]);
                out.Put(Hex[code & 0xF]);
                i += 2;
            } else {
                out.Append(text.substr(i, length));
                i += length;
            }
            continue;
        }
        ++i;
        if (c == '"' || c == '\\') {
            out.Put('\\');
            out.Put(static_cast<char>(c));
        } else if (c == '\n') {
            out.Append("\\n");
        } else if (c == '\r') {
            out.Append("\\r");
        } else if (c == '\t') {
            out.Append("\\t");
        } else if (c < 0x20 || c == 0x7F) {
            out.Append("\\u00");
            out.Put(Hex[c >> 4]);
            out.Put(Hex[c & 0xF]);
        } else {
            out.Put(static_cast<char>(c));
        }
    }
    out.Put('"');
}

// One object per line: input, address (null when there is none), located, and when located the code,
// country, registry, first, last and date (null when unknown); error when the input was no address.
class TJsonRows : public TRowWriter {
public:
    void Write(TOutputBuffer& out, const TLocateRow& row) const override {
        out.Append("{\"input\":");
        JsonString(out, row.Input);
        out.Append(",\"address\":");
        if (row.HasAddress) {
            out.Put('"');
            AppendRowAddress(out, row);
            out.Put('"');
        } else {
            out.Append("null");
        }
        if (!row.Located()) {
            out.Append(",\"located\":false");
            if (!row.HasAddress) {
                out.Append(",\"error\":");
                JsonString(out, row.Error);
            }
            out.Put('}');
            out.EndLine();
            return;
        }
        const TRowSegment found = SegmentOf(row);
        out.Append(",\"located\":true,\"code\":");
        WithUtf8(CodeText(found.Code), [&](std::string_view text) { JsonString(out, text); });
        out.Append(",\"country\":");
        WithUtf8(found.Country->Name, [&](std::string_view text) { JsonString(out, text); });
        out.Append(",\"registry\":");
        WithUtf8(found.Center->Name, [&](std::string_view text) { JsonString(out, text); });
        out.Append(",\"first\":\"");
        AppendSegmentFirst(out, row);
        out.Append("\",\"last\":\"");
        AppendSegmentLast(out, row);
        out.Append("\",\"date\":");
        if (found.Date == 0)
            out.Append("null");
        else
            out.AppendNumber(found.Date);
        out.Put('}');
        out.EndLine();
    }
};

} // namespace

void AppendLatin1(TOutputBuffer& out, std::string_view text) {
    for (const char ch : text) {
        char utf8[2];
        out.Append(std::string_view(utf8, static_cast<size_t>(PutLatin1AsUtf8(utf8, IsLatin1Control(ch) ? '?' : ch) - utf8)));
    }
}

namespace {

constexpr std::string_view FieldNames[] = {"input", "address", "code", "registry", "first", "last", "date", "country"};

} // namespace

std::optional<TRowFields> ParseRowFields(std::string_view list) {
    TRowFields fields;
    while (true) {
        const size_t comma = list.find(',');
        const std::string_view name = list.substr(0, comma);
        const auto* found = std::find(std::begin(FieldNames), std::end(FieldNames), name);
        if (found == std::end(FieldNames))
            return std::nullopt;
        fields.push_back(static_cast<TRowField>(found - std::begin(FieldNames)));
        if (comma == std::string_view::npos)
            return fields;
        list.remove_prefix(comma + 1);
    }
}

std::unique_ptr<TRowWriter> MakeRowWriter(std::string_view format, const TRowFields& fields) {
    if (format.empty() || format == "text")
        return std::make_unique<TTextRows>();
    if (format == "tsv")
        return std::make_unique<TSeparatedRows<TTsvText>>(fields);
    if (format == "csv")
        return std::make_unique<TSeparatedRows<TCsvText>>(fields);
    if (format == "json")
        return std::make_unique<TJsonRows>();
    return nullptr;
}
