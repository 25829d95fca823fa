#include "ShellTexts.h"

#include <QLocale>
#include <algorithm>

QString PercentText(int perMille) {
    return QLocale().toString(perMille / 10.0, 'f', 1) + QLatin1Char('%');
}

int ProgressFillWidth(int width, int perMille) {
    // The product is taken at 64 bits so that a value outside 0..1000 cannot overflow; within the
    // range the result equals the 32-bit product truncated toward zero.
    const long long filled = static_cast<long long>(width) * perMille / 1000;
    return static_cast<int>(std::clamp<long long>(filled, 0, std::max(width, 0)));
}

int CenteredTextOffset(int width, int textWidth) {
    return (width - textWidth) / 2;
}

QString MemoryUsedText(std::uint64_t bytes) {
    return QStringLiteral(" Memory used: ") + QLocale().toString(static_cast<qulonglong>(bytes));
}

