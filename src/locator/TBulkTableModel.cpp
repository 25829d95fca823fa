/*
 * Presents a bulk lookup's result as a flat Qt table without copying its rows. Two index vectors
 * do the work: FOrder holds every row of the result in sorted order, and FShown holds those that
 * pass the filter, in that same order. A new result, a new filter and a sort each end in Rebuild,
 * which derives FShown afresh, and cells are read from the result through FShown when a view asks.
 * Changes to the vectors are bracketed by the model's reset or layout signals, so that views don't
 * keep stale indexes.
 */
#include "TBulkTableModel.h"

#include "address/AddressText.h"
#include "base/Latin1.h"
#include "rows/RowFieldText.h"

#include <QLocale>
#include <algorithm>
#include <cstring>
#include <numeric>
#include <unordered_map>

namespace {

// Indexed by TColumn, so the titles must stay in the order of that enum.
const char* const ColumnTitles[] = {"Address", "Code", "Country", "Registry", "Segment", "Count"};

std::string FieldText(const TLocateRow& row, TRowField field) {
    TRowTextOut out;
    WriteRowField<TTsvText>(out, row, field);
    return std::move(out.Text());
}

// The address column: the address, and for a host name the name before it.
std::string AddressText(const TLocateRow& row) {
    std::string address = FieldText(row, TRowField::Address);
    if (row.AsWritten || !row.HasAddress)
        return row.HasAddress ? address : std::string(row.Input);
    // An input with neither a dot nor a colon, such as a bare number, fails this test and is shown
    // with its address in brackets.
    if (row.Input.find_first_of(".:") != std::string_view::npos && ClassifyInput(row.Input).Kind == TInputKind::Address)
        return address; // another writing of the same address
    return std::string(row.Input) + " (" + address + ")";
}

std::string SegmentText(const TLocateRow& row) {
    if (!row.Located())
        return {};
    return FieldText(row, TRowField::First) + " - " + FieldText(row, TRowField::Last);
}

// Changes A to Z only and leaves other bytes alone, so accented letters match only in the same
// case.
std::string Lower(std::string text) {
    for (char& c : text)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return text;
}

// The needle must already be in lower case, since only the text is lowered here; Rebuild does this
// once for all rows.
bool Contains(const std::string& text, const std::string& lowerNeedle) {
    return Lower(text).find(lowerNeedle) != std::string::npos;
}

// Orders addresses: IPv4 before IPv6, then by value; rows without an address last.
int CompareAddresses(const TLocateRow& a, const TLocateRow& b) {
    if (a.HasAddress != b.HasAddress)
        return a.HasAddress ? -1 : 1;
    if (a.IsIPv6 != b.IsIPv6)
        return a.IsIPv6 ? 1 : -1;
    if (!a.IsIPv6)
        return a.Address < b.Address ? -1 : a.Address > b.Address ? 1 : 0;
    return a.Address6 < b.Address6 ? -1 : a.Address6 > b.Address6 ? 1 : 0;
}

// Located rows come first, those with a Block ahead of those with only a Segment, and each group
// goes by its start. Block must be tested before Segment is read.
int CompareSegments(const TLocateRow& a, const TLocateRow& b) {
    if (a.Located() != b.Located())
        return a.Located() ? -1 : 1;
    if (!a.Located())
        return 0;
    if ((a.Block != nullptr) != (b.Block != nullptr))
        return a.Block != nullptr ? -1 : 1;
    if (a.Block != nullptr)
        return a.Block->StartIP < b.Block->StartIP ? -1 : a.Block->StartIP > b.Block->StartIP ? 1 : 0;
    return a.Segment->First < b.Segment->First ? -1 : a.Segment->First > b.Segment->First ? 1 : 0;
}

int CompareNames(const char* a, const char* b) {
    const int order = std::strcmp(a, b);
    return order < 0 ? -1 : order > 0 ? 1 : 0;
}

} // namespace

// Starts again from the order 0, 1, 2 and so on, which drops an earlier sort but keeps the filter.
// A null result leaves both vectors empty.
void TBulkTableModel::SetResult(std::shared_ptr<const TBulkResult> result) {
    beginResetModel();
    FResult = std::move(result);
    FOrder.resize(FResult ? FResult->Rows.size() : 0);
    std::iota(FOrder.begin(), FOrder.end(), 0u);
    Rebuild();
    endResetModel();
}

void TBulkTableModel::SetFilter(const QString& text) {
    // Returning early on the same text spares a reset, which would lose the view's selection.
    if (text == FFilter)
        return;
    beginResetModel();
    FFilter = text;
    Rebuild();
    endResetModel();
}

bool TBulkTableModel::Matches(const TBulkRow& row, const std::string& filter) const {
    return Contains(AddressText(row.Row), filter) ||
           (row.Row.Located() && (Contains(CodeText(SegmentOf(row.Row).Code), filter) ||
                                  Contains(SegmentOf(row.Row).Country->Name, filter) ||
                                  Contains(SegmentOf(row.Row).Center->Name, filter)));
}

void TBulkTableModel::Rebuild() {
    // Blanks around the text don't count: " De " filters by "de", and blanks alone show every row.
    const std::string filter = Lower(FFilter.trimmed().toLatin1().toStdString());
    if (filter.empty() || !FResult) {
        FShown = FOrder;
        return;
    }
    // A country's and a registry's texts are tested once, whatever the number of rows.
    std::unordered_map<const void*, bool> segmentMatch;
    FShown.clear();
    for (const uint32_t index : FOrder) {
        const TBulkRow& row = FResult->Rows[index];
        bool match = false;
        if (row.Row.Located()) {
            const TRowSegment found = SegmentOf(row.Row);
            // The verdict on code and country name is kept under the country object's address, so
            // the first row of a country settles it for later rows with the same object.
            const void* key = found.Country;
            auto known = segmentMatch.find(key);
            if (known == segmentMatch.end())
                known = segmentMatch.emplace(key, Contains(CodeText(found.Code), filter) || Contains(found.Country->Name, filter)).first;
            match = known->second || Contains(found.Center->Name, filter);
        }
        // Tried last because it builds a string for the row; for a row that isn't located it is
        // the only test.
        if (!match)
            match = Contains(AddressText(row.Row), filter);
        if (match)
            FShown.push_back(index);
    }
}

