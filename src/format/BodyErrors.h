#pragma once
// What one database body may hold, and the errors of a body that breaks its own rules. The body readers
// raise these without knowing the file; LoadFromFile turns them into messages that name the file.

#include "base/Exception.h"

#include <cstdint>
#include <string>

// The most segments one body may hold: some 40 times the world's delegations today. Checked as records
// arrive, so a small compressed file that unpacks into more stops here, long before memory runs out.
inline constexpr int64_t MaxBodySegments = 16777216;
// Registries and countries carry 16-bit codes: a body never needs more entries than there are codes.
inline constexpr int64_t MaxBodyCodes = 65536;

// A body that contradicts itself: it ends inside a record, or holds other than the records it states.
class EInvalidBody : public Exception {
public:
    using Exception::Exception;
};

// A body past its bound. Holds the bound and the kind of entry ("segments", "countries", "registries").
class EBodyTooLarge : public Exception {
public:
    EBodyTooLarge(int64_t limit, const char* entries);
    int64_t Limit() const { return FLimit; }
    const char* Entries() const { return FEntries; }

private:
    int64_t FLimit;
    const char* FEntries;
};

// A text body whose first line states more records than one body may hold. Holds the stated number as
// its digits, which may exceed any integer type.
class EStatedCountTooLarge : public Exception {
public:
    explicit EStatedCountTooLarge(std::string digits);
    const std::string& Digits() const { return FDigits; }

private:
    std::string FDigits;
};

// "The file %s is too large: its body holds more than %lld %s"
std::string TooLargeMessage(const std::string& path, const EBodyTooLarge& error);
// "The file %s states %s records on its first line, more than the 16777216 one body may hold"
std::string StatedCountMessage(const std::string& path, const EStatedCountTooLarge& error);
// "The file %s is too large: its body does not fit in memory"
std::string OutOfMemoryMessage(const std::string& path);
