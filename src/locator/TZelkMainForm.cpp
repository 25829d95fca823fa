#include "TZelkMainForm.h"

#include "CountryItems.h"
#include "ErrorReport.h"
#include "FitLabel.h"
#include "SegmentLine.h"
#include "TAddressEdit.h"
#include "TBulkLookupWindow.h"
#include "TCountryBox.h"
#include "TShellSeam.h"
#include "TSegmentList.h"
#include "TStatusBar.h"
#include "WhoisPage.h"
#include "address/AddressResolver.h"
#include "address/AddressText.h"
#include "model/CountryChoices.h"
#include "model/CountryRanges.h"
#include "model/IPv4Database.h"
#include "lookup/LookupEngine.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QCoreApplication>
#include <QDate>
#include <QDragEnterEvent>
#include <QMimeData>
#include <QFrame>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QLocale>
#include <QMenu>
#include <QPushButton>
#include <QShortcut>
#include <QPointer>
#include <QTimer>

namespace {

// Leaves the busy state however a listing ends, and disables the whois button that leaving it
// re-enabled: only a successful Locate enables it afterwards.
// The control that had the focus gets it back: disabling it moved the focus on, so that the next key
// of a type-ahead, an arrow or a Tab would land elsewhere.
class TListingBusyState {
public:
    TListingBusyState(TUtilMainForm& form, QPushButton& whoisButton)
        : FForm(form), FWhoisButton(whoisButton), FFocused(form.focusWidget()) {
        FForm.BeginProcess();
    }
    ~TListingBusyState() {
        FForm.EndProcess();
        FWhoisButton.setEnabled(false);
        if (FFocused && FFocused->isEnabled() && FFocused != FForm.StartButton)
            FFocused->setFocus(Qt::OtherFocusReason);
    }
    TListingBusyState(const TListingBusyState&) = delete;
    TListingBusyState& operator=(const TListingBusyState&) = delete;

private:
    TUtilMainForm& FForm;
    QPushButton& FWhoisButton;
    QPointer<QWidget> FFocused;
};

// Gives the edit the focus back with its whole text selected when it goes. The listing disables the
// edit, which then loses the focus to the next control.
class TEditFocusReturn {
public:
    explicit TEditFocusReturn(QLineEdit& edit) : FEdit(edit) {}
    ~TEditFocusReturn() {
        FEdit.setFocus(Qt::OtherFocusReason);
        FEdit.selectAll();
    }
    TEditFocusReturn(const TEditFocusReturn&) = delete;
    TEditFocusReturn& operator=(const TEditFocusReturn&) = delete;

private:
    QLineEdit& FEdit;
};

// Selects the first item, in shown order, whose data is the code; none when no item carries it.
// Setting the index by program fires no pick handler, since those listen to user activations only.
void SelectByCode(QComboBox& box, int code) {
    box.setCurrentIndex(box.findData(code));
}

// The code of the box's selected item, or -1 when nothing is selected.
int SelectedCode(const QComboBox& box) {
    return box.currentIndex() < 0 ? -1 : box.currentData().toInt();
}

QString FromLatin1(const std::string& text) {
    return QString::fromLatin1(text.data(), static_cast<qsizetype>(text.size()));
}

} // namespace

TZelkMainForm::TZelkMainForm(const std::string& databasePath, QWidget* parent) : TUtilMainForm(parent) {
    FormCreate();
    CreateControls();
    ConnectHandlers();
    FDatabase = std::make_unique<TIPv4Database>();
    FDatabase->LoadFromFile(databasePath);
    FEngine = std::make_unique<TLookupEngine>(*FDatabase);
    FillCountryBoxes();
    Timer->start();
}

TZelkMainForm::~TZelkMainForm() {
    // The timer must not tick into a window whose database is gone.
    Timer->stop();
    FEngine.reset();
    FDatabase.reset();
}

