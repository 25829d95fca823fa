/*
 * Collects output bytes in one fixed block of memory and hands them to a stream in large pieces.
 * Drain empties the block into the stream, Flush also flushes the stream, and both raise
 * EWriteError once the stream has failed. Appending can drain too, so it may raise the same error.
 */
#include "OutputBuffer.h"

#include "database/DecimalText.h"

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

// Built once at start-up: the decimal text of each byte value followed by a dot that Length leaves
// out. For 7 the text is "7." and the length 1.
const std::array<TOutputBuffer::TOctetText, 256> TOutputBuffer::OctetTexts = [] {
    std::array<TOctetText, 256> texts{};
    for (unsigned n = 0; n < 256; ++n) {
        char* p = texts[n].Text;
        if (n >= 100)
            *p++ = static_cast<char>('0' + n / 100);
        if (n >= 10)
            *p++ = static_cast<char>('0' + n / 10 % 10);
        *p++ = static_cast<char>('0' + n % 10);
        texts[n].Length = static_cast<uint8_t>(p - texts[n].Text);
        *p = '.';
    }
    return texts;
}();

void TOutputBuffer::AppendNumber(uint64_t value) {
    // Twenty digits hold the largest 64-bit value, 18446744073709551615.
    char digits[20];
    Append(std::string_view(digits, static_cast<size_t>(WriteDecimal(digits, value) - digits)));
}

void TOutputBuffer::Drain() {
    if (FSize == 0)
        return;
    FOut.write(FData.get(), static_cast<std::streamsize>(FSize));
    // Reset before the check, so that a failed write is not repeated by the Flush in the
    // destructor.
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

// Fills the block to the brim before each drain: 150000 bytes into an empty buffer cause two
// writes of 65536 and leave 18928 waiting.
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
