#include "FixedCategories.h"

#include "rows/RowFieldText.h"

#include <algorithm>
#include <map>
#include <string>

namespace {

// The output WriteRowField writes to: a string.
struct TCategoryText {
    std::string& Text;

    void Put(char c) { Text += c; }
    void Append(std::string_view text) { Text.append(text); }
    void AppendAddress(TIPv4) {}
    void AppendIPv6(TIPv6) {}
    void AppendNumber(uint64_t) {}
};

// Collects the keys of one column with their texts, then gives each distinct text its code in sorted
// order.
class TCategoryBuilder {
public:
    TCategoryBuilder(TRowField field) : FField(field) {}

    // The text that a located row of this segment shows in the column: the very text of locate's rows.
    void Add(uintptr_t key, const TIPv4Block& segment) {
        if (FTextOfKey.count(key) != 0)
            return;
        std::string text;
        TCategoryText out{text};
        TLocateRow row;
        row.Block = &segment;
        WriteRowField<TTsvText>(out, row, FField);
        FTextOfKey.emplace(key, std::move(text));
    }

    void Fill(TTextList& texts, std::unordered_map<uintptr_t, int32_t>& byKey) const {
        std::map<std::string_view, int32_t> codes;
        for (const auto& [key, text] : FTextOfKey)
            codes.emplace(text, 0);
        int32_t next = 0;
        for (auto& [text, code] : codes) {
            code = next++;
            texts.Add(text);
        }
        for (const auto& [key, text] : FTextOfKey)
            byKey.emplace(key, codes.at(text));
    }

private:
    const TRowField FField;
    std::unordered_map<uintptr_t, std::string> FTextOfKey;
};

} // namespace

TDatabaseCategories::TDatabaseCategories(const TIPv4Database& database) {
    TCategoryBuilder codes(TRowField::Code), registries(TRowField::Registry), countries(TRowField::Country);
    // A row's fields come from its segment: its code, registry and country. Every country and registry of
    // the database is a category even where no segment names it, so that the set depends on the
    // database alone.
    const auto addSegment = [&](TCountryCode code, const TIPv4Center* center, const TIPv4Country* country) {
        TIPv4Block segment;
        segment.Code = code;
        segment.Center = const_cast<TIPv4Center*>(center);
        segment.Country = const_cast<TIPv4Country*>(country);
        codes.Add(CodeKey(code), segment);
        registries.Add(RegistryKey(center), segment);
        countries.Add(CountryKey(country), segment);
    };
    for (int i = 0; i < database.CountryCount(); ++i) {
        TIPv4Block segment;
        segment.Country = &database.GetCountry(i);
        segment.Code = segment.Country->Code;
        codes.Add(CodeKey(segment.Code), segment);
        countries.Add(CountryKey(segment.Country), segment);
    }
    for (int i = 0; i < database.CenterCount(); ++i) {
        TIPv4Block segment;
        segment.Center = &database.GetCenter(i);
        registries.Add(RegistryKey(segment.Center), segment);
    }
    // Linked segments refer to those countries and registries; their codes are the countries' own, but
    // they are read from the segment, so each is taken. Neighbours mostly share all three.
    const TIPv4Block* previous = nullptr;
    for (const TIPv4Block& block : database.Blocks()) {
        if (previous == nullptr || block.Code != previous->Code || block.Center != previous->Center ||
            block.Country != previous->Country)
            addSegment(block.Code, block.Center, block.Country);
        previous = &block;
    }
    const TIPv6Segment* previous6 = nullptr;
    for (const TIPv6Segment& segment : database.IPv6().Segments()) {
        if (previous6 == nullptr || segment.Code != previous6->Code || segment.Center != previous6->Center ||
            segment.Country != previous6->Country)
            addSegment(segment.Code, segment.Center, segment.Country);
        previous6 = &segment;
    }
    codes.Fill(Code.FTexts, Code.FByKey);
    registries.Fill(Registry.FTexts, Registry.FByKey);
    countries.Fill(Country.FTexts, Country.FByKey);
}