void TZelkMainForm::CreateControls() {
    StartButton->setText(QStringLiteral("&Locate"));
    StartButton->setDefault(true);
    PlaceControl(CloseButton, 168, 220, 75, 25, Anchor::LeftBottom);

    MainPanel = new QFrame(this);
    MainPanel->setFrameStyle(QFrame::Panel | QFrame::Raised);
    PlaceControl(MainPanel, 8, 8, 426, 201, Anchor::All);
    auto* panelLayout = new TAnchorLayout(MainPanel, 426, 201);

    // Each caption may use the room up to the next column (4 pixels kept free) or the panel's edge.
    IPLabel = new QLabel(QStringLiteral("IP-address or Hostname"), MainPanel);
    DomainLabel = new QLabel(QStringLiteral("Domain"), MainPanel);
    CountryLabel = new QLabel(QStringLiteral("&Country"), MainPanel);
    FitLabels(*panelLayout, {{IPLabel, 8, 8, 116, 14, 124},
                             {DomainLabel, 136, 8, 35, 14, 76},
                             {CountryLabel, 216, 8, 38, 14, 201}});

    IPEdit = new TAddressEdit(MainPanel);
    panelLayout->Place(IPEdit, 8, 24, 121, 22, Anchor::LeftTop);
    DomainBox = new TCountryBox(MainPanel);
    panelLayout->Place(DomainBox, 136, 24, 73, 22, Anchor::LeftTop);
    CountryBox = new TCountryBox(MainPanel);
    panelLayout->Place(CountryBox, 216, 24, 201, 22, Anchor::Left | Anchor::Top | Anchor::Right);

    ListBox = new TSegmentList(MainPanel);
    panelLayout->Place(ListBox, 8, 56, 409, 137, Anchor::All);
    ListBox->setContextMenuPolicy(Qt::CustomContextMenu);

    IPLabel->setBuddy(IPEdit);
    DomainLabel->setBuddy(DomainBox);
    CountryLabel->setBuddy(CountryBox);

    WhoisButton = new QPushButton(QStringLiteral("IP &Whois"), this);
    PlaceControl(WhoisButton, 88, 220, 75, 25, Anchor::LeftBottom);
    WhoisButton->setEnabled(false);

    // Tab order: the base's buttons, then the panel's edit, boxes and list, then the whois button.
    setTabOrder(CloseButton, IPEdit);
    setTabOrder(IPEdit, DomainBox);
    setTabOrder(DomainBox, CountryBox);
    setTabOrder(CountryBox, ListBox);
    setTabOrder(ListBox, WhoisButton);
    // The address is what the user types first.
    IPEdit->setFocus(Qt::OtherFocusReason);
    IPEdit->setAccessibleName(QStringLiteral("IP-address or Hostname"));
    DomainBox->setAccessibleName(QStringLiteral("Domain"));
    CountryBox->setAccessibleName(QStringLiteral("Country"));

    FPickTimer = new QTimer(this);
    FPickTimer->setSingleShot(true);

    Timer = new QTimer(this);
    Timer->setInterval(1000);

    PopupMenu = new QMenu(this);
    CopyMenuItem = PopupMenu->addAction(QStringLiteral("&Copy"));
    CopyMenuItem->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_C));
    SelectMenuItem = PopupMenu->addAction(QStringLiteral("Select &All"));
    SelectMenuItem->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_A));
    PopupMenu->addSeparator();
    BulkMenuItem = PopupMenu->addAction(QStringLiteral("Locate &many..."));
    BulkMenuItem->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_M));
    setAcceptDrops(true);
}

template <class THandler> void TZelkMainForm::Reported(THandler handler) {
    RunReported(this, [this, &handler] { (this->*handler)(); });
}

void TZelkMainForm::ConnectHandlers() {
    // activated comes from user picks only, so the selections ListCountry makes fire nothing.
    connect(DomainBox, &QComboBox::activated, this, [this] { BoxPicked(DomainBox); });
    connect(CountryBox, &QComboBox::activated, this, [this] { BoxPicked(CountryBox); });
    connect(FPickTimer, &QTimer::timeout, this, [this] {
        QComboBox* box = FPickedBox;
        FPickedBox = nullptr;
        if (box == DomainBox)
            Reported(&TZelkMainForm::DomainBoxChange);
        else if (box == CountryBox)
            Reported(&TZelkMainForm::CountryBoxChange);
    });
    connect(WhoisButton, &QPushButton::clicked, this, [this] { Reported(&TZelkMainForm::WhoisButtonClick); });
    connect(Timer, &QTimer::timeout, this, [this] { Reported(&TZelkMainForm::TimerTimer); });
    connect(PopupMenu, &QMenu::aboutToShow, this, [this] { Reported(&TZelkMainForm::PopupMenuPopup); });
    connect(CopyMenuItem, &QAction::triggered, this, [this] { Reported(&TZelkMainForm::CopyMenuItemClick); });
    connect(SelectMenuItem, &QAction::triggered, this, [this] { Reported(&TZelkMainForm::SelectMenuItemClick); });
    connect(ListBox, &QListWidget::customContextMenuRequested, this,
            [this](const QPoint& at) { PopupMenu->popup(ListBox->viewport()->mapToGlobal(at)); });

    // The shortcuts work while the list has the focus and the menu is closed; they apply the menu's
    // enable rules at the moment they are pressed.
    auto addShortcut = [this](QAction* item) {
        auto* shortcut = new QShortcut(item->shortcut(), ListBox, nullptr, nullptr, Qt::WidgetShortcut);
        connect(shortcut, &QShortcut::activated, this, [this, item] {
            Reported(&TZelkMainForm::PopupMenuPopup);
            if (item->isEnabled())
                item->trigger();
        });
    };
    addShortcut(CopyMenuItem);
    addShortcut(SelectMenuItem);

    // Locate many works from anywhere in the window, and a paste of several lines opens it too.
    connect(BulkMenuItem, &QAction::triggered, this, [this] { RunReported(this, [this] { OpenBulkLookup(); }); });
    auto* bulkShortcut = new QShortcut(BulkMenuItem->shortcut(), this);
    connect(bulkShortcut, &QShortcut::activated, this, [this] { RunReported(this, [this] { OpenBulkLookup(); }); });
    auto* pasteShortcut = new QShortcut(QKeySequence::Paste, this);
    connect(pasteShortcut, &QShortcut::activated, this,
            [this] { RunReported(this, [this] { PasteOntoWindow(Seam().ClipboardText()); }); });
    static_cast<TAddressEdit*>(IPEdit)->OnLinesPasted = [this](const QString& text) {
        RunReported(this, [this, &text] { OpenBulkLookup(text); });
    };
}

