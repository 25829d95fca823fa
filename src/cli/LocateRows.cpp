#include "LocateRows.h"

#include "database/AddressText.h"
#include "database/IPv6Address.h"
#include "database/Latin1.h"

#include <algorithm>
#include <cstring>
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
    out.Put(static_cast<char>(code >> 8));
    out.Put(static_cast<char>(code & 0xFF));
}

// The most bytes an address of either family takes as text.
constexpr size_t AddressRoom = 48;
static_assert(AddressRoom >= IPv6TextMax && AddressRoom >= 16);

// What the rows show of a located segment, of either family.
struct TFound {
    TCountryCode Code;
    const TIPv4Country* Country;
    const TIPv4Center* Center;
    uint32_t Date;
};

TFound FoundOf(const TLocateRow& row) {
    if (row.Block != nullptr)
        return {row.Block->Code, row.Block->Country, row.Block->Center, row.Block->Date};
    return {row.Segment->Code, row.Segment->Country, row.Segment->Center, row.Segment->Date};
}

// The row's address, and the first and last address of its segment, at p (AddressRoom bytes).
char* WriteRowAddress(char* p, const TLocateRow& row) {
    return row.IsIPv6 ? p + WriteIPv6Text(row.Address6, p) : p + TOutputBuffer::WriteAddress(p, row.Address);
}
char* WriteFirst(char* p, const TLocateRow& row) {
    if (row.Block != nullptr)
        return p + TOutputBuffer::WriteAddress(p, row.Block->StartIP);
    return p + WriteIPv6Text(row.Segment->First, p);
}
char* WriteLast(char* p, const TLocateRow& row) {
    if (row.Block != nullptr)
        return p + TOutputBuffer::WriteAddress(p, row.Block->StartIP + row.Block->Count - 1);
    return p + WriteIPv6Text(row.Segment->Last(), p);
}

template <typename TWrite>
void AppendWritten(TOutputBuffer& out, const TLocateRow& row, TWrite write) {
    out.Commit(write(out.Claim(AddressRoom), row));
}

// Whether the input is the text the rows write for the address, so that it needs no repeating.
bool InputIsAddressText(const TLocateRow& row) {
    if (row.Dotted)
        return true;
    char text[AddressRoom];
    return row.Input == std::string_view(text, static_cast<size_t>(WriteRowAddress(text, row) - text));
}

// "ARGUMENT (ADDRESS): GB United Kingdom, RIPE, first - last, date", for people.
class TTextRows : public TRowWriter {
public:
    void Write(TOutputBuffer& out, const TLocateRow& row) const override {
        // Control characters of a stray input line must not reach a terminal as they are.
        for (const char c : row.Input)
            out.Put(static_cast<unsigned char>(c) < 0x20 || c == '\x7F' ? '?' : c);
        if (row.HasAddress && !InputIsAddressText(row)) {
            out.Append(" (");
            AppendWritten(out, row, WriteRowAddress);
            out.Put(')');
        }
        out.Append(": ");
        if (!row.Located()) {
            out.Append(row.HasAddress ? std::string_view("Unknown IP-segment") : row.Error);
            out.EndLine();
            return;
        }
        const TFound found = FoundOf(row);
        AppendCode(out, found.Code);
        out.Put(' ');
        AppendLatin1(out, found.Country->Name);
        out.Append(", ");
        AppendLatin1(out, found.Center->Name);
        out.Append(", ");
        AppendWritten(out, row, WriteFirst);
        out.Append(" - ");
        AppendWritten(out, row, WriteLast);
        out.Append(", ");
        out.AppendNumber(found.Date);
        out.EndLine();
    }
};

// Copies a dotted address text of 7 to 15 bytes with two fixed-size moves that overlap.
char* CopyDotted(char* p, std::string_view text) {
    const size_t length = text.size();
    const size_t half = length >= 8 ? 8 : 4;
    std::memcpy(p, text.data(), half);
    std::memcpy(p + length - half, text.data() + length - half, half);
    return p + length;
}

// Writes a byte of text at p: ISO 8859-1 as UTF-8 when latin1.
inline char* PutByte(char* p, char c, bool latin1) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte >= 0x80 && latin1) {
        *p++ = static_cast<char>(0xC0 | (byte >> 6));
        *p++ = static_cast<char>(0x80 | (byte & 0x3F));
    } else {
        *p++ = c;
    }
    return p;
}

