/*
 * Turns one located input into one output row in a chosen format. ParseRowFields or AllRowFields
 * yields the column list, MakeRowWriter picks the class for a format name, and that object's Write
 * appends a row to a TOutputBuffer for each call. The writers keep no state between rows, so a
 * single one serves a whole run. Each Write looks first at whether the row has a block, because
 * the country, registry and range are read through that pointer. Names from the database are
 * converted from ISO 8859-1 to UTF-8 on the way out, while input text is passed on as bytes.
 */
#include "LocateRows.h"

#include "database/AddressText.h"
#include "database/DecimalText.h"
#include "database/Latin1.h"

#include <algorithm>
#include <string>

namespace {

// The cast matters because char may be signed: byte 0xE9 would then compare as a negative number
// and pass for ASCII. Empty text counts as ASCII.
bool IsAscii(std::string_view text) {
    for (const char c : text)
        if (static_cast<unsigned char>(c) >= 0x80)
            return false;
    return true;
}

// The database's names are ISO 8859-1: UTF-8 for the output, converted only when they need it.
template <typename TAppend>
void WithUtf8(std::string_view latin1, TAppend&& append) {
    // In the second branch the converted string is a temporary that lives until append returns, so
    // append must use the view at once and not keep it.
    if (IsAscii(latin1))
        append(latin1);
    else
        append(std::string_view(Latin1ToUtf8(latin1)));
}

// A code packs two letters into one number, the first in the high byte: 0x4742 gives 0x47 'G',
// then 0x42 'B'.
void AppendCode(TOutputBuffer& out, TCountryCode code) {
    out.Put(static_cast<char>(code >> 8));
    out.Put(static_cast<char>(code & 0xFF));
}

// "ARGUMENT (ADDRESS): GB United Kingdom, RIPE, first - last, date", for people.
class TTextRows : public TRowWriter {
public:
    void Write(TOutputBuffer& out, const TLocateRow& row) const override {
        // Control characters of a stray input line must not reach a terminal as they are.
        for (const char c : row.Input)
            out.Put(static_cast<unsigned char>(c) < 0x20 || c == '\x7F' ? '?' : c);
        if (row.HasAddress && !row.Dotted && row.Input != IPv4ToStr(row.Address)) {
            out.Append(" (");
            out.AppendAddress(row.Address);
            out.Put(')');
        }
        out.Append(": ");
        const TIPv4Block* block = row.Block;
        // Without a block there are two outcomes: an address that lies in no known segment, or
        // input that gave no address, for which row.Error holds the reason. Both must return here,
        // since the rest dereferences block.
        if (block == nullptr) {
            out.Append(row.HasAddress ? std::string_view("Unknown IP-segment") : row.Error);
            out.EndLine();
            return;
        }
        AppendCode(out, block->Code);
        out.Put(' ');
        AppendLatin1(out, block->Country->Name);
        out.Append(", ");
        AppendLatin1(out, block->Center->Name);
        out.Append(", ");
        out.AppendAddress(block->StartIP);
        out.Append(" - ");
        out.AppendAddress(block->StartIP + block->Count - 1);
        out.Append(", ");
        out.AppendNumber(block->Date);
        out.EndLine();
    }
};

// Writes a byte of text: ISO 8859-1 as UTF-8 when latin1.
inline void PutByte(TOutputBuffer& out, char c, bool latin1) {
    if (!latin1) {
        out.Put(c);
        return;
    }
    // Two bytes are enough because ISO 8859-1 ends at U+00FF: 0xE9 becomes C3 A9. The difference
    // between the returned end and the start of the array is the length used.
    char utf8[2];
    out.Append(std::string_view(utf8, static_cast<size_t>(PutLatin1AsUtf8(utf8, c) - utf8)));
}

// Tab-separated text: a tab or line end, which would shift the columns, becomes a blank.
struct TTsvText {
    static constexpr char Separator = '\t';

    // This format has no quoting, so Escape alone must keep a field within its column. The
    // replacement loses information: a tab in the input cannot be told from a blank afterwards.
    static bool NeedsQuotes(std::string_view) { return false; }
    static void Escape(TOutputBuffer& out, std::string_view text, bool latin1) {
        for (const char c : text)
            PutByte(out, c == '\t' || c == '\n' || c == '\r' ? ' ' : c, latin1);
    }
};

// RFC 4180 fields: quoted when they hold a comma, a quote or a line end, with inner quotes doubled.
struct TCsvText {
    static constexpr char Separator = ',';

    // The set must include the quote itself, since Escape doubles quotes and a doubled quote reads
    // back as one only inside a quoted field.
    static bool NeedsQuotes(std::string_view text) { return text.find_first_of(",\"\r\n") != std::string_view::npos; }
    static void Escape(TOutputBuffer& out, std::string_view text, bool latin1) {
        for (const char c : text) {
            // With the quotes that PutText adds around it, a"b,c is written as "a""b,c".
            if (c == '"')
                out.Put('"');
            PutByte(out, c, latin1);
        }
    }
};

// The chosen fields, separated; a row that was not located leaves empty the fields of its segment (and
// the address when there is none).
template <typename TText>
class TSeparatedRows : public TRowWriter {
public:
    // The list is kept as given: its order is the column order, and a field named twice is written
    // twice.
    explicit TSeparatedRows(TRowFields fields) : FFields(std::move(fields)) {}

