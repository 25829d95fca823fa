#pragma once
// What ornavo-cli list and info give, as Python values.

#include "LoadedDatabase.h"

#include <pybind11/pybind11.h>

#include <optional>
#include <string>

// A country's ranges, IPv4 then IPv6 (family 4 or 6 for one): (first, last) text pairs, or with cidr
// "address/length" texts. Raises KeyError "unknown country: TEXT" for a text that names none.
pybind11::list ListCountry(const TLoadedDatabase& database, const std::string& country, std::optional<int> family,
                           bool cidr, bool merge);

// The figures of ornavo-cli info, every country ranked, as a dict.
pybind11::dict DatabaseInfo(const TLoadedDatabase& database);
