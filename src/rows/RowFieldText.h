#pragma once
// The text of one field of a located row, as tab- or comma-separated rows carry it. Written to any
// output with Put(char), Append(string_view), AppendAddress(TIPv4), AppendIPv6(TIPv6) and
// AppendNumber(uint64_t), so that every front end forms exactly the same texts.

#include "address/AddressText.h"
#include "address/IPv6Address.h"
#include "base/Latin1.h"
#include "lookup/LocateRow.h"

#include <string>
#include <string_view>

namespace RowFieldDetail {

inline bool IsLetterOrDigit(char c) { return (c >= '0' && c <= '9') || ((c | 0x20) >= 'a' && (c | 0x20) <= 'z'); }

// Writes a byte of text: ISO 8859-1 as UTF-8 when latin1, its C1 control characters (0x80 to 0x9F)
// as '?', as no format carries them and some terminals act on them. C0 is each format's business.
template <typename TOut>
void PutByte(TOut& out, char c, bool latin1) {
    if (!latin1) {
        out.Put(c);
        return;
    }
    if (IsLatin1Control(c) && static_cast<unsigned char>(c) >= 0x80)
        c = '?';
    char utf8[2];
    out.Append(std::string_view(utf8, static_cast<size_t>(PutLatin1AsUtf8(utf8, c) - utf8)));
}

// Whether text[i] starts a C1 control character written as UTF-8 (U+0080 to U+009F), as an input line
// may hold one.
inline bool IsUtf8C1(std::string_view text, size_t i) {
    return text[i] == '\xC2' && i + 1 < text.size() && static_cast<unsigned char>(text[i + 1]) <= 0x9F &&
           static_cast<unsigned char>(text[i + 1]) >= 0x80;
}

// Gives each byte of text to put, but a C1 character of UTF-8 text (not latin1), which it writes as '?'.
template <typename TOut, typename TPut>
void ForEachByte(TOut& out, std::string_view text, bool latin1, TPut put) {
    for (size_t i = 0; i < text.size(); ++i) {
        if (!latin1 && IsUtf8C1(text, i)) {
            out.Put('?');
            ++i;
            continue;
        }
        put(text[i]);
    }
}

} // namespace RowFieldDetail

// The row's address, and the first and last address of its located segment, of either family: the same
// text in every format.
template <typename TOut>
void AppendRowAddress(TOut& out, const TLocateRow& row) {
    if (row.IsIPv6)
        out.AppendIPv6(row.Address6);
    else
        out.AppendAddress(row.Address);
}
template <typename TOut>
void AppendSegmentFirst(TOut& out, const TLocateRow& row) {
    if (row.Block != nullptr)
        out.AppendAddress(row.Block->StartIP);
    else
        out.AppendIPv6(row.Segment->First);
}
template <typename TOut>
void AppendSegmentLast(TOut& out, const TLocateRow& row) {
    if (row.Block != nullptr)
        out.AppendAddress(row.Block->StartIP + row.Block->Count - 1);
    else
        out.AppendIPv6(row.Segment->Last());
}

// Tab-separated text: a tab or line end, which would shift the columns, becomes a blank; any other
// control character, which the format has no way to carry, becomes '?', also a C1 one of an input line.
struct TTsvText {
    static constexpr char Separator = '\t';

    static bool NeedsQuotes(std::string_view) { return false; }
    template <typename TOut>
    static void Escape(TOut& out, std::string_view text, bool latin1) {
        RowFieldDetail::ForEachByte(out, text, latin1, [&out, latin1](char c) {
            if (c == '\t' || c == '\n' || c == '\r')
                c = ' ';
            else if (static_cast<unsigned char>(c) < 0x20 || c == '\x7F')
                c = '?';
            RowFieldDetail::PutByte(out, c, latin1);
        });
    }
};

// RFC 4180 fields: quoted when they hold a comma, a quote or a line end, with inner quotes doubled. A
// control character other than a tab or a line end becomes '?', also a C1 one of an input line.
struct TCsvText {
    static constexpr char Separator = ',';

