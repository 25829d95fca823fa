/*
 * Turns an export's address ranges into three texts: a plain prefix list, an nftables script and
 * ipset restore input. Each writer appends to the caller's string, first a shared comment header,
 * then the ranges cut into CIDR prefixes. The plain list appends prefixes as they are cut, while
 * the two set formats collect them first, because they need the element count. The checks of set
 * name and table family raise EExportRequest; the writers do not call them, so a label must be
 * checked beforehand.
 */
#include "FirewallWriters.h"

#include "address/AddressText.h"
#include "model/Registries.h"

#include <algorithm>
#include <cctype>

namespace {

constexpr size_t SetNameMax = 30;

// Appends every prefix of the ranges as "address/length", each followed by separator.
void AppendPrefixes4(const std::vector<TAddressRange>& ranges, std::string& out, const char* before,
                     const char* after) {
    for (const TAddressRange& range : ranges) {
        ForEachCidrBlock(range.First, range.Last, [&](TIPv4 first, TIPv4 last) {
            out += before;
            out += CidrText(first, last);
            out += after;
        });
    }
}

void AppendPrefixes6(const std::vector<TIPv6Range>& ranges, std::string& out, const char* before, const char* after) {
    for (const TIPv6Range& range : ranges) {
        ForEachIPv6Prefix(range.First, range.Last, [&](TIPv6 first, int length) {
            out += before;
            out += IPv6PrefixText(first, length);
            out += after;
        });
    }
}

void AppendHeader(const char* format, const TExportSet& set, const TExportLabel& label, std::string& out) {
    out += "# Ornavo export (";
    out += format;
    out += ") of ";
    out += label.Asked;
    out += '\n';
    // The parentheses are needed: + binds tighter than ?:, so without them the text before the
    // date would become part of the condition.
    out += "# database dated " + (label.Date.empty() ? std::string("unknown") : label.Date) + "; " +
           std::to_string(PrefixCount(set.IPv4)) + " IPv4 prefixes, " + std::to_string(PrefixCount(set.IPv6)) +
           " IPv6 prefixes\n";
}

// The prefixes of one family as texts, for the formats that group them.
std::vector<std::string> PrefixTexts4(const std::vector<TAddressRange>& ranges) {
    std::vector<std::string> texts;
    for (const TAddressRange& range : ranges)
        ForEachCidrBlock(range.First, range.Last, [&](TIPv4 first, TIPv4 last) { texts.push_back(CidrText(first, last)); });
    return texts;
}

std::vector<std::string> PrefixTexts6(const std::vector<TIPv6Range>& ranges) {
    std::vector<std::string> texts;
    for (const TIPv6Range& range : ranges)
        ForEachIPv6Prefix(range.First, range.Last, [&](TIPv6 first, int length) { texts.push_back(IPv6PrefixText(first, length)); });
    return texts;
}

void AppendNftSet(const TExportLabel& label, const std::string& set, const char* type,
                  const std::vector<std::string>& elements, std::string& out) {
    const std::string where = label.TableFamily + " " + label.TableName + " " + set;
    // Adding a set that already exists is no error in nftables, so this line makes the flush below
    // valid on a first load, and the flush drops the old elements on later ones. The interval flag
    // lets the set hold prefixes rather than single addresses.
    out += "add set " + where + " { type " + type + "; flags interval; }\n";
    out += "flush set " + where + "\n";
    // 10000 elements give statements of 4096, 4096 and 1808. An empty list gives none, which
    // leaves the set flushed and empty.
    for (size_t at = 0; at < elements.size(); at += NftChunk) {
        out += "add element " + where + " {";
        const size_t end = std::min(elements.size(), at + NftChunk);
        for (size_t i = at; i < end; ++i) {
            // NftChunk is a multiple of 8, so the first element of each statement also starts a
            // new line.
            out += (i % 8 == 0 ? "\n\t" : " ");
            out += elements[i];
            if (i + 1 < end)
                out += ',';
        }
        out += "\n}\n";
    }
}

// With -exist, create passes over an identical set that is already there, and the flush then
// empties it before the adds. A list of 70000 elements gets maxelem 70000, one of 10 gets 65536.
void AppendIpset(const std::string& set, const char* family, const std::vector<std::string>& elements, std::string& out) {
    // 65536 is ipset's own default; a larger set needs its count
    const size_t maxelem = std::max<size_t>(65536, elements.size());
    out += "create " + set + " hash:net family " + family + " maxelem " + std::to_string(maxelem) + " -exist\n";
    out += "flush " + set + "\n";
    for (const std::string& element : elements)
        out += "add " + set + " " + element + "\n";
}

} // namespace