const TBulkRow& TBulkTableModel::RowAt(int row) const {
    // A row out of range, negative ones included, makes at() throw. The reference points into the
    // result and lasts only as long as that does.
    return FResult->Rows[FShown.at(static_cast<size_t>(row))];
}

QString TBulkTableModel::CellText(int row, int column) const {
    const TBulkRow& entry = RowAt(row);
    const TLocateRow& located = entry.Row;
    switch (column) {
    case AddressColumn:
        return QString::fromLatin1(AddressText(located));
    case CodeColumn:
        return located.Located() ? QString::fromLatin1(CodeText(SegmentOf(located).Code)) : QString();
    case CountryColumn:
        return located.Located() ? QString::fromLatin1(SegmentOf(located).Country->Name) : QString();
    case RegistryColumn:
        return located.Located() ? QString::fromLatin1(SegmentOf(located).Center->Name) : QString();
    case SegmentColumn:
        return QString::fromLatin1(SegmentText(located));
    case CountColumn:
        return QLocale().toString(static_cast<qulonglong>(entry.Count));
    default:
        return {};
    }
}

int TBulkTableModel::rowCount(const QModelIndex& parent) const {
    // Cells have no children, so a valid parent has no rows.
    return parent.isValid() ? 0 : static_cast<int>(FShown.size());
}

int TBulkTableModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : ColumnCount;
}

QVariant TBulkTableModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid())
        return {};
    if (role == Qt::DisplayRole || role == Qt::ToolTipRole)
        return CellText(index.row(), index.column());
    if (role == Qt::TextAlignmentRole && index.column() == CountColumn)
        return QVariant(Qt::AlignRight | Qt::AlignVCenter);
    return {};
}

QVariant TBulkTableModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (role != Qt::DisplayRole || orientation != Qt::Horizontal || section < 0 || section >= ColumnCount)
        return QAbstractTableModel::headerData(section, orientation, role);
    return QString::fromLatin1(ColumnTitles[section]);
}

// Sorts FOrder rather than FShown, so that rows hidden now are in their place when the filter is
// lifted.
void TBulkTableModel::sort(int column, Qt::SortOrder order) {
    if (!FResult || column < 0 || column >= ColumnCount)
        return;
    const auto& rows = FResult->Rows;
    // Gives a negative, zero or positive value, so one comparison serves both directions;
    // descending order therefore puts rows that aren't located first.
    const auto compare = [column, &rows](uint32_t left, uint32_t right) {
        const TLocateRow& a = rows[left].Row;
        const TLocateRow& b = rows[right].Row;
        switch (column) {
        case AddressColumn:
            return CompareAddresses(a, b);
        case CountColumn:
            return rows[left].Count < rows[right].Count ? -1 : rows[left].Count > rows[right].Count ? 1 : 0;
        case SegmentColumn:
            return CompareSegments(a, b);
        default:
            break;
        }
        // Settled before SegmentOf is called, which is done only for located rows.
        if (a.Located() != b.Located())
            return a.Located() ? -1 : 1;
        if (!a.Located())
            return 0;
        const TRowSegment x = SegmentOf(a);
        const TRowSegment y = SegmentOf(b);
        if (column == CodeColumn)
            return x.Code < y.Code ? -1 : x.Code > y.Code ? 1 : 0;
        if (column == CountryColumn)
            return CompareNames(x.Country->Name.c_str(), y.Country->Name.c_str());
        return CompareNames(x.Center->Name.c_str(), y.Center->Name.c_str());
    };
    emit layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
    // Read after the signal above, because views may save their selection as persistent indexes in
    // answer to it.
    const QModelIndexList before = persistentIndexList();
    // Rebuild overwrites FShown, and the old positions are needed to tell which entry each index
    // stood for.
    std::vector<uint32_t> oldShown = FShown;
    // Stable, so that rows of equal keys keep their order of first occurrence (or the last sort's).
    if (order == Qt::AscendingOrder)
        std::stable_sort(FOrder.begin(), FOrder.end(), [&](uint32_t l, uint32_t r) { return compare(l, r) < 0; });
    else
        std::stable_sort(FOrder.begin(), FOrder.end(), [&](uint32_t l, uint32_t r) { return compare(l, r) > 0; });
    Rebuild();
    // Persistent indexes (the selection) follow their rows.
    if (!before.isEmpty()) {
        std::unordered_map<uint32_t, int> newRow;
        newRow.reserve(FShown.size());
        for (size_t i = 0; i < FShown.size(); ++i)
            newRow.emplace(FShown[i], static_cast<int>(i));
        QModelIndexList after;
        for (const QModelIndex& index : before) {
            // If old row 2 showed entry 7 and entry 7 is now at row 0, the index moves to row 0 in
            // the same column. The lookup finds each entry because the filter hasn't changed, so
            // the same rows are shown.
            const uint32_t entry = oldShown.at(static_cast<size_t>(index.row()));
            after << createIndex(newRow.at(entry), index.column());
        }
        changePersistentIndexList(before, after);
    }
    emit layoutChanged({}, QAbstractItemModel::VerticalSortHint);
}
