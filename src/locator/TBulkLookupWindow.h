#pragma once
// The bulk lookup: a window that takes a pasted text or a file (a log, say), finds the addresses in each
// line, locates them on a worker thread with progress and cancel, and shows one row per distinct
// address (sortable, filtered as the user types), a chart of the top countries and the counts per
// registry. The table exports as the rows of `ornavo-cli locate --format csv`, and selected rows copy.

#include "lookup/BulkLookup.h"

#include <QString>
#include <QWidget>
#include <atomic>
#include <memory>

class QCheckBox;
class QChartView;
class QComboBox;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QTableView;
class QThread;
class QTimer;
class TBulkTableModel;
class TIPv4Database;

class TBulkLookupWindow : public QWidget {
public:
    // How many countries the chart shows.
    static constexpr int ChartCountries = 10;

    // The database must outlive the window; parent, when given, owns it as a window of its own.
    explicit TBulkLookupWindow(TIPv4Database& database, QWidget* parent = nullptr);
    ~TBulkLookupWindow() override; // cancels a running lookup and waits for it

    QComboBox* PickBox = nullptr;      // the first address of each line, or every address
    QCheckBox* ResolveBox = nullptr;   // resolve lines that are host names
    QPushButton* OpenButton = nullptr;
    QPushButton* PasteButton = nullptr;
    QPushButton* LocateButton = nullptr; // "Cancel" while a lookup runs
    QProgressBar* Progress = nullptr;
    QLineEdit* FilterEdit = nullptr;
    QTableView* Table = nullptr;
    QChartView* Chart = nullptr;
    QLabel* RegistryLabel = nullptr;
    QLabel* SummaryLabel = nullptr;
    QPushButton* CopyButton = nullptr;
    QPushButton* ExportButton = nullptr;
    QPushButton* CloseButton = nullptr;

    // Takes this text as the source and locates it.
    void LocateText(const QString& text);
    // Takes this file as the source (read on the worker) and locates it.
    void LocateFile(const QString& path);
    // Locates the source again, with the choices as they are now.
    void Start();
    // Asks a running lookup to stop; the table keeps what it showed before.
    void Cancel();
    bool Running() const;

    TBulkTableModel& Model() { return *FModel; }
    // The rows shown, in their order, as `ornavo-cli locate --format csv` writes them (line feeds).
    QByteArray CsvText() const;
    // Writes CsvText to the file; raises Exception naming the file when it cannot be written.
    void ExportCsv(const QString& path) const;
    // Puts the selected rows on the clipboard: the shown columns, tab-separated, each line ended by a
    // carriage return and a line feed.
    void CopySelectedRows();
    // Seconds the last finished lookup took, from start to the table shown.
    double LastSeconds() const { return FLastSeconds; }

protected:
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    struct TJob;

    void CreateControls();
    void Finished();
    void ShowProgress();
    void ShowCounts();
    void SetRunning(bool running);
    void ChooseFileToOpen();
    void ChooseFileToExport();

    TIPv4Database& FDatabase;
    TBulkTableModel* FModel = nullptr;
    QString FSourceText;
    QString FSourcePath; // a file to read instead of FSourceText
    std::shared_ptr<TJob> FJob;
    QThread* FThread = nullptr;
    QTimer* FProgressTimer = nullptr;
    QTimer* FFilterTimer = nullptr;
    double FLastSeconds = 0;
};
