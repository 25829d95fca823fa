#pragma once
// A small database built from delegation statistics, its expected exports beside the tests, and the
// helpers the export tests share.

#include "cli/CliFixture.h"
#include "support/TempFiles.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

namespace exportfixture {

using namespace clifixture;
using namespace testsupport;

// DE: a /23 and a /24 of RIPE that touch, then a touching /23 of ARIN; AT touches DE's end; FR apart.
// IPv6: two touching DE /32s, an AT /31, an FR /32.
inline const char* const FixtureStats = "ripencc|DE|ipv4|100.64.0.0|512|20010101|allocated\n"
                                        "ripencc|DE|ipv4|100.64.2.0|256|20010102|assigned\n"
                                        "arin|DE|ipv4|100.64.3.0|512|20010103|allocated\n"
                                        "ripencc|AT|ipv4|100.64.5.0|256|20020202|allocated\n"
                                        "ripencc|AT|ipv4|100.64.6.0|512|20020202|allocated\n"
                                        "ripencc|FR|ipv4|192.0.2.0|256|20030303|allocated\n"
                                        "ripencc|DE|ipv6|2001:db8::|32|20050505|allocated\n"
                                        "ripencc|DE|ipv6|2001:db9::|32|20050505|allocated\n"
                                        "ripencc|AT|ipv6|2001:dba::|31|20060606|allocated\n"
                                        "ripencc|FR|ipv6|2001:dc0::|32|20070707|allocated\n";

// Builds a database from delegation statistics into the folder; fails the test when build fails.
inline std::string BuildDatabase(const TTempFolder& folder, const std::string& name, const std::string& stats) {
    const std::string input = folder.Write(name + ".txt", stats);
    const std::string path = folder.Path(name + ".ip4");
    const TRun run = RunCommand({"build", "--date", "20260625", "-o", path, input});
    EXPECT_EQ(run.Status, 0) << run.Err;
    return path;
}

inline std::string ReadBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

inline std::string ExpectedPath(const std::string& name) { return std::string(ORNAVO_EXPORT_EXPECTED) + "/" + name; }

// Compares with the expected file; ORNAVO_UPDATE_EXPECTED=1 writes it instead (read the change before
// committing it).
inline void ExpectFile(const std::string& name, const std::string& bytes) {
    if (const char* update = std::getenv("ORNAVO_UPDATE_EXPECTED"); update != nullptr && std::string(update) == "1") {
        std::ofstream(ExpectedPath(name), std::ios::binary) << bytes;
        return;
    }
    EXPECT_EQ(bytes, ReadBytes(ExpectedPath(name))) << "differs from tests/export/expected/" << name;
}

} // namespace exportfixture
