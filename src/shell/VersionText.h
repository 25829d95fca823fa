#pragma once
// The program's version as built: the project version and a build number compiled in.

#include <QString>

struct TVersionNumbers {
    unsigned Major = 0, Minor = 0, Release = 0, Build = 0;
};

TVersionNumbers BuildVersion();
// "%d.%d.%d" (major, minor, release) or "v%d.%d.%d (build %d )".
QString FormatVersion(const TVersionNumbers& version, bool shortForm);
