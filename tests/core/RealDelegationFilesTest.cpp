// The registries' published delegation files of June 2014, read through the text reader.

#include "model/IPv4Database.h"
#include "base/Exception.h"
#include "streams/TFileStream.h"
#include "support/DelegationFiles2014.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

const std::string Folder = std::string(ORNAVO_SHARED_DATA) + "/rir-2014/";

std::string Lower(std::string text) {
    for (char& c : text)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return text;
}

// Counts the IPv4 records of a file independently of the reader: lines whose type field is ipv4
// and whose cc field has two characters (summary lines carry "*").
struct FileCount {
    int records = 0;
    uint64_t addresses = 0;
};

FileCount CountIPv4Records(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    FileCount count;
    std::string line;
    while (std::getline(file, line)) {
        const std::vector<std::string> fields = testsupport::DelegationFields(line);
        if (fields.size() >= 5 && Lower(fields[2]) == "ipv4" && fields[1].size() == 2) {
            ++count.records;
            count.addresses += std::stoull(fields[4]);
        }
    }
    return count;
}

class RealDelegationFiles : public testing::TestWithParam<const char*> {};

TEST_P(RealDelegationFiles, EveryIPv4RecordBecomesABlock) {
    const std::string path = Folder + GetParam();
    if (!std::filesystem::exists(path))
        ORNAVO_SKIP_WITHOUT_SHARED_DATA(path << " is not there");
    const FileCount expected = CountIPv4Records(path);
    ASSERT_GT(expected.records, 1000);

    TIPv4Database database;
    TFileStream stream(path);
    database.LoadText(stream);
    EXPECT_EQ(database.BlockCount(), expected.records);
    uint64_t addresses = 0;
    for (const TIPv4Block& block : database.Blocks()) {
        addresses += block.Count;
        EXPECT_GE(block.NIC, 3);
        EXPECT_LE(block.NIC, 5);
    }
    EXPECT_EQ(addresses, expected.addresses);
}

INSTANTIATE_TEST_SUITE_P(Rir2014, RealDelegationFiles,
                         testing::Values("delegated-apnic-latest", "delegated-lacnic-latest",
                                         "delegated-ripencc-latest"),
                         [](const testing::TestParamInfo<const char*>& info) {
                             return std::string(info.param).substr(10, std::string(info.param).find('-', 10) - 10);
                         });

TEST(RealDelegationFiles, AfrinicStopsAtItsUnknownRegistryName) {
    const std::string path = Folder + "delegated-afrinic-latest";
    if (!std::filesystem::exists(path))
        ORNAVO_SKIP_WITHOUT_SHARED_DATA(path << " is not there");
    TIPv4Database database;
    TFileStream stream(path);
    try {
        database.LoadText(stream);
        FAIL() << "the load did not stop";
    } catch (const Exception& e) {
        EXPECT_STREQ(e.what(), "WARNING: Unknown NIC name");
    }
    // Every IPv4 record of the file names afrinic, so the very first one stops the load.
    EXPECT_EQ(database.BlockCount(), 0);
}

} // namespace
