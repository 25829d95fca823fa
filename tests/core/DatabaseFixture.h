#pragma once
// Database files made by the tests themselves: a 16-byte header and a text or binary body, stored plain
// or compressed with zlib or libbz2, written to a temporary file that goes away with the fixture.

#include "model/IPv4Database.h"
#include "address/AddressText.h"
#include "address/IPv6Address.h"
#include "base/Exception.h"
#include "support/LoadOutcome.h"
#include "support/TempFiles.h"

#include <bzlib.h>
#include <zlib.h>

#include <cstdint>
#include <cstring>
#include <cstdio>
#include <fstream>
#include <stdexcept>
#include <string>
#include <unistd.h>
#include <vector>

namespace fixture {

using testsupport::NotValid;

// Loads the contents from a temporary file into the database and gives the loader's message, with the
// file's path written as PATH; "loaded" when the file loads.
inline std::string LoadError(const std::string& contents, TIPv4Database& database) {
    testsupport::TTempFile file(contents);
    try {
        database.LoadFromFile(file.Path());
    } catch (const Exception& e) {
        return testsupport::WithoutPath(e.Message(), file.Path());
    }
    return "loaded";
}

inline std::string LoadError(const std::string& contents) {
    TIPv4Database database;
    return LoadError(contents, database);
}

// A binary body, written field by field, little-endian.
class TBinaryBody {
public:
    TBinaryBody& Count(int32_t n) { return U32(static_cast<uint32_t>(n)); }
    TBinaryBody& Center(uint16_t code, const std::string& name) { return U16(code).Text(name); }
    TBinaryBody& Country(const char code[2], const std::string& name, const std::string& capital = "",
                         const std::string& region = "", const std::string& currency = "", double population = 0) {
        Code(code).Text(name).Text(capital).Text(region).Text(currency);
        uint64_t bits;
        static_assert(sizeof bits == sizeof population);
        std::memcpy(&bits, &population, sizeof bits);
        return U32(static_cast<uint32_t>(bits)).U32(static_cast<uint32_t>(bits >> 32));
    }
    TBinaryBody& Block(uint32_t start, uint32_t count, uint32_t date, const char code[2], uint16_t nic) {
        return U32(start).U32(count).U32(date).Code(code).U16(nic);
    }
    TBinaryBody& Raw(const std::string& bytes) {
        FBytes += bytes;
        return *this;
    }
    const std::string& Bytes() const { return FBytes; }

private:
    TBinaryBody& U16(uint16_t v) {
        FBytes += static_cast<char>(v & 0xFF);
        FBytes += static_cast<char>(v >> 8);
        return *this;
    }
    TBinaryBody& U32(uint32_t v) { return U16(static_cast<uint16_t>(v & 0xFFFF)).U16(static_cast<uint16_t>(v >> 16)); }
    // First letter * 256 + second, little-endian: the second letter is stored first.
    TBinaryBody& Code(const char code[2]) {
        return U16(static_cast<uint16_t>((static_cast<unsigned char>(code[0]) << 8) | static_cast<unsigned char>(code[1])));
    }
    TBinaryBody& Text(const std::string& text) {
        FBytes += static_cast<char>(text.size());
        FBytes += text;
        return *this;
    }

    std::string FBytes;
};

inline std::string Header(const char tag[4], char method, const char date[8] = "20030301", char fourth = '0') {
    return std::string(tag, 4) + '1' + '0' + method + fourth + std::string(date, 8);
}

// The body as the method stores it: '0' plain, '1' a zlib stream, '2' a bzip2 stream.
inline std::string Compress(const std::string& body, char method) {
    if (method == '1') {
        uLongf size = compressBound(body.size());
        std::string out(size, '\0');
        if (compress2(reinterpret_cast<Bytef*>(out.data()), &size, reinterpret_cast<const Bytef*>(body.data()),
                      body.size(), 6) != Z_OK)
            throw std::runtime_error("compress2 failed");
        out.resize(size);
        return out;
    }
    if (method == '2') {
        unsigned int size = static_cast<unsigned int>(body.size() + body.size() / 100 + 600);
        std::string out(size, '\0');
        std::string in = body;
        if (BZ2_bzBuffToBuffCompress(out.data(), &size, in.data(), static_cast<unsigned int>(in.size()), 1, 0, 0) != BZ_OK)
            throw std::runtime_error("BZ2_bzBuffToBuffCompress failed");
        out.resize(size);
        return out;
    }
    return body;
}

inline std::string File(const char tag[4], char method, const std::string& body, const char date[8] = "20030301") {
    return Header(tag, method, date) + Compress(body, method);
}

using testsupport::TTempFile;

using testsupport::TMemoryFile;

// The fourth section written byte by byte, as its layout states.
class TIPv6Section {
public:
    TIPv6Section& Marker() {
        FBytes += std::string("\x89IPv6\r\n\x1a", 8);
        return *this;
    }
    TIPv6Section& Count(int32_t count) {
        for (int i = 0; i < 4; ++i)
            FBytes += static_cast<char>(static_cast<uint32_t>(count) >> (8 * i));
        return *this;
    }
    TIPv6Section& Record(const char* first, int length, uint32_t date, const char code[2], uint16_t nic) {
        unsigned char bytes[16];
        IPv6ToBytes(*StrToIPv6(first), bytes);
        FBytes.append(reinterpret_cast<const char*>(bytes), 16);
        FBytes += static_cast<char>(length);
        for (int i = 0; i < 4; ++i)
            FBytes += static_cast<char>(date >> (8 * i));
        FBytes += code[1];
        FBytes += code[0];
        FBytes += static_cast<char>(nic & 0xFF);
        FBytes += static_cast<char>(nic >> 8);
        return *this;
    }
    const std::string& Bytes() const { return FBytes; }

private:
    std::string FBytes;
};

// Three sections: one registry, one country, three blocks out of order.
inline std::string ThreeSections() {
    return TBinaryBody()
        .Count(1).Center(6, "AFRINIC")
        .Count(1).Country("RS", "Serbia", "Belgrade", "Europe", "Dinar", 7000000)
        .Count(3)
        .Block(StrToIPv4("62.0.0.0"), 4096, 19970401, "GB", 3)
        .Block(StrToIPv4("3.0.0.0"), 256, 19880223, "US", 2)
        .Block(StrToIPv4("41.0.0.0"), 1024, 20071126, "RS", 6)
        .Bytes();
}

// An IPv6 section of four segments over the registries and countries the loader knows.
inline std::string FourthSection() {
    return TIPv6Section()
        .Marker()
        .Count(4)
        .Record("2a00:1000::", 29, 20070206, "RS", 3)
        .Record("2001:200::", 35, 19990813, "JP", 4)
        .Record("2c00::", 12, 0, "ZA", 6)
        .Record("2001:db8::1", 128, 1, "US", 2)
        .Bytes();
}

} // namespace fixture
