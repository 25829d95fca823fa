#pragma once
// An update must not replace a database with one that suddenly covers much less: a registry that
// publishes half its file with a matching digest and matching counts would otherwise take half the
// world out of the database without a word. The new database is compared with the one it would
// replace, family by family; losing more than a tenth of either family's addresses needs consent.

#include "format/DatabaseImage.h"
#include "model/DatabaseFigures.h"
#include "base/Exception.h"

#include <optional>
#include <string>

// The addresses a database covers: IPv4 addresses, and IPv6 space in /64s.
struct TCoverage {
    uint64_t IPv4 = 0;
    TSlash64s IPv6 = 0;
};

TCoverage CoverageOf(const TDatabaseImage& image);
// Empty when the file is absent or does not load: there is nothing then to compare with.
std::optional<TCoverage> CoverageOfFile(const std::string& path);

// "the new database holds 61% of the IPv4 addresses of the current one" when next lost more than a
// tenth of a family's addresses against current (IPv4 first); empty otherwise.
std::optional<std::string> ShrinkText(const TCoverage& current, const TCoverage& next);

// "FILE: the new database holds ...; nothing written (--allow-shrink to accept)"
class EDatabaseShrinks : public Exception {
public:
    using Exception::Exception;
};
