#pragma once
// The table of a bulk lookup: one row per distinct address, sortable by any column and filtered as the
// user types, without a widget item per row, so that a million rows stay quick. The rows are the
// lookup's own; the model keeps only the order in which they are shown.

#include "lookup/BulkLookup.h"

#include <QAbstractTableModel>
#include <memory>
#include <vector>

class TBulkTableModel : public QAbstractTableModel {
public:
    enum TColumn { AddressColumn, CodeColumn, CountryColumn, RegistryColumn, SegmentColumn, CountColumn, ColumnCount };

    using QAbstractTableModel::QAbstractTableModel;

    // Shows the rows of result (none for null) in their order of first occurrence, filtered as before.
    void SetResult(std::shared_ptr<const TBulkResult> result);
    const std::shared_ptr<const TBulkResult>& Result() const { return FResult; }

    // Keeps the rows whose address, country code, country or registry holds text, in any case; an
    // empty text keeps every row.
    void SetFilter(const QString& text);
    const QString& Filter() const { return FFilter; }

    // The lookup's row shown at this row of the table.
    const TBulkRow& RowAt(int row) const;
    // The text of a cell, as shown.
    QString CellText(int row, int column) const;

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    void sort(int column, Qt::SortOrder order) override;

private:
    void Rebuild(); // FShown from FOrder and the filter
    bool Matches(const TBulkRow& row, const std::string& filter) const;

    std::shared_ptr<const TBulkResult> FResult;
    std::vector<uint32_t> FOrder; // every row, in the sorted order
    std::vector<uint32_t> FShown; // the rows that pass the filter, in that order
    QString FFilter;
};