// Tab-separated text: a tab or line end, which would shift the columns, becomes a blank.
struct TTsvText {
    static constexpr char Separator = '\t';
    static constexpr size_t Growth = 2; // bytes written per byte of text, at most
    static constexpr size_t Quotes = 0;

    static bool NeedsQuotes(std::string_view) { return false; }
    static char* Escape(char* p, std::string_view text, bool latin1) {
        for (const char c : text)
            p = PutByte(p, c == '\t' || c == '\n' || c == '\r' ? ' ' : c, latin1);
        return p;
    }
};

// RFC 4180 fields: quoted when they hold a comma, a quote or a line end, with inner quotes doubled.
struct TCsvText {
    static constexpr char Separator = ',';
    static constexpr size_t Growth = 2;
    static constexpr size_t Quotes = 2;

    static bool NeedsQuotes(std::string_view text) { return text.find_first_of(",\"\r\n") != std::string_view::npos; }
    static char* Escape(char* p, std::string_view text, bool latin1) {
        for (const char c : text) {
            if (c == '"')
                *p++ = '"';
            p = PutByte(p, c, latin1);
        }
        return p;
    }
};

// The chosen fields, separated; a row that was not located leaves empty the fields of its segment (and
// the address when there is none). A row is written straight into the buffer's room, claimed once for
// the whole row, unless a text of many kilobytes makes it too large; such a row goes field by field.
template <typename TText>
class TSeparatedRows : public TRowWriter {
public:
    explicit TSeparatedRows(TRowFields fields) : FFields(std::move(fields)) {
        FFixedRoom = FFields.size(); // the separators and the line end
        for (const TRowField field : FFields) {
            if (field == TRowField::Input)
                ++FInputFields;
            else if (field == TRowField::Registry)
                ++FRegistryFields;
            else if (field == TRowField::Country)
                ++FCountryFields;
            else
                FFixedRoom += AddressRoom; // an address, a code or a date
        }
    }

    void Write(TOutputBuffer& out, const TLocateRow& row) const override {
        const bool located = row.Located();
        const TFound found = located ? FoundOf(row) : TFound{};
        size_t room = FFixedRoom + FInputFields * TextRoom(row.Input);
        if (located && FRegistryFields > 0)
            room += FRegistryFields * TextRoom(found.Center->Name);
        if (located && FCountryFields > 0)
            room += FCountryFields * TextRoom(found.Country->Name);
        if (room <= TOutputBuffer::Capacity) {
            char* p = out.Claim(room);
            for (size_t i = 0; i < FFields.size(); ++i) {
                if (i > 0)
                    *p++ = TText::Separator;
                p = WriteField(p, row, found, FFields[i]);
            }
            out.Commit(p);
        } else {
            for (size_t i = 0; i < FFields.size(); ++i) {
                if (i > 0)
                    out.Put(TText::Separator);
                const TRowField field = FFields[i];
                if (field == TRowField::Input)
                    PutLong(out, row.Input, false);
                else if (field == TRowField::Registry && located)
                    PutLong(out, found.Center->Name, true);
                else if (field == TRowField::Country && located)
                    PutLong(out, found.Country->Name, true);
                else
                    out.Commit(WriteField(out.Claim(AddressRoom), row, found, field));
            }
        }
        out.EndLine();
    }

private:
    // The most bytes a text takes as a field.
    static size_t TextRoom(std::string_view text) { return text.size() * TText::Growth + TText::Quotes; }

    static char* PutText(char* p, std::string_view text, bool latin1) {
        if (!TText::NeedsQuotes(text))
            return TText::Escape(p, text, latin1);
        *p++ = '"';
        p = TText::Escape(p, text, latin1);
        *p++ = '"';
        return p;
    }

    // A text too long for one claim, a few kilobytes at a time.
    static void PutLong(TOutputBuffer& out, std::string_view text, bool latin1) {
        constexpr size_t Part = 4096;
        const bool quoted = TText::NeedsQuotes(text);
        if (quoted)
            out.Put('"');
        for (size_t at = 0; at < text.size(); at += Part)
            out.Commit(TText::Escape(out.Claim(Part * TText::Growth), text.substr(at, Part), latin1));
        if (quoted)
            out.Put('"');
    }

