#pragma once
// The locator's window: owns the IPv4 country database, offers every country by domain and by name,
// lists a country's segments (with progress and abort), locates an address or host name, opens the
// registry's whois page, and copies listed segments to the clipboard.

#include "TUtilMainForm.h"

#include <QString>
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
class TSegmentList;
struct TIPv4Block;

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

    // Lists the segments of the country with this code (a negative code only clears); located, when
    // given, is the segment whose line is selected afterwards.
    void ListCountry(int code, const TIPv4Block* located);

    const TIPv4Database& Database() const { return *FDatabase; }
    const QString& WhoisPage() const { return FWhoisURL; }

protected:
    // Lets the window handle pending events in the middle of a listing; a hook, so that a benchmark or
    // a test can count the rounds or act between them.
    virtual void ProcessPendingEvents();
    // Enter presses the start button and Esc the close button, as in a dialog.
    void keyPressEvent(QKeyEvent* event) override;

private:
    void CreateControls();
    void ConnectHandlers();
    void FillCountryBoxes();
    void SelectLocatedLine(const QString& line);
    // Runs a handler of this window under the standard error report.
    template <class THandler> void Reported(THandler handler);

    std::unique_ptr<TIPv4Database> FDatabase;
    bool FAborted = false;
    QString FWhoisURL;
};
