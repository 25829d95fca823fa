#pragma once
// Names for the cases of a table of parameterised tests: the case's place in the table and its text, so that
// a failure names the input and the name stays the same from run to run.

#include <gtest/gtest.h>

#include <cctype>
#include <string>
#include <string_view>

namespace testsupport {

// "07_arin_US_ipv4_3_0_0_0_256": the index (two digits at least), then the text with every run of
// characters other than letters and digits as one '_', at most 48 characters of it.
inline std::string CaseName(size_t index, std::string_view text) {
    std::string name = (index < 10 ? "0" : "") + std::to_string(index);
    bool gap = true;
    for (char c : text) {
        if (name.size() >= 51)
            break;
        if (std::isalnum(static_cast<unsigned char>(c))) {
            if (gap)
                name += '_';
            name += c;
            gap = false;
        } else {
            gap = true;
        }
    }
    return name;
}

// The name generator of a table whose cases hold their text in the member Text.
template <auto Text>
struct TCaseName {
    template <typename TParam>
    std::string operator()(const testing::TestParamInfo<TParam>& info) const {
        return CaseName(info.index, info.param.*Text);
    }
};

} // namespace testsupport
