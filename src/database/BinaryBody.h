#pragma once
// What the readers of a binary body's sections share: the bound on a section's count, and the error of a
// body that ends early or is damaged, which LoadFromFile turns into the not-valid message.

#include "BodyErrors.h"

#include <cstdint>

// The most entries a list may be asked to hold.
inline constexpr int64_t MaxListSize = 134217727;

// A binary body ended before the records its counts announce, or a section is damaged. LoadFromFile
// turns it into the not-valid message, which names the file; a caller of LoadBinary on some other
// stream sees this text.
class ETruncatedBody : public EInvalidBody {
public:
    ETruncatedBody() : EInvalidBody("Stream read error") {}
};
