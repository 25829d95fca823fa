/*
 * Builds the packed range files in memory, one per country and address family, and leaves writing
 * them to disk to the caller. It first settles the list of country codes, then runs a separate
 * selection for each code and packs the resulting ranges as big-endian numbers.
 */
#include "XtGeoipWriter.h"

#include "address/AddressText.h"

#include <algorithm>
#include <cctype>

namespace {

// Shifts the highest wanted byte out first: 0x0A000001 in 4 bytes becomes 0A 00 00 01.
void PutBig(std::string& out, uint64_t value, int bytes) {
    for (int b = bytes; b-- > 0;)
        out += static_cast<char>(value >> (8 * b));
}

bool NamesAFile(const std::string& code) {
    return code.size() == 2 && std::isalnum(static_cast<unsigned char>(code[0])) &&
           std::isalnum(static_cast<unsigned char>(code[1]));
}

} // namespace

std::vector<TXtGeoipFile> XtGeoipFiles(const TIPv4Database& database, const TExportSelection& selection) {
    std::vector<TCountryCode> codes = selection.Countries;
    if (selection.All) {
        for (int i = 0; i < database.CountryCount(); ++i) {
            const TIPv4Country& country = database.GetCountry(i);
            // A country with segments in just one family still counts; the search keeps a code the
            // selection already names from being added twice.
            const bool any = !country.Blocks.empty() || !database.CountryIPv6(country.Code).empty();
            if (any && std::find(codes.begin(), codes.end(), country.Code) == codes.end())
                codes.push_back(country.Code);
        }
    }
    std::vector<TXtGeoipFile> files;
    for (const TCountryCode code : codes) {
        std::string name = CodeText(code);
        if (!NamesAFile(name))
            continue;
        for (char& c : name)
            c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        // The copy keeps the rest of the request, while All and Registries are cleared so that
        // this one code alone selects.
        TExportSelection one = selection;
        one.All = false;
        one.Registries.clear();
        one.Countries = {code};
        const TExportSet set = SelectExportSet(database, one);
        if (selection.IPv4) {
            // The file is added before its ranges are known, so a country with none left still
            // gets an empty file.
            TXtGeoipFile& file = files.emplace_back(TXtGeoipFile{name + ".iv4", {}});
            for (const TAddressRange& range : set.IPv4) {
                PutBig(file.Bytes, range.First, 4);
                PutBig(file.Bytes, range.Last, 4);
            }
        }
        if (selection.IPv6) {
            TXtGeoipFile& file = files.emplace_back(TXtGeoipFile{name + ".iv6", {}});
            for (const TIPv6Range& range : set.IPv6) {
                PutBig(file.Bytes, range.First.Hi, 8);
                PutBig(file.Bytes, range.First.Lo, 8);
                PutBig(file.Bytes, range.Last.Hi, 8);
                PutBig(file.Bytes, range.Last.Lo, 8);
            }
        }
    }
    return files;
}