    static bool NeedsQuotes(std::string_view text) { return text.find_first_of(",\"\r\n") != std::string_view::npos; }
    template <typename TOut>
    static void Escape(TOut& out, std::string_view text, bool latin1) {
        RowFieldDetail::ForEachByte(out, text, latin1, [&out, latin1](char c) {
            if (c == '"')
                out.Put('"');
            else if ((static_cast<unsigned char>(c) < 0x20 && c != '\t' && c != '\r' && c != '\n') || c == '\x7F')
                c = '?';
            RowFieldDetail::PutByte(out, c, latin1);
        });
    }
};

// The field's text in the format TText; a row that was not located has empty fields of its segment
// (and an empty address when there is none).
template <typename TText, typename TOut>
void WriteRowField(TOut& out, const TLocateRow& row, TRowField field) {
    const auto putText = [&out](std::string_view text, bool latin1) {
        const bool quoted = TText::NeedsQuotes(text);
        if (quoted)
            out.Put('"');
        TText::Escape(out, text, latin1);
        if (quoted)
            out.Put('"');
    };
    switch (field) {
    case TRowField::Input:
        // An address as written has nothing to clean or quote.
        if (row.AsWritten)
            out.Append(row.Input);
        else
            putText(row.Input, false);
        return;
    case TRowField::Address:
        if (row.AsWritten)
            out.Append(row.Input);
        else if (row.HasAddress)
            AppendRowAddress(out, row);
        return;
    default:
        break;
    }
    if (!row.Located())
        return;
    const TRowSegment found = SegmentOf(row);
    switch (field) {
    case TRowField::Code: {
        // Nearly every code is two letters, which need no cleaning, quoting or conversion.
        const char code[2] = {static_cast<char>(found.Code >> 8), static_cast<char>(found.Code & 0xFFu)};
        if (RowFieldDetail::IsLetterOrDigit(code[0]) && RowFieldDetail::IsLetterOrDigit(code[1]))
            out.Append(std::string_view(code, 2));
        else
            putText(CodeText(found.Code), true);
        return;
    }
    case TRowField::Registry:
        putText(found.Center->Name, true);
        return;
    case TRowField::First:
        AppendSegmentFirst(out, row);
        return;
    case TRowField::Last:
        AppendSegmentLast(out, row);
        return;
    case TRowField::Date:
        out.AppendNumber(found.Date);
        return;
    case TRowField::Country:
        putText(found.Country->Name, true);
        return;
    default:
        return;
    }
}

// The chosen fields of a row in the format TText, separated, without the line end: the row of
// `ornavo-cli locate --format tsv` or `csv`, for every front end.
template <typename TText, typename TOut>
void WriteSeparatedFields(TOut& out, const TLocateRow& row, const TRowFields& fields) {
    for (size_t i = 0; i < fields.size(); ++i) {
        if (i > 0)
            out.Put(TText::Separator);
        WriteRowField<TText>(out, row, fields[i]);
    }
}

// An output for the row writers that collects the text in a string: its own, or one it appends to.
class TRowTextOut {
public:
    TRowTextOut() : FText(FOwn) {}
    // text must outlive the output.
    explicit TRowTextOut(std::string& text) : FText(text) {}
    TRowTextOut(const TRowTextOut&) = delete;
    TRowTextOut& operator=(const TRowTextOut&) = delete;

    void Put(char c) { FText.push_back(c); }
    void Append(std::string_view text) { FText.append(text); }
    void AppendAddress(TIPv4 address) {
        char text[16];
        FText.append(text, WriteIPv4Text(address, text));
    }
    void AppendIPv6(TIPv6 address) {
        char text[IPv6TextMax];
        FText.append(text, WriteIPv6Text(address, text));
    }
    void AppendNumber(uint64_t value) { FText.append(std::to_string(value)); }

    std::string& Text() { return FText; }

private:
    std::string FOwn;
    std::string& FText;
};
