/*
 * Locates the addresses in a text or a file on a worker thread and shows them in a table, a chart
 * and lines of counts. LocateText and LocateFile set the source and call Start, which fills a
 * shared TJob and starts the thread; a timer polls the job's progress meanwhile, and Finished,
 * back in the window's thread, hands the result to the model. ShowCounts then draws the chart and
 * the counts from the model. FThread marks the running state: it is set from Start until Finished
 * and blocks a second lookup.
 */
#include "TBulkLookupWindow.h"

#include "ErrorReport.h"
#include "TBulkTableModel.h"
#include "TShellSeam.h"
#include "address/AddressResolver.h"
#include "base/Latin1.h"
#include "rows/RowFieldText.h"
#include "base/Exception.h"

#include <QBarCategoryAxis>
#include <QBarSet>
#include <QChart>
#include <QChartView>
#include <QCheckBox>
#include <QComboBox>
#include <QDragEnterEvent>
#include <QElapsedTimer>
#include <QFile>
#include <QGraphicsLayout>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QHorizontalBarSeries>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QMimeData>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QSplitter>
#include <QTableView>
#include <QThread>
#include <QTimer>
#include <QValueAxis>
#include <QVBoxLayout>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <memory>
#include <set>
#include <sstream>

// What the worker thread and the window share: the worker writes Result and Error, then ends.
struct TBulkLookupWindow::TJob {
    QString Source; // a shared copy of the window's text, converted on the worker
    std::string Text;
    QString Path;
    TBulkOptions Options;
    // Atomic because both threads use these two while the worker runs. Result and Error need no
    // lock: the window reads them only in Finished, after the thread function has returned.
    std::atomic<bool> Cancel{false};
    std::atomic<int> Progress{0};
    std::shared_ptr<TBulkResult> Result;
    std::string Error;
    // Started in Start and read in Finished, so the time shown includes reading the file or
    // converting the text.
    QElapsedTimer Clock;
};

namespace {

// Returns the bytes unchanged, line ends included, because the stream is binary. An empty file
// gives an empty string. encodeName turns the path into the form the file system uses.
std::string ReadWholeFile(const QString& path) {
    std::ifstream in(QFile::encodeName(path).toStdString(), std::ios::binary);
    if (!in)
        throw Exception("Cannot read " + path.toStdString() + ": " + std::strerror(errno));
    std::ostringstream text;
    text << in.rdbuf();
    if (in.bad())
        throw Exception("Cannot read " + path.toStdString() + ": " + std::strerror(errno));
    return std::move(text).str();
}

// Groups the digits as the user's locale does, such as 12,345 in an English one.
QString Number(uint64_t value) {
    return QLocale().toString(static_cast<qulonglong>(value));
}

// Lightness runs from 0 to 255, so the lower half counts as dark; ShowCounts picks the chart's
// theme by it.
bool IsDark(const QPalette& palette) {
    return palette.color(QPalette::Window).lightness() < 128;
}

} // namespace

TBulkLookupWindow::TBulkLookupWindow(TIPv4Database& database, QWidget* parent)
    : QWidget(parent, Qt::Window), FDatabase(database) {
    setWindowTitle(QStringLiteral("Locate many"));
    setAcceptDrops(true);
    CreateControls();
    // Room for the table and the chart, but never more than the screen (at double scale, say).
    QSize size = QSize(900, 560).expandedTo(sizeHint());
    // A screen with 800 x 600 available pixels limits the window to 720 x 540.
    if (const QScreen* shown = screen())
        size = size.boundedTo(shown->availableGeometry().size() * 9 / 10);
    resize(size);
}

// The worker holds a reference to the database, so the window asks it to stop and waits until it
// has ended. The wait lasts as long as the worker takes to notice the flag.
TBulkLookupWindow::~TBulkLookupWindow() {
    if (FThread) {
        FJob->Cancel = true;
        FThread->wait();
    }
}

