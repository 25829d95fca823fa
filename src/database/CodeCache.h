#pragma once
// A code lookup's answers remembered while a load links its segments to their countries and registries.

#include <array>
#include <cstddef>
#include <cstdint>

// Remembers the answers of a code lookup in a small direct-mapped table: a world's segments name a few
// hundred codes, so nearly every segment finds its answer here, and the table costs nothing to set up.
// The low five bits of each byte place it: two-letter codes of capitals never share an entry.
template <typename Find>
class TCodeCache {
public:
    explicit TCodeCache(Find find) : FFind(find) {}
    int operator()(uint16_t code) {
        TEntry& entry = FEntries[((code >> 3) & 0x3E0u) | (code & 0x1Fu)];
        if (entry.Key != code + 1u) {
            entry.Key = code + 1u;
            entry.Index = FFind(code);
        }
        return entry.Index;
    }

private:
    static constexpr size_t Size = 1024;
    struct TEntry {
        uint32_t Key = 0; // code + 1; 0 for an empty entry
        int Index = -1;
    };
    Find FFind;
    std::array<TEntry, Size> FEntries{};
};