void TZelkMainForm::FillCountryBoxes() {
    TCountryItems domains;
    TCountryItems names;
    const TCountryChoices choices(*FDatabase);
    for (const TCountryChoice& country : choices.Items()) {
        domains.Add(FromLatin1(country.Domain), country.Code);
        names.Add(FromLatin1(country.Name), country.Code);
    }
    domains.FillBox(*DomainBox);
    names.FillBox(*CountryBox);
    DomainBox->setCurrentIndex(-1);
    CountryBox->setCurrentIndex(-1);
}

void TZelkMainForm::BoxPicked(QComboBox* box) {
    auto* countryBox = dynamic_cast<TCountryBox*>(box);
    if (countryBox && countryBox->PickedByKey()) {
        FPickedBox = box;
        FPickTimer->start(QApplication::keyboardInputInterval());
        return;
    }
    FPickTimer->stop();
    FPickedBox = nullptr;
    if (box == DomainBox)
        Reported(&TZelkMainForm::DomainBoxChange);
    else
        Reported(&TZelkMainForm::CountryBoxChange);
}

void TZelkMainForm::ListCountry(int code, const TIPv4Block* located) {
    ListCountryLines(code, located ? QString::fromLatin1(SegmentLine(*located)) : QString());
}

void TZelkMainForm::ListCountryIPv6(int code, int locatedSegment) {
    const QString line = locatedSegment < 0
                             ? QString()
                             : QString::fromLatin1(SegmentLine(FDatabase->IPv6().GetSegment(locatedSegment)));
    ListCountryLines(code, line);
}

void TZelkMainForm::ListCountryLines(int code, const QString& locatedLine) {
    // The ranges as the command line's listing takes them, one per segment as it stands: IPv4 first.
    std::vector<TAddressRange> ranges;
    std::vector<TIPv6Range> ranges6;
    if (code >= 0) {
        const auto country = static_cast<TCountryCode>(code);
        if (const std::vector<TIPv4Block*>* blocks = FDatabase->CountryBlocks(country))
            ForEachCountryRange(*blocks, TRangeChoice{}, [&ranges](const TAddressRange& range) { ranges.push_back(range); });
        ForEachCountryIPv6Range(FDatabase->CountryIPv6(country), TRangeChoice{},
                                [&ranges6](const TIPv6Range& range) { ranges6.push_back(range); });
    }
    FillList(code, ranges.size() + ranges6.size(), [&](size_t i, bool& isLocated) {
        const QString line = QString::fromLatin1(i < ranges.size() ? SegmentLine(ranges[i]) : SegmentLine(ranges6[i - ranges.size()]));
        isLocated = !locatedLine.isEmpty() && line == locatedLine;
        return line;
    });
}

