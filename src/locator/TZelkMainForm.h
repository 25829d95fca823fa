#pragma once
// The locator's window: owns the IPv4 country database, offers every country by domain and by name,
// lists a country's segments (with progress and abort), locates an address or host name, opens the
// registry's whois page, and copies listed segments to the clipboard.

#include "TUtilMainForm.h"

#include <QString>
#include <functional>
#include <memory>
#include <string>

class QAction;
class QComboBox;
class QFrame;
class QLabel;
class QLineEdit;
class QMenu;
class QTimer;
class TIPv4Database;
class TLookupEngine;
class TBulkLookupWindow;
class TSegmentList;
struct TIPv4Block;
struct TLocateRow;

class TZelkMainForm : public TUtilMainForm {
public:
    // Loads the database from databasePath; raises whatever creating or loading it raises, and the
    // window is then never shown. The program passes DefaultDatabasePath() of database/DatabasePath.h.
    explicit TZelkMainForm(const std::string& databasePath, QWidget* parent = nullptr);
    ~TZelkMainForm() override;

    // Components, owned by the window (MainPanel holds the four input controls and the labels).
    QFrame* MainPanel = nullptr;
    QLineEdit* IPEdit = nullptr;
    QComboBox* DomainBox = nullptr;
    QComboBox* CountryBox = nullptr;
    TSegmentList* ListBox = nullptr;
    QLabel* IPLabel = nullptr;
    QLabel* DomainLabel = nullptr;
    QLabel* CountryLabel = nullptr;
    QTimer* Timer = nullptr;
    QMenu* PopupMenu = nullptr;
    QAction* SelectMenuItem = nullptr;
    QAction* CopyMenuItem = nullptr;
    QAction* BulkMenuItem = nullptr; // "Locate many...", Ctrl+M
    QPushButton* WhoisButton = nullptr;

    // Event handlers, named after the control and the event.
    void DomainBoxChange();
    void CountryBoxChange();
    void WhoisButtonClick();
    void TimerTimer();
    void PopupMenuPopup();
    void SelectMenuItemClick();
    void CopyMenuItemClick();

    // Overrides of the base window's operations.
    QString GetAppName() override;
    // Locate: the edit's address or host name, its segment's country listed with that segment selected,
    // and the whois page of the segment's registry.
    void StartProcess() override;
    // Only records the request; the running listing looks at it after processing events.
    void AbortProcess() override;

    // Lists the segments of the country with this code, its IPv4 segments then its IPv6 segments (a
    // negative code only clears); located, when given, is the segment whose line is selected afterwards.
    void ListCountry(int code, const TIPv4Block* located);
    // The same listing with an IPv6 segment located: locatedSegment is its index in the database's IPv6
    // segments, or -1.
    void ListCountryIPv6(int code, int locatedSegment);

    // What the status line adds about the last listing: that it was stopped, and how much it shows.
    const QString& ListingNote() const { return FListingNote; }

    // The bulk lookup window, shown and raised (made on first use); with a text or a file, it locates
    // that at once.
    TBulkLookupWindow& OpenBulkLookup();
    void OpenBulkLookup(const QString& text);
    void OpenBulkLookupFile(const QString& path);
    // The bulk lookup window, or null before its first use.
    TBulkLookupWindow* BulkLookupWindow() const { return FBulkWindow; }
    // A paste onto the window: several lines go to the bulk lookup, one line into the address field.
    void PasteOntoWindow(const QString& text);

    const TIPv4Database& Database() const { return *FDatabase; }
    const QString& WhoisPage() const { return FWhoisURL; }

protected:
    // Lets the window handle pending events in the middle of a listing; a hook, so that a benchmark or
    // a test can count the rounds or act between them.
    virtual void ProcessPendingEvents();
    // Enter presses the start button and Esc the close button, as in a dialog.
    void keyPressEvent(QKeyEvent* event) override;
    // Text or a file dropped onto the window goes to the bulk lookup (a single line to the address).
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    void CreateControls();
    void ConnectHandlers();
    void FillCountryBoxes();
    // The line of entry i of a listing, and whether it is the located segment's.
    using TListingLine = std::function<QString(size_t i, bool& located)>;
    // The listing under the busy protocol: count lines of the country with this code, the located one
    // selected afterwards.
    void FillList(int code, size_t count, const TListingLine& lineAt);
    // Both families' segments of the country, the line equal to locatedLine selected afterwards.
    void ListCountryLines(int code, const QString& locatedLine);
    // A pick in a box: at once from the open list, after a short pause when made by keys in the closed
    // box, so that type-ahead and arrows can go on before the listing starts.
    void BoxPicked(QComboBox* box);
    void SelectLocatedLine(const QString& line);
    // Locate for an address that is no IPv4 address: row holds it, and its segment when located.
    void LocateIPv6(const TLocateRow& row);
    // Runs a handler of this window under the standard error report.
    template <class THandler> void Reported(THandler handler);

    std::unique_ptr<TIPv4Database> FDatabase;
    std::unique_ptr<TLookupEngine> FEngine; // over FDatabase
    bool FAborted = false;
    QString FWhoisURL;
    QString FListingNote;
    QTimer* FPickTimer = nullptr;
    TBulkLookupWindow* FBulkWindow = nullptr; // a window of its own, owned by this one
    QComboBox* FPickedBox = nullptr;
};
