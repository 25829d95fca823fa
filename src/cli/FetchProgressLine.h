#pragma once
// The progress line of a download on a terminal: the file's name, the bytes so far, the size when the
// server announced it, and the rate; rewritten in place at most ten times a second, and ended with a
// line feed when the file is complete.

#include "update/SourceFetch.h"

#include <chrono>
#include <iosfwd>
#include <string>

class TFetchProgressLine {
public:
    explicit TFetchProgressLine(std::ostream& err) : FErr(err) {}
    ~TFetchProgressLine() { Finish(); }
    TFetchProgressLine(const TFetchProgressLine&) = delete;
    TFetchProgressLine& operator=(const TFetchProgressLine&) = delete;

    void Report(const TFetchProgress& progress);
    // Ends a line left open by a download that failed, before other text is written.
    void Finish();

private:
    using Clock = std::chrono::steady_clock;
    void Show(const TFetchProgress& progress, Clock::time_point now);

    std::ostream& FErr;
    std::string FAddress; // of the download the line shows
    Clock::time_point FStart, FShown;
    size_t FWidth = 0; // of the line shown, to blank out what a shorter line leaves
    bool FOpen = false;
};

// "512 kB", "12.3 MB": sizes for people, in decimal units.
std::string ByteCountText(uint64_t bytes);
