// Which seam the program talks to: the desktop's, or the one a test installs.
#include "TShellSeam.h"

#include "TQtShellSeam.h"

namespace {
TShellSeam* CurrentSeam = nullptr;

TShellSeam& DesktopSeam() {
    static TQtShellSeam seam;
    return seam;
}
} // namespace

TShellSeam& Seam() {
    return CurrentSeam ? *CurrentSeam : DesktopSeam();
}

TSeamOverride::TSeamOverride(TShellSeam& seam) : FPrevious(CurrentSeam) {
    CurrentSeam = &seam;
}

TSeamOverride::~TSeamOverride() {
    CurrentSeam = FPrevious;
}
