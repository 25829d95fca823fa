#pragma once
// The text formats of an export: plain prefixes, an nftables script and ipset restore input. Each
// starts with comment lines naming the database's date and what was asked.

#include "ExportSet.h"

#include <string>

// What the header comments say, and the names the firewall formats give their sets.
struct TExportLabel {
    std::string Asked;    // "DE AT except 10.0.0.0/8", as the user named it
    std::string Date;     // "2026-06-25", the database's date; empty when it has none
    std::string SetName;  // a set per family: SetName + "4" and SetName + "6"
    std::string TableFamily = "inet";
    std::string TableName = "ornavo";
};

// "de_at" for DE and AT; a registry by its lower-case name; "all" for the whole database; "ornavo"
// when the name would pass what nftables and ipset allow.
std::string DefaultSetName(const TIPv4Database& database, const TExportSelection& selection);
// Raises EExportRequest unless name suits both nftables and ipset: a letter first, then letters,
// digits, "_" or "-", at most 30 bytes (ipset allows 31, and the family's digit follows).
void CheckSetName(const std::string& name);
// Raises EExportRequest unless family is one nftables knows for a table with sets of addresses.
void CheckTableFamily(const std::string& family);

// The prefixes, one per line: IPv4, then IPv6.
void WriteCidrList(const TExportSet& set, const TExportLabel& label, std::string& out);
// An nftables script: the table and the sets are added (they may exist), emptied and filled, in
// statements of at most NftChunk elements, so that `nft -f` replaces the contents in one transaction.
inline constexpr size_t NftChunk = 4096;
void WriteNftables(const TExportSet& set, const TExportLabel& label, std::string& out);
// ipset restore input: each set created with -exist, emptied and filled.
void WriteIpset(const TExportSet& set, const TExportLabel& label, std::string& out);
