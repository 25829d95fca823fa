#include "OutputBuffer.h"

#include <iostream>
#include <unistd.h>

TOutputBuffer::TOutputBuffer(std::ostream& out)
    : TOutputBuffer(out, &out == &std::cout && ::isatty(STDOUT_FILENO) == 1) {}

TOutputBuffer::TOutputBuffer(std::ostream& out, bool lineBuffered)
    : FOut(out), FLineBuffered(lineBuffered), FData(std::make_unique<char[]>(Capacity)) {}

TOutputBuffer::~TOutputBuffer() {
    try {
        Flush();
    } catch (const EWriteError&) {
        // Nowhere left to report it; the command has reported what it could.
    }
}

void TOutputBuffer::AppendAddress(TIPv4 address) {
    if (Capacity - FSize < 15)
        Drain();
    char* p = FData.get() + FSize;
    for (int shift = 24; shift >= 0; shift -= 8) {
        const unsigned octet = (address >> shift) & 0xFF;
        if (octet >= 100) {
            *p++ = static_cast<char>('0' + octet / 100);
            *p++ = static_cast<char>('0' + octet / 10 % 10);
        } else if (octet >= 10) {
            *p++ = static_cast<char>('0' + octet / 10);
        }
        *p++ = static_cast<char>('0' + octet % 10);
        if (shift != 0)
            *p++ = '.';
    }
    FSize = static_cast<size_t>(p - FData.get());
}

void TOutputBuffer::AppendNumber(uint64_t value) {
    char digits[20];
    size_t length = 0;
    do {
        digits[sizeof digits - ++length] = static_cast<char>('0' + value % 10);
        value /= 10;
    } while (value != 0);
    Append(std::string_view(digits + sizeof digits - length, length));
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