    // found is the located segment's; unused for a row that was not located.
    static char* WriteField(char* p, const TLocateRow& row, const TFound& found, TRowField field) {
        switch (field) {
        case TRowField::Input:
            // A dotted address has nothing to clean or quote.
            return row.Dotted ? CopyDotted(p, row.Input) : PutText(p, row.Input, false);
        case TRowField::Address:
            if (row.Dotted)
                return CopyDotted(p, row.Input);
            return row.HasAddress ? WriteRowAddress(p, row) : p;
        default:
            break;
        }
        if (!row.Located())
            return p;
        switch (field) {
        case TRowField::Code:
            *p++ = static_cast<char>(found.Code >> 8);
            *p++ = static_cast<char>(found.Code & 0xFF);
            return p;
        case TRowField::Registry:
            return PutText(p, found.Center->Name, true);
        case TRowField::First:
            return WriteFirst(p, row);
        case TRowField::Last:
            return WriteLast(p, row);
        case TRowField::Date:
            return WriteNumber(p, found.Date);
        case TRowField::Country:
            return PutText(p, found.Country->Name, true);
        default:
            return p;
        }
    }

    static char* WriteNumber(char* p, uint32_t value) {
        char digits[10];
        size_t length = 0;
        do {
            digits[length++] = static_cast<char>('0' + value % 10);
            value /= 10;
        } while (value != 0);
        while (length > 0)
            *p++ = digits[--length];
        return p;
    }

    TRowFields FFields;
    size_t FFixedRoom = 0; // the room of the fields of bounded size, the separators and the line end
    // How often each field of unbounded size is among the fields.
    size_t FInputFields = 0;
    size_t FRegistryFields = 0;
    size_t FCountryFields = 0;
};

// The length of the well-formed UTF-8 sequence at text[i], or 0.
size_t Utf8Length(std::string_view text, size_t i) {
    const auto lead = static_cast<unsigned char>(text[i]);
    size_t length;
    if (lead >= 0xC2 && lead <= 0xDF)
        length = 2;
    else if (lead >= 0xE0 && lead <= 0xEF)
        length = 3;
    else if (lead >= 0xF0 && lead <= 0xF4)
        length = 4;
    else
        return 0;
    if (i + length > text.size())
        return 0;
    for (size_t k = 1; k < length; ++k)
        if ((static_cast<unsigned char>(text[i + k]) & 0xC0) != 0x80)
            return 0;
    const auto second = static_cast<unsigned char>(text[i + 1]);
    if ((lead == 0xE0 && second < 0xA0) || (lead == 0xED && second >= 0xA0) || (lead == 0xF0 && second < 0x90) ||
        (lead == 0xF4 && second >= 0x90))
        return 0; // overlong, surrogate or beyond U+10FFFF
    return length;
}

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
        } else if (c < 0x20) {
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
            AppendWritten(out, row, WriteRowAddress);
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
        const TFound found = FoundOf(row);
        out.Append(",\"located\":true,\"code\":");
        const std::string code = CodeText(found.Code);
        JsonString(out, code);
        out.Append(",\"country\":");
        WithUtf8(found.Country->Name, [&](std::string_view text) { JsonString(out, text); });
        out.Append(",\"registry\":");
        WithUtf8(found.Center->Name, [&](std::string_view text) { JsonString(out, text); });
        out.Append(",\"first\":\"");
        AppendWritten(out, row, WriteFirst);
        out.Append("\",\"last\":\"");
        AppendWritten(out, row, WriteLast);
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
        const auto byte = static_cast<unsigned char>(ch);
        if (byte < 0x80) {
            out.Put(ch);
        } else {
            out.Put(static_cast<char>(0xC0 | (byte >> 6)));
            out.Put(static_cast<char>(0x80 | (byte & 0x3F)));
        }
    }
}

namespace {

constexpr std::string_view FieldNames[] = {"input", "address", "code", "registry", "first", "last", "date", "country"};

} // namespace

TRowFields AllRowFields() {
    TRowFields fields;
    for (size_t i = 0; i < std::size(FieldNames); ++i)
        fields.push_back(static_cast<TRowField>(i));
    return fields;
}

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
