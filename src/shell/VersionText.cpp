/*
 * Collects the version numbers compiled in as macros and formats them: 2, 1, 0 and 37 give "2.1.0"
 * or "v2.1.0 (build 37 )".
 */
#include "VersionText.h"

#include "OrnavoVersion.h"

TVersionNumbers BuildVersion() {
    return {ORNAVO_VERSION_MAJOR, ORNAVO_VERSION_MINOR, ORNAVO_VERSION_RELEASE, ORNAVO_BUILD_NUMBER};
}

QString FormatVersion(const TVersionNumbers& version, bool shortForm) {
    if (shortForm)
        return QString::asprintf("%u.%u.%u", version.Major, version.Minor, version.Release);
    return QString::asprintf("v%u.%u.%u (build %u )", version.Major, version.Minor, version.Release,
                             version.Build);
}
