/*
 * Turns what a database load gives into text for tests to compare: the bytes are held in a memory
 * file, the loader runs on its path, and the block count or the failure's message comes back.
 */
#include "support/LoadOutcome.h"

#include "address/AddressText.h"
#include "model/IPv4Database.h"
#include "model/IPv6CidrCover.h"
#include "base/Exception.h"
#include "support/TempFiles.h"

namespace testsupport {

std::string WithoutPath(std::string message, const std::string& path) {
    if (const size_t at = message.find(path); at != std::string::npos)
        message.replace(at, path.size(), "PATH");
    return message;
}

std::string LoadOutcome(const std::string& contents) {
    // One file serves all calls, so they must not overlap.
    static TMemoryFile file;
    const std::string& path = file.Hold(contents);
    TIPv4Database database;
    try {
        database.LoadFromFile(path);
    } catch (const Exception& e) {
        // The path is masked so that expected texts stay fixed.
        return WithoutPath(e.Message(), path);
    }
    return "loaded " + std::to_string(database.BlockCount());
}

std::string PrefixLines(const TIPv4Database& database) {
    std::string text;
    for (const TIPv6Segment& segment : database.IPv6().Segments())
        text += IPv6PrefixText(segment.First, segment.PrefixLength) + " " + CodeText(segment.Code) + " " +
                std::to_string(segment.NIC) + " " + std::to_string(segment.Date) + "\n";
    return text;
}

} // namespace testsupport
