#pragma once
// Texts one after another in one buffer: no allocation per text.

#include <string>
#include <string_view>
#include <vector>

class TTextList {
public:
    size_t Size() const { return FEnds.size(); }
    std::string_view operator[](size_t i) const {
        const size_t from = i == 0 ? 0 : FEnds[i - 1];
        return std::string_view(FTexts).substr(from, FEnds[i] - from);
    }
    // The buffer to append the next text to; End() then closes it.
    std::string& Buffer() { return FTexts; }
    void End() { FEnds.push_back(FTexts.size()); }
    void Add(std::string_view text) {
        FTexts.append(text);
        End();
    }
    // Drops what was appended to the buffer since the last End().
    void DropOpen() { FTexts.resize(FEnds.empty() ? 0 : FEnds.back()); }

private:
    std::string FTexts;
    std::vector<size_t> FEnds;
};
