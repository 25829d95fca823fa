#pragma once
// The four registries' delegation files of June 2014 from the shared data, for tests that read or build
// from real inputs. Header only: ORNAVO_SHARED_DATA is a definition of the test programs.

#include "support/SharedData.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace testsupport {

// The fields of a delegation line, split at '|' with plain string splitting, so that the program's own
// reader is not the judge of its results.
inline std::vector<std::string> DelegationFields(const std::string& line) {
    std::vector<std::string> fields;
    std::stringstream split(line);
    for (std::string field; std::getline(split, field, '|');)
        fields.push_back(field);
    return fields;
}

// A fixture base over TBase (testing::Test, or testing::TestWithParam<...>) whose test skips when any
// of the files is absent.
template <typename TBase>
class TDelegationFiles2014 : public TBase {
protected:
    void SetUp() override {
        const std::string folder = std::string(ORNAVO_SHARED_DATA) + "/rir-2014/";
        for (const char* name : {"afrinic", "apnic", "lacnic", "ripencc"}) {
            const std::string path = folder + "delegated-" + name + "-latest";
            if (!std::filesystem::exists(path))
                ORNAVO_SKIP_WITHOUT_SHARED_DATA("the 2014 delegation files are absent: " << path);
            Inputs.push_back(path);
        }
    }

    // The fields of every record line of the family (not its summary lines), as DelegationFields gives them.
    std::vector<std::vector<std::string>> RecordFields(const std::string& family) const {
        std::vector<std::vector<std::string>> records;
        for (const std::string& input : Inputs) {
            std::ifstream file(input);
            std::string line;
            while (std::getline(file, line)) {
                std::vector<std::string> f = DelegationFields(line);
                if (f.size() < 7 || f[2] != family || f[1] == "*")
                    continue;
                records.push_back(std::move(f));
            }
        }
        return records;
    }

    std::vector<std::string> Inputs;
};

} // namespace testsupport