void TBulkLookupWindow::CreateControls() {
    auto* top = new QHBoxLayout;
    auto* pickLabel = new QLabel(QStringLiteral("&Addresses:"), this);
    PickBox = new QComboBox(this);
    PickBox->addItem(QStringLiteral("First of each line"));
    PickBox->addItem(QStringLiteral("All in each line"));
    pickLabel->setBuddy(PickBox);
    ResolveBox = new QCheckBox(QStringLiteral("&Resolve host names"), this);
    ResolveBox->setToolTip(QStringLiteral("Looks up lines that are host names in the DNS; off, no name is sent anywhere"));
    OpenButton = new QPushButton(QStringLiteral("&Open file..."), this);
    PasteButton = new QPushButton(QStringLiteral("&Paste"), this);
    LocateButton = new QPushButton(QStringLiteral("&Locate"), this);
    LocateButton->setDefault(true);
    top->addWidget(pickLabel);
    top->addWidget(PickBox);
    top->addWidget(ResolveBox);
    top->addStretch(1);
    top->addWidget(OpenButton);
    top->addWidget(PasteButton);
    top->addWidget(LocateButton);

    Progress = new QProgressBar(this);
    // The worker's progress values go to the bar as they are, so they count in thousandths: 950
    // shows as 95%.
    Progress->setRange(0, 1000);
    Progress->setFormat(QStringLiteral("%p%"));
    Progress->setAccessibleName(QStringLiteral("Progress"));

    auto* filterRow = new QHBoxLayout;
    auto* filterLabel = new QLabel(QStringLiteral("&Filter:"), this);
    FilterEdit = new QLineEdit(this);
    FilterEdit->setPlaceholderText(QStringLiteral("address, country code, country or registry"));
    FilterEdit->setClearButtonEnabled(true);
    filterLabel->setBuddy(FilterEdit);
    filterRow->addWidget(filterLabel);
    filterRow->addWidget(FilterEdit, 1);

    FModel = new TBulkTableModel(this);
    Table = new QTableView(this);
    Table->setModel(FModel);
    Table->setSortingEnabled(true);
    // No column is marked as sorted until the user clicks a header; Finished sorts nothing while
    // the section is -1.
    Table->horizontalHeader()->setSortIndicator(-1, Qt::AscendingOrder);
    Table->setSelectionBehavior(QAbstractItemView::SelectRows);
    Table->setSelectionMode(QAbstractItemView::ExtendedSelection);
    Table->verticalHeader()->setVisible(false);
    // Rows of one height, and columns sized by the header and a sample: nothing measures a million rows.
    Table->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    Table->verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 6);
    Table->horizontalHeader()->setStretchLastSection(false);
    Table->setWordWrap(false);
    Table->setAccessibleName(QStringLiteral("Located addresses"));
    const int digit = fontMetrics().horizontalAdvance(QLatin1Char('8'));
    // One width per column of the model, in digits of the current font: a digit 7 pixels wide
    // makes the first column 154. A column added to the model needs a width here, since the loop
    // runs to ColumnCount.
    const int widths[] = {digit * 22, digit * 6, digit * 18, digit * 8, digit * 30, digit * 9};
    for (int column = 0; column < TBulkTableModel::ColumnCount; ++column)
        Table->setColumnWidth(column, widths[column]);

    auto* chart = new QChart;
    chart->setTitle(QStringLiteral("Top countries"));
    chart->legend()->hide();
    chart->setAnimationOptions(QChart::NoAnimation);
    // The plot gets the room: ten country codes must fit one above the other in a short chart.
    chart->setMargins(QMargins(2, 2, 2, 2));
    chart->layout()->setContentsMargins(0, 0, 0, 0);
    chart->setBackgroundRoundness(0);
    // The view takes ownership of the chart, which has no parent until then.
    Chart = new QChartView(chart, this);
    Chart->setRenderHint(QPainter::Antialiasing);
    Chart->setMinimumWidth(fontMetrics().horizontalAdvance(QLatin1Char('M')) * 22);
    Chart->setAccessibleName(QStringLiteral("Top countries chart"));
    RegistryLabel = new QLabel(this);
    RegistryLabel->setWordWrap(true);
    RegistryLabel->setTextInteractionFlags(Qt::TextSelectableByMouse);
    RegistryLabel->setAccessibleName(QStringLiteral("Counts per registry"));

    auto* side = new QWidget(this);
    auto* sideLayout = new QVBoxLayout(side);
    sideLayout->setContentsMargins(0, 0, 0, 0);
    sideLayout->addWidget(Chart, 1);
    sideLayout->addWidget(RegistryLabel);

    auto* splitter = new QSplitter(Qt::Horizontal, this);
    splitter->addWidget(Table);
    splitter->addWidget(side);
    splitter->setStretchFactor(0, 3);
    splitter->setStretchFactor(1, 2);
    splitter->setChildrenCollapsible(false);

    SummaryLabel = new QLabel(QStringLiteral("Paste lines, drop a file or open one; the addresses in each line are located."), this);
    SummaryLabel->setWordWrap(true);
    SummaryLabel->setAccessibleName(QStringLiteral("Summary"));

    auto* bottom = new QHBoxLayout;
    CopyButton = new QPushButton(QStringLiteral("&Copy rows"), this);
    ExportButton = new QPushButton(QStringLiteral("&Export CSV..."), this);
    CloseButton = new QPushButton(QStringLiteral("Close"), this);
    bottom->addWidget(CopyButton);
    bottom->addWidget(ExportButton);
    bottom->addStretch(1);
    bottom->addWidget(CloseButton);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(Progress);
    layout->addLayout(filterRow);
    layout->addWidget(splitter, 1);
    layout->addWidget(SummaryLabel);
    layout->addLayout(bottom);

    FProgressTimer = new QTimer(this);
    // The window polls the job's progress 20 times a second, so the worker never has to touch a
    // widget.
    FProgressTimer->setInterval(50);
    connect(FProgressTimer, &QTimer::timeout, this, [this] { ShowProgress(); });
    // The filter waits for a pause in the typing, so that a long table is filtered once per word.
    FFilterTimer = new QTimer(this);
    FFilterTimer->setSingleShot(true);
    FFilterTimer->setInterval(150);
    // Starting a timer that is already running restarts it, so a timeout comes only 150 ms after
    // the last change.
    connect(FilterEdit, &QLineEdit::textChanged, this, [this] { FFilterTimer->start(); });
    connect(FFilterTimer, &QTimer::timeout, this, [this] {
        FModel->SetFilter(FilterEdit->text());
        ShowCounts();
    });

    connect(LocateButton, &QPushButton::clicked, this, [this] {
        // One button serves both: Running is asked at the click, not when the button is connected.
        RunReported(this, [this] { Running() ? Cancel() : Start(); });
    });
    connect(OpenButton, &QPushButton::clicked, this, [this] { RunReported(this, [this] { ChooseFileToOpen(); }); });
    connect(PasteButton, &QPushButton::clicked, this, [this] {
        RunReported(this, [this] { LocateText(Seam().ClipboardText()); });
    });
    connect(CopyButton, &QPushButton::clicked, this, [this] { RunReported(this, [this] { CopySelectedRows(); }); });
    connect(ExportButton, &QPushButton::clicked, this, [this] { RunReported(this, [this] { ChooseFileToExport(); }); });
    connect(CloseButton, &QPushButton::clicked, this, [this] { close(); });
    // Must come last, because ShowCounts uses the model, the chart and the labels created above.
    // Without a result it gives the empty chart its colours and leaves the hint in SummaryLabel.
    ShowCounts();
}

