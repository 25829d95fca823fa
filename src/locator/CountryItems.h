#pragma once
// The items of a pick-only country box: texts in alphabetical order, each carrying a country's code.

#include "model/IPv4Types.h"

#include <QString>
#include <vector>

class QComboBox;

class TCountryItems {
public:
    void Add(const QString& text, TCountryCode code) { FItems.push_back({text, code}); }
    // Replaces the box's items with these, sorted by text in the user's collation; items with equal
    // texts keep the order in which they were added. The code is each item's data.
    void FillBox(QComboBox& box);

private:
    struct TItem {
        QString Text;
        TCountryCode Code;
    };
    std::vector<TItem> FItems;
};