std::string DefaultSetName(const TIPv4Database& database, const TExportSelection& selection) {
    std::string name;
    const auto add = [&name](std::string part) {
        std::transform(part.begin(), part.end(), part.begin(),
                       [](char c) { return static_cast<char>(std::tolower(static_cast<unsigned char>(c))); });
        name += (name.empty() ? "" : "_") + part;
    };
    if (selection.All)
        add("all");
    for (const TCountryCode code : selection.Countries)
        add(CodeText(code));
    for (const TNicCode code : selection.Registries) {
        // The database's own name for the registry is preferred; a negative index means it has no
        // such entry, and RegistryName serves instead.
        const int index = database.FindCenter(code);
        add(index >= 0 ? database.GetCenter(index).Name : std::string(RegistryName(code)));
    }
    // Ten two-letter codes make 29 bytes and pass; eleven make 32 and fall back to the fixed name.
    // An empty selection fails the check too, as does a registry name with a space in it.
    try {
        CheckSetName(name);
    } catch (const EExportRequest&) {
        return "ornavo";
    }
    return name;
}

void CheckSetName(const std::string& name) {
    // The casts matter: passing a negative char to the ctype functions is undefined behaviour.
    const bool fits = !name.empty() && name.size() <= SetNameMax && std::isalpha(static_cast<unsigned char>(name[0])) &&
                      std::all_of(name.begin(), name.end(), [](char c) {
                          return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '-';
                      });
    if (!fits)
        throw EExportRequest("--name " + name +
                             ": a set name is a letter, then letters, digits, \"_\" or \"-\", at most 30 in all");
}

void CheckTableFamily(const std::string& family) {
    static const char* const Families[] = {"ip", "ip6", "inet", "bridge", "netdev"};
    if (std::find_if(std::begin(Families), std::end(Families), [&](const char* f) { return family == f; }) ==
        std::end(Families))
        throw EExportRequest("--table " + family + ": the family is one of ip, ip6, inet, bridge, netdev");
}

void WriteCidrList(const TExportSet& set, const TExportLabel& label, std::string& out) {
    AppendHeader("cidr", set, label, out);
    AppendPrefixes4(set.IPv4, out, "", "\n");
    AppendPrefixes6(set.IPv6, out, "", "\n");
}

void WriteNftables(const TExportSet& set, const TExportLabel& label, std::string& out) {
    AppendHeader("nftables", set, label, out);
    out += "# nft -f FILE loads it again and again: each load replaces the sets' contents\n";
    out += "add table " + label.TableFamily + " " + label.TableName + "\n";
    // An ip table gets only the IPv4 set and an ip6 table only the IPv6 one; the other families
    // get both.
    const bool four = label.TableFamily != "ip6", six = label.TableFamily != "ip";
    if (four)
        AppendNftSet(label, label.SetName + "4", "ipv4_addr", PrefixTexts4(set.IPv4), out);
    if (six)
        AppendNftSet(label, label.SetName + "6", "ipv6_addr", PrefixTexts6(set.IPv6), out);
}

void WriteIpset(const TExportSet& set, const TExportLabel& label, std::string& out) {
    AppendHeader("ipset", set, label, out);
    out += "# ipset restore < FILE loads it again and again: each load replaces the sets' contents\n";
    // hash:net takes prefixes of 1 to 32 (128) bits: the whole space goes in as its two halves
    std::vector<std::string> four = PrefixTexts4(set.IPv4), six = PrefixTexts6(set.IPv6);
    if (four.size() == 1 && four[0] == "0.0.0.0/0")
        four = {"0.0.0.0/1", "128.0.0.0/1"};
    if (six.size() == 1 && six[0] == "::/0")
        six = {"::/1", "8000::/1"};
    // Both sets are written even when a family has no prefixes, so a reload also empties a set
    // filled by an earlier load.
    AppendIpset(label.SetName + "4", "inet", four, out);
    AppendIpset(label.SetName + "6", "inet6", six, out);
}