// Sets the text and clears the path, as LocateFile does the reverse, so one source holds at a
// time. The source is kept, so Locate can run it again with other options.
void TBulkLookupWindow::LocateText(const QString& text) {
    FSourceText = text;
    FSourcePath.clear();
    Start();
}

void TBulkLookupWindow::LocateFile(const QString& path) {
    FSourceText.clear();
    FSourcePath = path;
    Start();
}

bool TBulkLookupWindow::Running() const {
    return FThread != nullptr;
}

// Starts a lookup of the current source with the options as they stand now; while one runs it
// returns without a second. The controls are read here, in the window's thread, and the worker
// sees only the job.
void TBulkLookupWindow::Start() {
    if (Running())
        return;
    auto job = std::make_shared<TJob>();
    job->Path = FSourcePath;
    if (FSourcePath.isEmpty())
        job->Source = FSourceText;
    // The index follows the order in which CreateControls adds the items: 0 is the first address
    // of each line, 1 all of them.
    job->Options.Pick = PickBox->currentIndex() == 1 ? TAddressPick::All : TAddressPick::FirstPerLine;
    // Lookup stays unset when the box is off, so Run is given no function for resolving names.
    if (ResolveBox->isChecked())
        job->Options.Lookup = [](const std::string& name, TAddressFamily family) { return ResolveHost(name, family); };
    job->Clock.start();
    FJob = job;
    // The worker captures this reference and the job, not the window. Its share of the job keeps
    // the job alive until the thread function is gone.
    TIPv4Database& database = FDatabase;
    FThread = QThread::create([job, &database] {
        // An exception that left the thread function would end the program, so its text travels in
        // Error for Finished to report.
        try {
            if (!job->Path.isEmpty())
                job->Text = ReadWholeFile(job->Path);
            else
                job->Text = job->Source.toStdString();
            TBulkResult result = TBulkLookup(database).Run(job->Text, job->Options, job->Cancel,
                                                           [&job](int value) { job->Progress = value; });
            job->Result = std::make_shared<TBulkResult>(std::move(result));
        } catch (const std::exception& error) {
            job->Error = error.what();
        }
        // The rows refer to their own copies of the texts; the source is not needed any more.
        std::string().swap(job->Text);
    });
    // Connected before the start, so that a very short lookup cannot finish unnoticed. With the
    // window as context, Finished runs in the window's thread, where widgets may be changed.
    connect(FThread, &QThread::finished, this, [this] { Finished(); });
    SetRunning(true);
    FThread->start();
}

