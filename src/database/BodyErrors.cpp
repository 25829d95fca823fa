/*
 * Words the errors for a body too big to load; the exception keeps its limit and entry name so
 * that TooLargeMessage can build the text again with the file's path.
 */
#include "BodyErrors.h"

EBodyTooLarge::EBodyTooLarge(int64_t limit, const char* entries)
    : Exception(Format("The body holds more than %lld %s", static_cast<long long>(limit), entries)), FLimit(limit),
      FEntries(entries) {}

std::string TooLargeMessage(const std::string& path, const EBodyTooLarge& error) {
    return Format("The file %s is too large: its body holds more than %lld %s", path.c_str(),
                  static_cast<long long>(error.Limit()), error.Entries());
}

std::string OutOfMemoryMessage(const std::string& path) {
    return Format("The file %s is too large: its body does not fit in memory", path.c_str());
}
