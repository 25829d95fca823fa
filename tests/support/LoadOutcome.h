#pragma once
// What loading a database file gives, as a text a test can compare: the tests of the text body's record
// count, from the writer's side and from the loader's, ask the same question of many small files, and
// the builder's and the loader's IPv6 tests compare the prefixes a file holds.

#include <string>

class TIPv4Database;

namespace testsupport {

// The loader's message for a file at path that is not a database it can read.
inline std::string NotValid(const std::string& path) {
    return "The file " + path + " is not valid or unknown IPv4 database file";
}
// That message as LoadOutcome shows it.
inline const std::string NotValidOutcome = NotValid("PATH");

// The message with the first appearance of path replaced by "PATH", so that cases need not know where
// their file lies.
std::string WithoutPath(std::string message, const std::string& path);

// Loads the bytes as a database file held in memory: "loaded N" with its number of segments, or the
// failure's message as WithoutPath gives it.
std::string LoadOutcome(const std::string& contents);

// The IPv6 prefixes of a loaded database as "prefix CC registry date" lines.
std::string PrefixLines(const TIPv4Database& database);

} // namespace testsupport
