#pragma once
// Loads database file contents through LoadFromFile and checks the outcome: a documented message, or
// a loaded database whose lists are sorted and linked. The outcome is returned for comparisons.

#include "FuzzSupport.h"

#include <optional>
#include <string>
#include <vector>

struct TLoadOutcome {
    std::optional<std::string> Failure; // the message, with the path replaced by "<path>"
    std::vector<TIPv4Block> Blocks;     // the blocks as loaded (links cleared)
    int Countries = 0;
    int Centers = 0;
};

TLoadOutcome LoadAndCheck(const std::string& contents);
bool SameOutcome(const TLoadOutcome& a, const TLoadOutcome& b);
std::string Describe(const TLoadOutcome& outcome);

// Looks the addresses around every block up straight from the file's records, as a bulk locate does
// (TIPv4Lookup over a database that deferred its blocks), and checks that the answers, or the failure,
// are those of the blocks loaded at once and their index.
void CheckRecordLookups(const std::string& contents);

// For a file that ends with an integrity section matching its bytes: changes changes bytes, one at a
// time, at places and by masks drawn from seed, and checks that none of the files loads, at once or as
// locate reads it.
void CheckChangedBytes(const std::string& contents, size_t seed, int changes);
