#include "LocateRows.h"

#include "database/AddressText.h"
#include "database/Latin1.h"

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

// Eight fields: argument, address, code, registry, first, last, date, country; a row that was not
// located keeps the first two (the address empty when there is none) and leaves six empty.
class TSeparatedRows : public TRowWriter {
public:
    void Write(TOutputBuffer& out, const TLocateRow& row) const override {
        Field(out, row.Input);
        out.Put(FSeparator);
        if (row.HasAddress)
            out.AppendAddress(row.Address);
        const TIPv4Block* block = row.Block;
        if (block == nullptr) {
            for (int i = 0; i < 6; ++i)
                out.Put(FSeparator);
            out.EndLine();
            return;
        }
        out.Put(FSeparator);
        AppendCode(out, block->Code);
        out.Put(FSeparator);
        WithUtf8(block->Center->Name, [&](std::string_view text) { Field(out, text); });
        out.Put(FSeparator);
        out.AppendAddress(block->StartIP);
        out.Put(FSeparator);
        out.AppendAddress(block->StartIP + block->Count - 1);
        out.Put(FSeparator);
        out.AppendNumber(block->Date);
        out.Put(FSeparator);
        WithUtf8(block->Country->Name, [&](std::string_view text) { Field(out, text); });
        out.EndLine();
    }

protected:
    explicit TSeparatedRows(char separator) : FSeparator(separator) {}
    virtual void Field(TOutputBuffer& out, std::string_view text) const = 0;

private:
    char FSeparator;
};

// Writes text at p as a tab-separated field: ISO 8859-1 to UTF-8 when latin1, and a tab or line end,
// which would shift the columns, as a blank. Needs room for twice the text's size.
char* TsvField(char* p, std::string_view text, bool latin1) {
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte >= 0x80 && latin1) {
            *p++ = static_cast<char>(0xC0 | (byte >> 6));
            *p++ = static_cast<char>(0x80 | (byte & 0x3F));
        } else {
            *p++ = c == '\t' || c == '\n' || c == '\r' ? ' ' : c;
        }
    }
    return p;
}

// Copies a dotted address text of 7 to 15 bytes with two fixed-size moves that overlap.
char* CopyDotted(char* p, std::string_view text) {
    const size_t length = text.size();
    const size_t half = length >= 8 ? 8 : 4;
    std::memcpy(p, text.data(), half);
    std::memcpy(p + length - half, text.data() + length - half, half);
    return p + length;
}

// The row goes straight into the buffer's room: it is the format of bulk lookups.
class TTsvRows : public TRowWriter {
public:
    void Write(TOutputBuffer& out, const TLocateRow& row) const override {
        const TIPv4Block* block = row.Block;
        size_t room = row.Input.size() + 16 + 8;
        if (block != nullptr)
            room += 2 * (block->Country->Name.size() + block->Center->Name.size()) + 3 + 2 * 16 + 10 + 6;
        char* p = out.Claim(room);
        if (row.Dotted) {
            // The argument is the address's text: no tab or line end to clean, and the address follows.
            p = CopyDotted(p, row.Input);
            *p++ = '\t';
            p = CopyDotted(p, row.Input);
        } else {
            p = TsvField(p, row.Input, false);
            *p++ = '\t';
            if (row.HasAddress)
                p += TOutputBuffer::WriteAddress(p, row.Address);
        }
        if (block == nullptr) {
            std::memcpy(p, "\t\t\t\t\t\t", 6);
            out.Commit(p + 6);
            out.EndLine();
            return;
        }
        *p++ = '\t';
        *p++ = static_cast<char>(block->Code >> 8);
        *p++ = static_cast<char>(block->Code & 0xFF);
        *p++ = '\t';
        p = TsvField(p, block->Center->Name, true);
        *p++ = '\t';
        p += TOutputBuffer::WriteAddress(p, block->StartIP);
        *p++ = '\t';
        p += TOutputBuffer::WriteAddress(p, block->StartIP + block->Count - 1);
        *p++ = '\t';
        p = WriteNumber(p, block->Date);
        *p++ = '\t';
        p = TsvField(p, block->Country->Name, true);
        out.Commit(p);
        out.EndLine();
    }

private:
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
};

// RFC 4180 fields: quoted when they hold a comma, a quote or a line end, with inner quotes doubled.
class TCsvRows : public TSeparatedRows {
public:
    TCsvRows() : TSeparatedRows(',') {}

protected:
    void Field(TOutputBuffer& out, std::string_view text) const override {
        if (text.find_first_of(",\"\r\n") == std::string_view::npos) {
            out.Append(text);
            return;
        }
        out.Put('"');
        for (const char c : text) {
            if (c == '"')
                out.Put('"');
            out.Put(c);
        }
        out.Put('"');
    }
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
            out.AppendAddress(row.Address);
            out.Put('"');
        } else {
            out.Append("null");
        }
        const TIPv4Block* block = row.Block;
        if (block == nullptr) {
            out.Append(",\"located\":false");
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
        const auto byte = static_cast<unsigned char>(ch);
        if (byte < 0x80) {
            out.Put(ch);
        } else {
            out.Put(static_cast<char>(0xC0 | (byte >> 6)));
            out.Put(static_cast<char>(0x80 | (byte & 0x3F)));
        }
    }
}

std::unique_ptr<TRowWriter> MakeRowWriter(std::string_view format) {
    if (format.empty() || format == "text")
        return std::make_unique<TTextRows>();
    if (format == "tsv")
        return std::make_unique<TTsvRows>();
    if (format == "csv")
        return std::make_unique<TCsvRows>();
    if (format == "json")
        return std::make_unique<TJsonRows>();
    return nullptr;
}