    void Write(TOutputBuffer& out, const TLocateRow& row) const override {
        // Separators depend on the position alone, not on whether WriteField wrote anything, so
        // every row has the same number of columns, located or not.
        for (size_t i = 0; i < FFields.size(); ++i) {
            if (i > 0)
                out.Put(TText::Separator);
            WriteField(out, row, FFields[i]);
        }
        out.EndLine();
    }

private:
    static void PutText(TOutputBuffer& out, std::string_view text, bool latin1) {
        // Decided on the whole text before anything is written, because the opening quote has to
        // precede the first byte.
        const bool quoted = TText::NeedsQuotes(text);
        if (quoted)
            out.Put('"');
        TText::Escape(out, text, latin1);
        if (quoted)
            out.Put('"');
    }

    // Works in two stages: the first switch serves the fields that need no block, then the null
    // check guards the second, whose cases read through block. A new field that reads the block
    // belongs in the second switch. Input is written with latin1 false, as its bytes are not in
    // the database's encoding; converting them would encode UTF-8 input twice.
    static void WriteField(TOutputBuffer& out, const TLocateRow& row, TRowField field) {
        const TIPv4Block* block = row.Block;
        switch (field) {
        case TRowField::Input:
            // A dotted address has nothing to clean or quote.
            if (row.Dotted)
                out.Append(row.Input);
            else
                PutText(out, row.Input, false);
            return;
        case TRowField::Address:
            if (row.Dotted)
                out.Append(row.Input);
            else if (row.HasAddress)
                out.AppendAddress(row.Address);
            return;
        default:
            break;
        }
        if (block == nullptr)
            return;
        switch (field) {
        case TRowField::Code:
            out.Put(static_cast<char>(block->Code >> 8));
            out.Put(static_cast<char>(block->Code & 0xFF));
            return;
        case TRowField::Registry:
            PutText(out, block->Center->Name, true);
            return;
        case TRowField::First:
            out.AppendAddress(block->StartIP);
            return;
        case TRowField::Last:
            out.AppendAddress(block->StartIP + block->Count - 1);
            return;
        case TRowField::Date:
            // The date goes out as a number even when it is 0, whereas the JSON rows write null
            // for that value.
            out.AppendNumber(block->Date);
            return;
        case TRowField::Country:
            PutText(out, block->Country->Name, true);
            return;
        default:
            return;
        }
    }

    TRowFields FFields;
};

// The length of the well-formed UTF-8 sequence at text[i], or 0.
size_t Utf8Length(std::string_view text, size_t i) {
    // Bytes 0x80 to 0xBF only continue a sequence, 0xC0 and 0xC1 could only start an overlong one,
    // and nothing above 0xF4 is in use, so all of these give 0.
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
    // A sequence cut off by the end of the text is refused before its missing bytes are read.
    if (i + length > text.size())
        return 0;
    for (size_t k = 1; k < length; ++k)
        if ((static_cast<unsigned char>(text[i + k]) & 0xC0) != 0x80)
            return 0;
    // Some sequences have the right shape but a forbidden value, and the second byte is enough to
    // tell: ED A0 80 would be the surrogate U+D800, and E0 80 80 an overlong zero.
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
    // The loop header has no increment; each path through the body must advance i itself, by one
    // byte or by a whole sequence.
    for (size_t i = 0; i < text.size();) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c >= 0x80) {
            const size_t length = Utf8Length(text, i);
            // Only one byte is skipped, so the next is examined afresh and no good character is
            // lost: E2 82 followed by 'A' gives two replacement characters and then A.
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
            out.AppendAddress(row.Address);
            out.Put('"');
        } else {
            out.Append("null");
        }
        const TIPv4Block* block = row.Block;
        if (block == nullptr) {
            out.Append(",\"located\":false");
            // An address outside every known segment is a valid answer, not an error, so located
            // is false and no error member appears.
            if (!row.HasAddress) {
                out.Append(",\"error\":");
                JsonString(out, row.Error);
            }
            out.Put('}');
            out.EndLine();
            return;
        }
        out.Append(",\"located\":true,\"code\":");
        const std::string code = CodeText(*block);
        JsonString(out, code);
        out.Append(",\"country\":");
        // JsonString expects UTF-8. Given the raw ISO 8859-1 bytes, it would replace accented
        // letters with U+FFFD.
        WithUtf8(block->Country->Name, [&](std::string_view text) { JsonString(out, text); });
        out.Append(",\"registry\":");
        WithUtf8(block->Center->Name, [&](std::string_view text) { JsonString(out, text); });
        out.Append(",\"first\":\"");
        out.AppendAddress(block->StartIP);
        out.Append("\",\"last\":\"");
        out.AppendAddress(block->StartIP + block->Count - 1);
        out.Append("\",\"date\":");
        if (block->Date == 0)
            out.Append("null");
        else
            out.AppendNumber(block->Date);
        out.Put('}');
        out.EndLine();
    }
};

} // namespace

void AppendLatin1(TOutputBuffer& out, std::string_view text) {
    for (const char ch : text) {
        char utf8[2];
        out.Append(std::string_view(utf8, static_cast<size_t>(PutLatin1AsUtf8(utf8, ch) - utf8)));
    }
}

namespace {

// The position of a name is the numeric value of its TRowField, and both functions below cast
// between the two. Names and enumerators must therefore stay in the same order.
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
    // For "address,code" the first pass takes "address" and drops it with its comma, and the
    // second finds no comma and returns both fields. An empty list or a trailing comma leaves an
    // empty name, which matches nothing and fails the whole list. Repeated names are accepted.
    while (true) {
        const size_t comma = list.find(',');
        // When there is no comma, npos as the count makes substr take all that remains.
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

// An empty format means text. The text and JSON writers take no notice of fields; the separated
// ones keep their own copy. Callers must check for nullptr before writing rows.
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