void TZelkMainForm::FillList(int code, size_t count, const TListingLine& lineAt) {
    ListBox->ClearLines();
    FListingNote.clear();
    DomainBox->setCurrentIndex(-1);
    CountryBox->setCurrentIndex(-1);
    WhoisButton->setEnabled(false);
    if (code < 0)
        return;
    SelectByCode(*CountryBox, code);
    SelectByCode(*DomainBox, code);

    QString locatedLine;
    {
        TListingBusyState busy(*this, *WhoisButton);
        FAborted = false;
        if (count > 0) {
            const TUpdateBracket bracket(*ListBox);
            for (size_t i = 0; i < count; ++i) {
                bool located = false;
                const QString line = lineAt(i, located);
                ListBox->AppendLine(line);
                if (located)
                    locatedLine = line;
                if (SetProgress(static_cast<int>(i * 1000 / count))) {
                    ProcessPendingEvents();
                    if (FAborted) {
                        if (i + 1 < count)
                            FListingNote = QStringLiteral("Listing stopped: %1 of %2 segments shown")
                                               .arg(QLocale().toString(static_cast<qulonglong>(i + 1)),
                                                    QLocale().toString(static_cast<qulonglong>(count)));
                        break;
                    }
                }
            }
        }
    }
    SelectLocatedLine(locatedLine);
    // The status line tells at once, not at the next tick, that the list is incomplete.
    if (!FListingNote.isEmpty())
        TimerTimer();
}

void TZelkMainForm::SelectLocatedLine(const QString& line) {
    if (line.isEmpty())
        return;
    const QList<QListWidgetItem*> found = ListBox->findItems(line, Qt::MatchExactly);
    if (found.isEmpty())
        return;
    QListWidgetItem* item = found.front();
    item->setSelected(true);
    ListBox->setCurrentItem(item, QItemSelectionModel::NoUpdate);
    ListBox->scrollToItem(item);
}

void TZelkMainForm::ProcessPendingEvents() {
    QCoreApplication::processEvents();
}

void TZelkMainForm::DomainBoxChange() {
    ListCountry(SelectedCode(*DomainBox), nullptr);
}

void TZelkMainForm::CountryBoxChange() {
    ListCountry(SelectedCode(*CountryBox), nullptr);
}

void TZelkMainForm::AbortProcess() {
    FAborted = true;
}

void TZelkMainForm::StartProcess() {
    // However Locate ends, the next address can be typed straight over the last one.
    const TEditFocusReturn focusReturn(*IPEdit);
    // Blanks, tabs and line ends around the text come with a paste; they are no part of the address.
    QString typed = IPEdit->text();
    qsizetype first = 0, last = typed.size();
    const auto isBlank = [](QChar c) { return c == u' ' || c == u'\t' || c == u'\r' || c == u'\n'; };
    while (first < last && isBlank(typed[first]))
        ++first;
    while (last > first && isBlank(typed[last - 1]))
        --last;
    const std::string text = typed.mid(first, last - first).toStdString();
    if (text.empty()) {
        Seam().ShowMessage(this, QStringLiteral("Please type an IP address or a host name."),
                           TShellSeam::TMessageKind::Plain);
        return;
    }
    // The window's reading of the edit: the numeric forms first ("10.1" is 10.0.0.1, "::ffff:8.8.8.8"
    // is 8.8.8.8, "1.2.3.4 junk" is 1.2.3.4); anything else is a host name, taken by its IPv4 address
    // when it has one. A failed lookup raises before the window is touched.
    const TInputText input = ClassifyInput(text, TInputReading::Lenient);
    TLocateRow row;
    if (input.Kind == TInputKind::Address)
        FEngine->LocateMany(&input, &row, 1);
    else
        FEngine->Locate(ResolveHost(text, TAddressFamily::Any), row);
    if (row.IsIPv6) {
        LocateIPv6(row);
        return;
    }

    const QString dotted = QString::fromLatin1(IPv4ToStr(row.Address));
    IPEdit->setText(dotted);

    if (row.Block == nullptr) {
        Seam().ShowMessage(this, QStringLiteral("Unknown IP-segment"), TShellSeam::TMessageKind::Plain);
        ListCountry(-1, nullptr);
        return;
    }
    // The blocks are loaded: the one found is the database's own.
    const TIPv4Block& block = *row.Block;
    ListCountry(block.Code, &block);
    FWhoisURL = QString::fromLatin1(WhoisURL(block.NIC, dotted.toStdString()));
    WhoisButton->setEnabled(!FWhoisURL.isEmpty());
}

void TZelkMainForm::LocateIPv6(const TLocateRow& row) {
    const std::string shown = IPv6ToStr(row.Address6);
    IPEdit->setText(QString::fromLatin1(shown));

    if (row.Segment == nullptr) {
        Seam().ShowMessage(this, QStringLiteral("Unknown IP-segment"), TShellSeam::TMessageKind::Plain);
        ListCountry(-1, nullptr);
        return;
    }
    const TIPv6Segment& segment = *row.Segment;
    ListCountryIPv6(segment.Code, static_cast<int>(row.Segment - FDatabase->IPv6().Segments().data()));
    FWhoisURL = QString::fromLatin1(WhoisURL(segment.NIC, shown));
    WhoisButton->setEnabled(!FWhoisURL.isEmpty());
}

