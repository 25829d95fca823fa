#pragma once
// Runs ornavo-cli commands in-process over string streams, for the command-line tests.

#include "Commands.h"

#include <sstream>
#include <streambuf>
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

inline bool Contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// An output on a full disk: every write fails.
class TFullDisk : public std::streambuf {
protected:
    std::streamsize xsputn(const char*, std::streamsize) override { return 0; }
    int_type overflow(int_type) override { return traits_type::eof(); }
};

} // namespace clifixture
