/*
 * Derives the default database path by replacing the executable's own file name.
 */
#include "DatabasePath.h"

#include <climits>
#include <unistd.h>

std::string DefaultDatabasePath() {
    char path[PATH_MAX];
    const ssize_t length = ::readlink("/proc/self/exe", path, sizeof path - 1);
    if (length <= 0)
        return "country.ip4";
    // readlink writes no terminating zero, so the returned length must delimit the text.
    const std::string executable(path, static_cast<size_t>(length));
    const size_t slash = executable.rfind('/');
    // Keeps the slash: /opt/a/prog gives /opt/a/country.ip4; with no slash, npos + 1 wraps to 0,
    // leaving the bare name.
    return executable.substr(0, slash + 1) + "country.ip4";
}
