/*
 * Fills a combo box from the collected items; the sort reorders FItems itself, so a later call
 * starts from sorted items.
 */
#include "CountryItems.h"

#include <QComboBox>
#include <algorithm>

void TCountryItems::FillBox(QComboBox& box) {
    std::stable_sort(FItems.begin(), FItems.end(),
                     [](const TItem& a, const TItem& b) { return QString::localeAwareCompare(a.Text, b.Text) < 0; });
    box.clear();
    for (const TItem& item : FItems)
        box.addItem(item.Text, static_cast<int>(item.Code));
}