// Only raises the flag. The lookup counts as running until the thread has ended and Finished has
// reset the controls.
void TBulkLookupWindow::Cancel() {
    if (FJob)
        FJob->Cancel = true;
}

void TBulkLookupWindow::SetRunning(bool running) {
    LocateButton->setText(running ? QStringLiteral("Cancel") : QStringLiteral("&Locate"));
    // The casts give the list one element type. The copy button and the filter are not in it, so
    // an earlier result can still be copied and filtered during a lookup.
    for (QWidget* control : {static_cast<QWidget*>(PickBox), static_cast<QWidget*>(ResolveBox),
                             static_cast<QWidget*>(OpenButton), static_cast<QWidget*>(PasteButton),
                             static_cast<QWidget*>(ExportButton)})
        control->setEnabled(!running);
    if (running) {
        Progress->setValue(0);
        SummaryLabel->setText(QStringLiteral("Locating..."));
        FProgressTimer->start();
    } else {
        FProgressTimer->stop();
    }
}

void TBulkLookupWindow::ShowProgress() {
    if (FJob)
        Progress->setValue(FJob->Progress.load());
}

// Ends the running state first, whatever the outcome, then tells failure, cancellation and success
// apart. Only success reaches SetResult, so after the other two the model keeps the earlier
// result.
void TBulkLookupWindow::Finished() {
    std::shared_ptr<TJob> job = FJob;
    // Deletion is left to the event loop, since this runs in answer to the thread's own signal.
    // Clearing the pointer is what makes Running false.
    FThread->deleteLater();
    FThread = nullptr;
    SetRunning(false);
    if (!job->Error.empty()) {
        Progress->setValue(0);
        ShowCounts();
        ReportError(this, Exception(job->Error));
        return;
    }
    if (job->Result->Cancelled) {
        Progress->setValue(0);
        ShowCounts();
        SummaryLabel->setText(SummaryLabel->text() + QStringLiteral(" (the last lookup was cancelled)"));
        return;
    }
    Progress->setValue(1000);
    FModel->SetResult(job->Result);
    // The header keeps its sort mark from one result to the next, so the new rows are sorted to
    // match it.
    const int column = Table->horizontalHeader()->sortIndicatorSection();
    if (column >= 0 && column < TBulkTableModel::ColumnCount)
        FModel->sort(column, Table->horizontalHeader()->sortIndicatorOrder());
    // Set only on success, so the seconds in the summary belong to the result on show.
    FLastSeconds = static_cast<double>(job->Clock.nsecsElapsed()) / 1e9;
    ShowCounts();
}

