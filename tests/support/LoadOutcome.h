#pragma once
// What loading a database file gives, as a text a test can compare: the tests of the text body's record
// count, from the writer's side and from the loader's, ask the same question of many small files.

#include <string>

namespace testsupport {

// The message the loader gives for a file that is not a database, as LoadOutcome shows it.
inline const std::string NotValidOutcome = "The file PATH is not valid or unknown IPv4 database file";

// The message with the first appearance of path replaced by "PATH", so that cases need not know where
// their file lies.
std::string WithoutPath(std::string message, const std::string& path);

// Loads the bytes as a database file held in memory: "loaded N" with its number of segments, or the
// failure's message as WithoutPath gives it.
std::string LoadOutcome(const std::string& contents);

} // namespace testsupport
