/*
 * Computes MD5 digests of data that arrives in pieces of any size. Update feeds full 64-byte
 * blocks to Transform, which mixes them into FState, and keeps the remainder in FBlock; Finish
 * pads that remainder, writes out the state and resets the object. The helpers at the end run the
 * same sequence over a string or a whole file.
 */
#include "Md5.h"

#include "TFileStream.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

// count must lie between 1 and 31, as the entries of Shifts do; 0 would shift right by 32, which
// is undefined. RotateLeft(0x80000001, 4) gives 0x00000018.
constexpr uint32_t RotateLeft(uint32_t value, int count) { return (value << count) | (value >> (32 - count)); }

// The shift of each of the 64 steps, and the constant added: the integer part of 2^32 × |sin(i + 1)|.
constexpr int Shifts[64] = {7, 12, 17, 22, 7, 12, 17, 22, 7, 12, 17, 22, 7, 12, 17, 22,
                            5, 9,  14, 20, 5, 9,  14, 20, 5, 9,  14, 20, 5, 9,  14, 20,
                            4, 11, 16, 23, 4, 11, 16, 23, 4, 11, 16, 23, 4, 11, 16, 23,
                            6, 10, 15, 21, 6, 10, 15, 21, 6, 10, 15, 21, 6, 10, 15, 21};
constexpr uint32_t Sines[64] = {
    0xd76aa478, 0xe8c7b756, 0x242070db, 0xc1bdceee, 0xf57c0faf, 0x4787c62a, 0xa8304613, 0xfd469501,
    0x698098d8, 0x8b44f7af, 0xffff5bb1, 0x895cd7be, 0x6b901122, 0xfd987193, 0xa679438e, 0x49b40821,
    0xf61e2562, 0xc040b340, 0x265e5a51, 0xe9b6c7aa, 0xd62f105d, 0x02441453, 0xd8a1e681, 0xe7d3fbc8,
    0x21e1cde6, 0xc33707d6, 0xf4d50d87, 0x455a14ed, 0xa9e3e905, 0xfcefa3f8, 0x676f02d9, 0x8d2a4c8a,
    0xfffa3942, 0x8771f681, 0x6d9d6122, 0xfde5380c, 0xa4beea44, 0x4bdecfa9, 0xf6bb4b60, 0xbebfbc70,
    0x289b7ec6, 0xeaa127fa, 0xd4ef3085, 0x04881d05, 0xd9d4d039, 0xe6db99e5, 0x1fa27cf8, 0xc4ac5665,
    0xf4292244, 0x432aff97, 0xab9423a7, 0xfc93a039, 0x655b59c3, 0x8f0ccc92, 0xffeff47d, 0x85845dd1,
    0x6fa87e4f, 0xfe2ce6e0, 0xa3014314, 0x4e0811a1, 0xf7537e82, 0xbd3af235, 0x2ad7d2bb, 0xeb86d391};

} // namespace

TMd5::TMd5() { Reset(); }

// FBlock is not cleared: with FFill at 0 its old bytes are never read.
void TMd5::Reset() {
    FState = {0x67452301, 0xefcdab89, 0x98badcfe, 0x10325476};
    FLength = 0;
    FFill = 0;
}