// Rebuilds the chart from nothing at each call, then the registry line and the summary. The chart
// and the registry counts cover the whole result; the filter changes only the number of rows shown
// in the summary.
void TBulkLookupWindow::ShowCounts() {
    const std::shared_ptr<const TBulkResult>& result = FModel->Result();
    auto* chart = Chart->chart();
    // Removing the series also deletes it and its bars, so only the axes are left to release.
    chart->removeAllSeries();
    for (QAbstractAxis* axis : chart->axes()) {
        chart->removeAxis(axis);
        const std::unique_ptr<QAbstractAxis> released(axis); // removeAxis gives the axis back to the caller
    }
    // The theme goes first, because setting one overwrites colours and fonts that were set by
    // hand.
    chart->setTheme(IsDark(palette()) ? QChart::ChartThemeDark : QChart::ChartThemeLight);
    chart->setBackgroundBrush(palette().brush(QPalette::Base));
    chart->setTitleBrush(palette().brush(QPalette::Text));
    chart->setTitleFont(font());
    // Without a result SummaryLabel is left as it is.
    if (!result) {
        RegistryLabel->clear();
        return;
    }
    // The top countries, largest at the top.
    const std::vector<TBulkCount> countries = CountByCountry(*result);
    const int shown = std::min<int>(ChartCountries, static_cast<int>(countries.size()));
    auto* bars = new QBarSet(QStringLiteral("Occurrences"));
    QStringList categories;
    qreal largest = 0;
    // A category axis stacks its entries from the bottom up, so the list is walked backwards: with
    // three countries the indexes go 2, 1, 0, and index 0 ends at the top.
    for (int i = shown - 1; i >= 0; --i) {
        *bars << static_cast<qreal>(countries[static_cast<size_t>(i)].Count);
        categories << QString::fromLatin1(countries[static_cast<size_t>(i)].Name);
        largest = std::max(largest, static_cast<qreal>(countries[static_cast<size_t>(i)].Count));
    }
    bars->setColor(palette().color(QPalette::Highlight));
    bars->setBorderColor(palette().color(QPalette::Highlight));
    bars->setLabelColor(palette().color(QPalette::Text));
    auto* series = new QHorizontalBarSeries;
    series->append(bars);
    series->setLabelsVisible(true);
    series->setLabelsPosition(QAbstractBarSeries::LabelsInsideEnd);
    chart->addSeries(series);
    auto* axisY = new QBarCategoryAxis;
    axisY->append(categories);
    axisY->setLabelsBrush(palette().brush(QPalette::Text));
    QFont labels = font();
    // A font set in pixels has point size -1 and gets 8 points instead; one of 10 points becomes
    // 8.5.
    labels.setPointSizeF(labels.pointSizeF() > 0 ? labels.pointSizeF() * 0.85 : 8);
    axisY->setLabelsFont(labels);
    axisY->setTruncateLabels(false); // two letters are never cut to "..."
    bars->setLabelFont(labels);
    auto* axisX = new QValueAxis;
    // Leaves 5% beyond the longest bar: 4000 gives 4200 before the rounding below. With no
    // countries the range is 0 to 1, so that it is not empty.
    axisX->setRange(0, largest > 0 ? largest * 1.05 : 1);
    axisX->setLabelFormat(QStringLiteral("%.0f"));
    axisX->setTickCount(3);
    axisX->applyNiceNumbers(); // round ticks: 0, 5000, 10000 rather than 0, 4186, 8372
    axisX->setLabelsBrush(palette().brush(QPalette::Text));
    axisX->setLabelsFont(labels);
    chart->addAxis(axisY, Qt::AlignLeft);
    chart->addAxis(axisX, Qt::AlignBottom);
    // An axis can be attached only after both it and the series belong to the chart, hence the
    // order of these calls.
    series->attachAxis(axisY);
    series->attachAxis(axisX);

    QStringList registries;
    for (const TBulkCount& registry : CountByRegistry(*result))
        registries << QStringLiteral("%1: %2").arg(QString::fromLatin1(registry.Name), Number(registry.Count));
    RegistryLabel->setText(registries.isEmpty() ? QStringLiteral("No address located.")
                                                : QStringLiteral("Per registry: ") + registries.join(QStringLiteral(", ")));

    QString summary = QStringLiteral("%1 lines, %2 addresses, %3 distinct, %4 not located")
                          .arg(Number(result->Lines), Number(result->Occurrences), Number(result->Rows.size()),
                               Number(result->NotLocated));
    if (result->LinesWithout > 0)
        summary += QStringLiteral(", %1 lines without an address").arg(Number(result->LinesWithout));
    // The counts differ when the filter hides rows; the number shown is given only then.
    if (FModel->rowCount() != static_cast<int>(result->Rows.size()))
        summary += QStringLiteral("; %1 rows shown").arg(Number(static_cast<uint64_t>(FModel->rowCount())));
    if (FLastSeconds > 0)
        summary += QStringLiteral("; %1 s").arg(QLocale().toString(FLastSeconds, 'f', 2));
    SummaryLabel->setText(summary + QLatin1Char('.'));
}

