/*
 * Builds the texts for bodies that exceed a limit, in two forms: the exceptions' own, which know
 * no file, and messages that add the path to the figures an exception carries.
 */
#include "BodyErrors.h"

#include <algorithm>
#include <utility>

// FEntries keeps the pointer, not a copy, so entries must outlive the exception, as a string
// literal does.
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

namespace {
// The stated number as it can be shown: without leading zeros, and cut after 24 digits.
std::string ShownDigits(const std::string& digits) {
    // "007" shows as "7". For "000" the search finds nothing and returns npos, so the minimum
    // picks the last digit and "0" remains. digits must not be empty.
    const size_t first = std::min(digits.find_first_not_of('0'), digits.size() - 1);
    std::string shown = digits.substr(first);
    if (shown.size() > 24)
        shown = shown.substr(0, 24) + "...";
    return shown;
}
} // namespace

// The base class is initialised before FDigits, so the message reads digits before they are moved
// away.
EStatedCountTooLarge::EStatedCountTooLarge(std::string digits)
    : Exception(Format("The body states %s records on its first line, more than the %lld one body may hold",
                       ShownDigits(digits).c_str(), static_cast<long long>(MaxBodySegments))),
      FDigits(std::move(digits)) {}

std::string StatedCountMessage(const std::string& path, const EStatedCountTooLarge& error) {
    return Format("The file %s states %s records on its first line, more than the %lld one body may hold",
                  path.c_str(), ShownDigits(error.Digits()).c_str(), static_cast<long long>(MaxBodySegments));
}
