#pragma once
// What build and update share: the inputs read in order, the database built and written, and the
// summary of what was read, built, left out and written.

#include "builder/DatabaseBuilder.h"
#include "format/DatabaseWriter.h"

#include <functional>
#include <iosfwd>
#include <string>
#include <vector>

struct TBuildInput {
    std::string Path; // the file to read
    std::string Name; // how the summary names it: the path, or the address it was fetched from
};

struct TBuildJob {
    TBuildOptions Options;
    TBodyMethod Method = TBodyMethod::BZip2;
    std::string Output;
    std::vector<TBuildInput> Inputs;
    bool Progress = true; // report a build that takes more than a second on err
    bool FollowLinks = true; // false: write Output itself, refusing a link there
    bool Digest = false;     // give the MD5 digest of the file written
    // Called with the built database before anything is written; may raise to write nothing.
    std::function<void(const TDatabaseImage&)> BeforeWrite;
};

struct TBuildOutcome {
    uint64_t Bytes = 0;
    std::string Md5; // of the file renamed into place, when asked for
};

// Reads the inputs, builds and writes the output, printing a line per input and the summary on out
// and the progress of a long build on err. Raises what reading or writing raises; the output is
// replaced only once the new file reads back whole. Names go to the terminal through TerminalSafe.
TBuildOutcome RunBuildJob(const TBuildJob& job, std::ostream& out, std::ostream& err);
