#pragma once
// A lookup index over a loaded database's segments: the same answers as TIPv4Database::FindBlock, in
// fewer and cheaper steps (TStartTable's search), reading the segments themselves only where the search
// ends.

#include "model/IPv4Database.h"
#include "StartTable.h"

#include <cstdint>

class TBlockIndex {
public:
    // Builds the index over database's segments as they are now; the database must stay loaded and
    // unchanged while the index is used. Segments that overlap leave the index unbuilt: the bisection's
    // answer for them depends on its path, and Find then asks the database itself.
    explicit TBlockIndex(const TIPv4Database& database);

    // The index in the database's Blocks of the segment that contains address, or -1: always what
    // FindBlock gives.
    int Find(TIPv4 address) const {
        if (!FBuilt)
            return FDatabase.FindBlock(address);
        return Holding(address, FTable.LastStartAtMost(address));
    }

    // Find for count addresses at once, the answers in found: the memory that each step of the search
    // reads is fetched ahead for all of them, so that the waits of a bulk lookup overlap.
    void FindMany(const TIPv4* addresses, int* found, size_t count) const;
    // The same with the blocks themselves: found[i] points into the database's Blocks, or is null.
    void FindMany(const TIPv4* addresses, const TIPv4Block** found, size_t count) const;

    // Whether Find uses the table (false for overlapping segments).
    bool Built() const { return FBuilt; }

private:
    // base when the segment there holds address, else -1.
    int Holding(TIPv4 address, uint32_t base) const {
        return base != TStartTable::NoCandidate && address - FBlocks[base].StartIP < FBlocks[base].Count
                   ? static_cast<int>(base)
                   : -1;
    }

    const TIPv4Database& FDatabase;
    const TIPv4Block* FBlocks = nullptr;
    bool FBuilt = false;
    TStartTable FTable;
};