// Writes the rows the table shows, in its order, because RowAt counts the model's rows as rowCount
// does. There is no heading line, and no rows give an empty text.
QByteArray TBulkLookupWindow::CsvText() const {
    TRowTextOut out;
    const TRowFields fields = AllRowFields();
    for (int row = 0; row < FModel->rowCount(); ++row) {
        WriteSeparatedFields<TCsvText>(out, FModel->RowAt(row).Row, fields);
        out.Put('\n');
    }
    return QByteArray::fromStdString(out.Text());
}

void TBulkLookupWindow::ExportCsv(const QString& path) const {
    QFile file(path);
    // The text is built before the file is opened, so a failure in building it leaves an existing
    // file untouched; opening truncates it.
    const QByteArray text = CsvText();
    // A short write counts as a failure, and the flush brings out errors that the file's buffer
    // would hold back.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(text) != text.size() || !file.flush())
        throw Exception("Cannot write " + path.toStdString() + ": " + file.errorString().toStdString());
    file.close();
    // Closing can fail too, so the error is checked once more afterwards.
    if (file.error() != QFileDevice::NoError)
        throw Exception("Cannot write " + path.toStdString() + ": " + file.errorString().toStdString());
}

void TBulkLookupWindow::CopySelectedRows() {
    // The selection holds an index for each cell. The set keeps each row once and in the table's
    // order, whatever order the user selected them in.
    std::set<int> rows;
    for (const QModelIndex& index : Table->selectionModel()->selectedIndexes())
        rows.insert(index.row());
    QString text;
    for (const int row : rows) {
        for (int column = 0; column < TBulkTableModel::ColumnCount; ++column) {
            if (column > 0)
                text += QLatin1Char('\t');
            text += FModel->CellText(row, column);
        }
        // Tabs between cells and a line end after each row let a spreadsheet split the text into
        // cells again.
        text += QStringLiteral("\r\n");
    }
    Seam().SetClipboardText(text);
}

void TBulkLookupWindow::ChooseFileToOpen() {
    const QString path = QFileDialog::getOpenFileName(this, QStringLiteral("Open a log"));
    // A cancelled dialog returns an empty path, and the current source stays.
    if (!path.isEmpty())
        LocateFile(path);
}

void TBulkLookupWindow::ChooseFileToExport() {
    const QString path = QFileDialog::getSaveFileName(this, QStringLiteral("Export CSV"), QStringLiteral("located.csv"),
                                                      QStringLiteral("CSV files (*.csv);;All files (*)"));
    if (!path.isEmpty())
        ExportCsv(path);
}

void TBulkLookupWindow::dragEnterEvent(QDragEnterEvent* event) {
    // While a lookup runs the drag is not accepted here, so its source is not replaced by a drop.
    if (!Running() && (event->mimeData()->hasUrls() || event->mimeData()->hasText()))
        event->acceptProposedAction();
}

void TBulkLookupWindow::dropEvent(QDropEvent* event) {
    const QMimeData* data = event->mimeData();
    RunReported(this, [this, data] {
        // Only the first of several files is located. A link that is not a local file falls
        // through to the text, if the drop carries one.
        if (data->hasUrls() && data->urls().front().isLocalFile())
            LocateFile(data->urls().front().toLocalFile());
        else if (data->hasText())
            LocateText(data->text());
    });
    event->acceptProposedAction();
}

void TBulkLookupWindow::keyPressEvent(QKeyEvent* event) {
    if (event->matches(QKeySequence::Copy) && Table->hasFocus()) {
        RunReported(this, [this] { CopySelectedRows(); });
        return;
    }
    // The first Escape stops a running lookup and leaves the window open; with none running it
    // closes the window.
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        if (Running())
            Cancel();
        else
            close();
        return;
    }
    QWidget::keyPressEvent(event);
}
