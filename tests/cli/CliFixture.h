#pragma once
// Runs ornavo-cli commands in-process over string streams, for the command-line tests.

#include "Commands.h"

#include <sstream>
#include <string>

namespace clifixture {

struct TRun {
    int Status;
    std::string Out;
    std::string Err;
};

inline TRun RunCommand(const TArguments& args, const std::string& input = "") {
    std::istringstream in(input);
    std::ostringstream out, err;
    const int status = RunCli(args, in, out, err);
    return {status, out.str(), err.str()};
}

inline std::string Joined(const TArguments& args) {
    std::string text;
    for (const std::string& arg : args)
        text += arg + ' ';
    return text;
}

} // namespace clifixture
