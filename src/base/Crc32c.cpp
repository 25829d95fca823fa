#include "Crc32c.h"

#include <array>
#include <cstring>

#if defined(__x86_64__)
#include <cpuid.h>
#endif

namespace {

constexpr uint32_t Polynomial = 0x82F63B78u;

// Eight tables of 256: table k gives the CRC of a byte followed by k zero bytes, so that eight bytes are
// folded at once.
using TTables = std::array<std::array<uint32_t, 256>, 8>;

constexpr TTables MakeTables() {
    TTables tables{};
    for (uint32_t i = 0; i < 256; ++i) {
        uint32_t crc = i;
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc >> 1) ^ (Polynomial & (0u - (crc & 1u)));
        tables[0][i] = crc;
    }
    for (uint32_t i = 0; i < 256; ++i)
        for (size_t k = 1; k < 8; ++k)
            tables[k][i] = (tables[k - 1][i] >> 8) ^ tables[0][tables[k - 1][i] & 0xFF];
    return tables;
}

constexpr TTables Tables = MakeTables();

// The register is kept inverted between calls: crc is the register, not the digest.
uint32_t TableUpdate(uint32_t crc, const unsigned char* p, size_t size) {
    for (; size >= 8; size -= 8, p += 8) {
        uint32_t low;
        uint32_t high;
        std::memcpy(&low, p, 4);
        std::memcpy(&high, p + 4, 4);
        if constexpr (__BYTE_ORDER__ == __ORDER_BIG_ENDIAN__) {
            low = __builtin_bswap32(low);
            high = __builtin_bswap32(high);
        }
        low ^= crc;
        crc = Tables[7][low & 0xFF] ^ Tables[6][(low >> 8) & 0xFF] ^ Tables[5][(low >> 16) & 0xFF] ^
              Tables[4][low >> 24] ^ Tables[3][high & 0xFF] ^ Tables[2][(high >> 8) & 0xFF] ^
              Tables[1][(high >> 16) & 0xFF] ^ Tables[0][high >> 24];
    }
    for (; size > 0; --size, ++p)
        crc = (crc >> 8) ^ Tables[0][(crc ^ *p) & 0xFF];
    return crc;
}

// The product of two polynomials modulo the CRC's, both in the register's reflected form, where the top
// bit is the constant term.
constexpr uint32_t MultiplyModP(uint32_t a, uint32_t b) {
    uint32_t product = 0;
    for (uint32_t bit = 1u << 31; bit != 0; bit >>= 1) {
        if ((a & bit) != 0)
            product ^= b;
        b = (b >> 1) ^ (Polynomial & (0u - (b & 1u)));
    }
    return product;
}

// x to the power 8 * bytes modulo the polynomial: multiplying a register by it gives the register after
// that many zero bytes more.
constexpr uint32_t ZeroBytesFactor(size_t bytes) {
    uint32_t crc = 1u << 31; // the polynomial 1
    for (size_t i = 0; i < 8 * bytes; ++i)
        crc = (crc >> 1) ^ (Polynomial & (0u - (crc & 1u)));
    return crc;
}

#if defined(__x86_64__)
// The instruction takes three cycles, but a new one can start every cycle: three neighbouring stretches
// are digested side by side, each from a zero register but the first, and their registers are then
// joined, each shifted past the bytes after it. Three times as fast over a large section.
constexpr size_t Stretch = 4096;
constexpr uint32_t OneStretch = ZeroBytesFactor(Stretch);
constexpr uint32_t TwoStretches = ZeroBytesFactor(2 * Stretch);

__attribute__((target("sse4.2"))) uint32_t HardwareUpdate(uint32_t crc, const unsigned char* p, size_t size) {
    for (; size >= 3 * Stretch; size -= 3 * Stretch, p += 3 * Stretch) {
        uint64_t first = crc;
        uint64_t second = 0;
        uint64_t third = 0;
        for (size_t i = 0; i < Stretch; i += 8) {
            uint64_t a, b, c;
            std::memcpy(&a, p + i, 8);
            std::memcpy(&b, p + Stretch + i, 8);
            std::memcpy(&c, p + 2 * Stretch + i, 8);
            first = __builtin_ia32_crc32di(first, a);
            second = __builtin_ia32_crc32di(second, b);
            third = __builtin_ia32_crc32di(third, c);
        }
        crc = MultiplyModP(TwoStretches, static_cast<uint32_t>(first)) ^
              MultiplyModP(OneStretch, static_cast<uint32_t>(second)) ^ static_cast<uint32_t>(third);
    }
    uint64_t wide = crc;
    for (; size >= 8; size -= 8, p += 8) {
        uint64_t word;
        std::memcpy(&word, p, 8);
        wide = __builtin_ia32_crc32di(wide, word);
    }
    crc = static_cast<uint32_t>(wide);
    for (; size > 0; --size, ++p)
        crc = __builtin_ia32_crc32qi(crc, *p);
    return crc;
}

// Asked of the processor itself when first needed: the compiler's own check would link a constructor
// that identifies the processor at every start of every program, also those that never take a digest.
bool HasHardware() {
    static const bool has = [] {
        unsigned eax = 0, ebx = 0, ecx = 0, edx = 0;
        return __get_cpuid(1, &eax, &ebx, &ecx, &edx) != 0 && (ecx & bit_SSE4_2) != 0;
    }();
    return has;
}
#endif

} // namespace

uint32_t Crc32c(const void* data, size_t size, uint32_t crc) {
#if defined(__x86_64__)
    if (HasHardware())
        return ~HardwareUpdate(~crc, static_cast<const unsigned char*>(data), size);
#endif
    return Crc32cByTable(data, size, crc);
}

uint32_t Crc32cByTable(const void* data, size_t size, uint32_t crc) {
    return ~TableUpdate(~crc, static_cast<const unsigned char*>(data), size);
}
