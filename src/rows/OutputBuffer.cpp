#include "OutputBuffer.h"

#include "base/DecimalText.h"

#include <iostream>
#include <unistd.h>

TOutputBuffer::TOutputBuffer(std::ostream& out)
    : TOutputBuffer(out, &out == &std::cout && ::isatty(STDOUT_FILENO) == 1) {}

TOutputBuffer::TOutputBuffer(std::ostream& out, bool lineBuffered)
    // Not zeroed: only the bytes written are ever read, and a one-line answer touches one page of it.
    : FOut(out), FLineBuffered(lineBuffered), FData(std::make_unique_for_overwrite<char[]>(Capacity)) {}

TOutputBuffer::~TOutputBuffer() {
    try {
        Flush();
    } catch (const EWriteError&) {
        // Nowhere left to report it; the command has reported what it could.
    }
}

void TOutputBuffer::AppendNumber(uint64_t value) {
    char digits[20];
    Append(std::string_view(digits, static_cast<size_t>(WriteDecimal(digits, value) - digits)));
}

void TOutputBuffer::Drain() {
    if (FSize == 0)
        return;
    FOut.write(FData.get(), static_cast<std::streamsize>(FSize));
    FSize = 0;
    if (!FOut)
        throw EWriteError("cannot write the output");
}

void TOutputBuffer::Flush() {
    Drain();
    FOut.flush();
    if (!FOut)
        throw EWriteError("cannot write the output");
}

void TOutputBuffer::AppendLong(std::string_view text) {
    while (!text.empty()) {
        if (FSize == Capacity)
            Drain();
        const size_t part = std::min(text.size(), Capacity - FSize);
        std::memcpy(FData.get() + FSize, text.data(), part);
        FSize += part;
        text.remove_prefix(part);
    }
}