// Reads exactly 64 bytes at block. The 64 steps form four rounds of 16, each with its own mixing
// function and its own order of the message words.
void TMd5::Transform(const uint8_t* block) {
    uint32_t words[16];
    for (int i = 0; i < 16; ++i) // the message words are little-endian whatever the machine
        words[i] = uint32_t{block[4 * i]} | uint32_t{block[4 * i + 1]} << 8 | uint32_t{block[4 * i + 2]} << 16 |
                   uint32_t{block[4 * i + 3]} << 24;
    uint32_t a = FState[0], b = FState[1], c = FState[2], d = FState[3];
    for (int i = 0; i < 64; ++i) {
        uint32_t f;
        int word;
        switch (i / 16) {
        case 0:
            f = (b & c) | (~b & d);
            word = i;
            break;
        case 1:
            f = (d & b) | (~d & c);
            // Each round uses every word once, because the factors 5, 3 and 7 are odd. Here step
            // 16 takes word 1 and step 17 takes word 6 (86 % 16).
            word = (5 * i + 1) % 16;
            break;
        case 2:
            f = b ^ c ^ d;
            word = (3 * i + 5) % 16;
            break;
        default:
            f = c ^ (b | ~d);
            word = (7 * i) % 16;
            break;
        }
        // The sums must wrap modulo 2^32, which unsigned arithmetic guarantees.
        const uint32_t next = b + RotateLeft(a + f + Sines[i] + words[word], Shifts[i]);
        a = d;
        d = c;
        c = b;
        b = next;
    }
    FState[0] += a;
    FState[1] += b;
    FState[2] += c;
    FState[3] += d;
}

void TMd5::Update(const void* data, size_t count) {
    const auto* bytes = static_cast<const uint8_t*>(data);
    FLength += count;
    // Bytes left from earlier calls come first in the message, so FBlock is topped up and
    // transformed before new blocks are taken straight from the caller's memory.
    if (FFill > 0) {
        const size_t take = std::min(count, FBlock.size() - FFill);
        std::memcpy(FBlock.data() + FFill, bytes, take);
        FFill += take;
        bytes += take;
        count -= take;
        if (FFill < FBlock.size())
            return;
        Transform(FBlock.data());
        FFill = 0;
    }
    for (; count >= 64; bytes += 64, count -= 64)
        Transform(bytes);
    // Fewer than 64 bytes remain here, so FFill is below 64 between calls; Finish relies on that.
    std::memcpy(FBlock.data(), bytes, count);
    FFill = count;
}

TMd5::TDigest TMd5::Finish() {
    // A one bit, zeros up to 56 bytes modulo 64, then the message length in bits, little-endian.
    const uint64_t bits = FLength * 8;
    uint8_t padding[72] = {0x80};
    // Leaves room for the 8 length bytes at the end of a block. With FFill 3 it is 53, and 3 + 53
    // + 8 = 64; with FFill 60 it is 60, filling two blocks. The largest case, FFill 56, needs 64 +
    // 8 = 72 bytes, the size of padding.
    const size_t padCount = (FFill < 56 ? 56 : 120) - FFill;
    for (int i = 0; i < 8; ++i)
        padding[padCount + i] = static_cast<uint8_t>(bits >> (8 * i));
    // Update also adds the padding to FLength, which is why bits was computed before. Afterwards
    // the last block is transformed and FState is final.
    Update(padding, padCount + 8);
    TDigest digest;
    // Each state word is written lowest byte first: digest[5] is bits 8 to 15 of FState[1].
    for (size_t i = 0; i < 16; ++i)
        digest[i] = static_cast<uint8_t>(FState[i / 4] >> (8 * (i % 4)));
    Reset();
    return digest;
}

std::string TMd5::FinishHex() {
    static constexpr char Digits[] = "0123456789abcdef";
    std::string hex;
    for (const uint8_t byte : Finish()) {
        hex += Digits[byte >> 4];
        hex += Digits[byte & 15];
    }
    return hex;
}

std::string Md5Hex(std::string_view data) {
    TMd5 md5;
    md5.Update(data);
    return md5.FinishHex();
}

// Reads in pieces of 64 KiB, so memory use does not grow with the file.
std::string Md5HexOfFile(const std::string& path) {
    TFileStream file(path);
    TMd5 md5;
    std::vector<char> buffer(1 << 16);
    for (int32_t got; (got = file.Read(buffer.data(), static_cast<int32_t>(buffer.size()))) > 0;)
        md5.Update(buffer.data(), static_cast<size_t>(got));
    return md5.FinishHex();
}
