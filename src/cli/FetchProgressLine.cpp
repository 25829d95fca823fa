/*
 * Turns download progress reports into one terminal line that is rewritten in place. Report
 * decides whether a report starts a new line, is dropped or is shown; Show builds the text and
 * writes it over the last one. Finish does nothing when no line is open, so it can run more than
 * once.
 */
#include "FetchProgressLine.h"

#include "rows/TerminalText.h"

#include "base/Exception.h"

#include <ostream>

std::string ByteCountText(uint64_t bytes) {
    const auto value = static_cast<double>(bytes);
    if (bytes < 1000)
        return Format("%llu B", static_cast<unsigned long long>(bytes));
    if (bytes < 1000 * 1000)
        return Format("%.0f kB", value / 1e3);
    return Format("%.1f MB", value / 1e6);
}

void TFetchProgressLine::Report(const TFetchProgress& progress) {
    const auto now = Clock::now();
    if (progress.Address != FAddress || !FOpen) {
        Finish();
        FAddress = progress.Address;
        FStart = now;
        // Forgets the previous file's display time, so that its 100 ms pause does not hold back
        // this file's first report.
        FShown = Clock::time_point();
    }
    if (!progress.Done && now - FShown < std::chrono::milliseconds(100))
        return;
    FShown = now;
    Show(progress, now);
    if (progress.Done)
        Finish();
}

void TFetchProgressLine::Show(const TFetchProgress& progress, Clock::time_point now) {
    const double seconds = std::chrono::duration<double>(now - FStart).count();
    std::string line = TerminalSafe(AddressFileName(progress.Address)) + "  " + ByteCountText(progress.Bytes);
    if (progress.Total != 0)
        line += " of " + ByteCountText(progress.Total);
    if (seconds > 0.001)
        line += "  " + ByteCountText(static_cast<uint64_t>(static_cast<double>(progress.Bytes) / seconds)) + "/s";
    const size_t width = line.size();
    // Blanks cover the tail of a longer text: after 30 bytes, a text of 27 gets 3 blanks.
    if (width < FWidth)
        line.append(FWidth - width, ' ');
    FWidth = width;
    FErr << '\r' << line << std::flush;
    FOpen = true;
}

void TFetchProgressLine::Finish() {
    if (FOpen)
        FErr << '\n' << std::flush;
    FOpen = false;
    FWidth = 0;
}