void TZelkMainForm::WhoisButtonClick() {
    Seam().OpenUrl(FWhoisURL);
}

void TZelkMainForm::PopupMenuPopup() {
    SelectMenuItem->setEnabled(ListBox->count() > 0);
    CopyMenuItem->setEnabled(!ListBox->selectedItems().isEmpty());
}

void TZelkMainForm::SelectMenuItemClick() {
    // Every line from the first to the last, as one range: selecting line by line would add one range
    // per line, each merged against all the ranges before it.
    const int count = ListBox->count();
    if (count == 0)
        return;
    const TUpdateBracket bracket(*ListBox);
    const QAbstractItemModel* lines = ListBox->model();
    ListBox->selectionModel()->select(QItemSelection(lines->index(0, 0), lines->index(count - 1, 0)),
                                      QItemSelectionModel::Select);
}

void TZelkMainForm::CopyMenuItemClick() {
    QString text;
    for (int row = 0; row < ListBox->count(); ++row) {
        const QListWidgetItem* item = ListBox->item(row);
        if (item->isSelected())
            text += item->text() + QStringLiteral("\r\n");
    }
    Seam().SetClipboardText(text);
}

void TZelkMainForm::TimerTimer() {
    ShowMemoryUsed();
    const std::chrono::year_month_day created = FDatabase->Created();
    const QDate date(static_cast<int>(created.year()), static_cast<int>(static_cast<unsigned>(created.month())),
                     static_cast<int>(static_cast<unsigned>(created.day())));
    QString text = StatusBar->PanelText(1) + QStringLiteral(", Database created: ") +
                   QLocale().toString(date, QLocale::ShortFormat);
    // First, where the narrow panel still shows it.
    if (!FListingNote.isEmpty())
        text = QLatin1Char(' ') + FListingNote + QLatin1Char('.') + text;
    StatusBar->SetPanelText(1, text);
}

QString TZelkMainForm::GetAppName() {
    return QStringLiteral("zelk");
}

void TZelkMainForm::keyPressEvent(QKeyEvent* event) {
    // A plain widget window has no dialog buttons; keys the focused control left unhandled arrive here.
    const bool plain = event->modifiers() == Qt::NoModifier || event->modifiers() == Qt::KeypadModifier;
    if (plain && (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter)) {
        // A focused button takes Enter itself; from any other control it presses the default button.
        auto* focused = qobject_cast<QPushButton*>(focusWidget());
        QPushButton* pressed = focused && focused->isEnabled() ? focused : StartButton;
        if (pressed->isEnabled()) {
            pressed->click();
            return;
        }
    }
    if (plain && event->key() == Qt::Key_Escape && CloseButton->isEnabled()) {
        CloseButton->click();
        return;
    }
    TUtilMainForm::keyPressEvent(event);
}

TBulkLookupWindow& TZelkMainForm::OpenBulkLookup() {
    if (!FBulkWindow)
        FBulkWindow = new TBulkLookupWindow(*FDatabase, this);
    FBulkWindow->show();
    FBulkWindow->raise();
    FBulkWindow->activateWindow();
    return *FBulkWindow;
}

void TZelkMainForm::OpenBulkLookup(const QString& text) {
    OpenBulkLookup().LocateText(text);
}

void TZelkMainForm::OpenBulkLookupFile(const QString& path) {
    OpenBulkLookup().LocateFile(path);
}

void TZelkMainForm::PasteOntoWindow(const QString& text) {
    if (Busy())
        return;
    if (TAddressEdit::HasSeveralLines(text)) {
        OpenBulkLookup(text);
        return;
    }
    IPEdit->setText(text.trimmed());
    IPEdit->setFocus(Qt::OtherFocusReason);
}

void TZelkMainForm::dragEnterEvent(QDragEnterEvent* event) {
    const QMimeData* data = event->mimeData();
    if (!Busy() && ((data->hasUrls() && data->urls().front().isLocalFile()) || data->hasText()))
        event->acceptProposedAction();
}

void TZelkMainForm::dropEvent(QDropEvent* event) {
    const QMimeData* data = event->mimeData();
    RunReported(this, [this, data] {
        if (data->hasUrls() && data->urls().front().isLocalFile())
            OpenBulkLookupFile(data->urls().front().toLocalFile());
        else
            PasteOntoWindow(data->text());
    });
    event->acceptProposedAction();
}
