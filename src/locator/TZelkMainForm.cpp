#include "TZelkMainForm.h"

#include "CountryItems.h"
#include "ErrorReport.h"
#include "FitLabel.h"
#include "SegmentLine.h"
#include "TShellSeam.h"
#include "TSegmentList.h"
#include "TStatusBar.h"
#include "WhoisPage.h"
#include "database/AddressResolver.h"
#include "database/AddressText.h"
#include "database/IPv4Database.h"

#include <QAction>
#include <QComboBox>
#include <QCoreApplication>
#include <QDate>
#include <QFrame>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QLocale>
#include <QMenu>
#include <QPushButton>
#include <QShortcut>
#include <QTimer>

namespace {

// Leaves the busy state however a listing ends, and disables the whois button that leaving it
// re-enabled: only a successful Locate enables it afterwards.
class TListingBusyState {
public:
    TListingBusyState(TUtilMainForm& form, QPushButton& whoisButton) : FForm(form), FWhoisButton(whoisButton) {
        FForm.BeginProcess();
    }
    ~TListingBusyState() {
        FForm.EndProcess();
        FWhoisButton.setEnabled(false);
    }
    TListingBusyState(const TListingBusyState&) = delete;
    TListingBusyState& operator=(const TListingBusyState&) = delete;

private:
    TUtilMainForm& FForm;
    QPushButton& FWhoisButton;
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
    FillCountryBoxes();
    Timer->start();
}

TZelkMainForm::~TZelkMainForm() {
    // The timer must not tick into a window whose database is gone.
    Timer->stop();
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

    IPEdit = new QLineEdit(MainPanel);
    panelLayout->Place(IPEdit, 8, 24, 121, 22, Anchor::LeftTop);
    DomainBox = new QComboBox(MainPanel);
    panelLayout->Place(DomainBox, 136, 24, 73, 22, Anchor::LeftTop);
    CountryBox = new QComboBox(MainPanel);
    panelLayout->Place(CountryBox, 216, 24, 201, 22, Anchor::Left | Anchor::Top | Anchor::Right);
    for (QComboBox* box : {DomainBox, CountryBox}) {
        box->setEditable(false);
        box->setMaxVisibleItems(16);
    }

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

    Timer = new QTimer(this);
    Timer->setInterval(1000);

    PopupMenu = new QMenu(this);
    CopyMenuItem = PopupMenu->addAction(QStringLiteral("&Copy"));
    CopyMenuItem->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_C));
    SelectMenuItem = PopupMenu->addAction(QStringLiteral("Select &All"));
    SelectMenuItem->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_A));
}

template <class THandler> void TZelkMainForm::Reported(THandler handler) {
    RunReported(this, [this, &handler] { (this->*handler)(); });
}

void TZelkMainForm::ConnectHandlers() {
    // activated comes from user picks only, so the selections ListCountry makes fire nothing.
    connect(DomainBox, &QComboBox::activated, this, [this] { Reported(&TZelkMainForm::DomainBoxChange); });
    connect(CountryBox, &QComboBox::activated, this, [this] { Reported(&TZelkMainForm::CountryBoxChange); });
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
}

void TZelkMainForm::FillCountryBoxes() {
    TCountryItems domains;
    TCountryItems names;
    for (int index = 0; index < FDatabase->CountryCount(); ++index) {
        const TIPv4Country& country = FDatabase->GetCountry(index);
        domains.Add(FromLatin1(country.Domain), country.Code);
        names.Add(FromLatin1(country.Name), country.Code);
    }
    domains.FillBox(*DomainBox);
    names.FillBox(*CountryBox);
    DomainBox->setCurrentIndex(-1);
    CountryBox->setCurrentIndex(-1);
}

void TZelkMainForm::ListCountry(int code, const TIPv4Block* located) {
    ListBox->clear();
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
        if (const auto* blocks = FDatabase->CountryBlocks(static_cast<TCountryCode>(code))) {
            const TUpdateBracket bracket(*ListBox);
            const size_t count = blocks->size();
            for (size_t i = 0; i < count; ++i) {
                const TIPv4Block* block = (*blocks)[i];
                const QString line = QString::fromLatin1(SegmentLine(*block));
                ListBox->addItem(line);
                if (block == located)
                    locatedLine = line;
                if (SetProgress(static_cast<int>(i * 1000 / count))) {
                    ProcessPendingEvents();
                    if (FAborted)
                        break;
                }
            }
        }
    }
    SelectLocatedLine(locatedLine);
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
    const std::string text = IPEdit->text().toStdString();
    // The numeric forms first ("10.1" is 10.0.0.1); anything else is a host name. A failed lookup
    // raises before the window is touched.
    const std::optional<TIPv4> parsed = ParseAddress(text);
    const TIPv4 address = parsed ? *parsed : ResolveHost(text);

    const QString dotted = QString::fromLatin1(IPv4ToStr(address));
    IPEdit->setText(dotted);

    const int index = FDatabase->FindBlock(address);
    if (index < 0) {
        Seam().ShowMessage(this, QStringLiteral("Unknown IP-segment"), TShellSeam::TMessageKind::Plain);
        ListCountry(-1, nullptr);
        return;
    }
    const TIPv4Block& block = FDatabase->GetBlock(index);
    ListCountry(block.Code, &block);
    FWhoisURL = QString::fromLatin1(WhoisURL(block.NIC, dotted.toStdString()));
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
    StatusBar->SetPanelText(1, StatusBar->PanelText(1) + QStringLiteral(", Database created: ") +
                                   QLocale().toString(date, QLocale::ShortFormat));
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
