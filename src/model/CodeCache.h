#pragma once
// A code lookup's answers remembered while a load links its segments to their countries and registries.

#include <array>
#include <cstddef>
#include <cstdint>
#include <type_traits>

// Remembers the answers of a code lookup in a small direct-mapped table: a world's segments name a few
// hundred codes, so nearly every segment finds its answer here, and the table costs nothing to set up.
// The low five bits of each byte place it: two-letter codes of capitals never share an entry. The answer
// is whatever the lookup gives: an index, or the entry itself.
template <typename Find>
class TCodeCache {
public:
    using TAnswer = std::invoke_result_t<Find, uint16_t>;

    explicit TCodeCache(Find find) : FFind(find) {}
    TAnswer operator()(uint16_t code) {
        TEntry& entry = FEntries[((code >> 3) & 0x3E0u) | (code & 0x1Fu)];
        if (entry.Key != code + 1u) {
            entry.Key = code + 1u;
            entry.Answer = FFind(code);
        }
        return entry.Answer;
    }

private:
    static constexpr size_t Size = 1024;
    struct TEntry {
        uint32_t Key = 0; // code + 1; 0 for an empty entry
        TAnswer Answer{};
    };
    Find FFind;
    std::array<TEntry, Size> FEntries{};
};
