#pragma once
// Where the programs look for their database when none is named.

#include <string>

// "country.ip4" in the folder of the running executable. The executable's real path comes from
// /proc/self/exe, so a program started through a symbolic link still finds the file beside its
// target; "country.ip4" in the working folder when that path cannot be read.
std::string DefaultDatabasePath();
