/*
 * Decodes what() from the local 8-bit encoding and shows it as an error.
 */
#include "ErrorReport.h"

#include "TShellSeam.h"

void ReportError(QWidget* owner, const std::exception& error) {
    Seam().ShowMessage(owner, QString::fromLocal8Bit(error.what()), TShellSeam::TMessageKind::Error);
}
