#pragma once
// The reusable base of a tool's main window: a bottom row with a start button, a close button, an
// about link and a two-panel status bar, a protocol for one long operation at a time on the UI thread
// (BeginProcess / SetProgress / EndProcess, abort after a confirmation), the remembered placement and
// the version text.
//
// How a derived window is built:
//   TMyForm::TMyForm() {
//       FormCreate();                    // base creation work first: title, caption, minimum size,
//                                        // stored placement (uses this class's GetAppName)
//       auto* panel = new QFrame(this);  // controls are children of the window itself ...
//       PlaceControl(panel, 8, 8, 426, 201, Anchor::All);   // ... placed in 96-dpi design pixels
//       PlaceControl(CloseButton, 168, 220, 75, 25, Anchor::LeftBottom); // inherited ones may move
//       StartButton->setText("&Locate");
//   }
// Controls inside a container child get a TAnchorLayout of their own on that container. The client
// area is 442 × 273 design pixels; the status bar takes the bottom 19.
// The placement is stored when the window is closed (FormDestroy, which runs once, while the derived
// window is still whole so that its GetAppName is used).

#include "TAnchorLayout.h"

#include <QString>
#include <QWidget>

class QPainter;
class QPushButton;
class QSettings;
class TLinkLabel;
class TStatusBar;

class TUtilMainForm : public QWidget {
public:
    explicit TUtilMainForm(QWidget* parent = nullptr);
    ~TUtilMainForm() override;

    // The maker's web address used by the about link (scheme and query are added).
    static constexpr const char* MakerAddress = "www.ornavo.org";
    // Design client size in pixels at 96 dpi.
    static constexpr int DesignClientWidth = 442;
    static constexpr int DesignClientHeight = 273;
    // Design character height of the window's font in pixels at 96 dpi.
    static constexpr int DesignFontHeight = 11;

    // Components of the bottom row, owned by the window.
    QPushButton* StartButton = nullptr;
    QPushButton* CloseButton = nullptr;
    TLinkLabel* AboutLabel = nullptr;
    TStatusBar* StatusBar = nullptr;

    // Virtual operations, in slot order.
    // Short application name: the settings key and the about link's product. Default: the application
    // title trimmed and lower-cased by the user's locale.
    virtual QString GetAppName();
    // Writes the placement into an open settings key: Top, Left, Width, Height only in the normal
    // state, State always.
    virtual void SaveSettings(QSettings& key);
    // Applies the placement found in an open settings key. Throws Exception for a stored value that
    // is not a 32-bit integer.
    virtual void LoadSettings(QSettings& key);
    // The derived window's operation, and the request to stop it (only recorded; the operation looks
    // at the record itself after processing messages).
    virtual void StartProcess() = 0;
    virtual void AbortProcess() = 0;

    // Busy protocol.
    void BeginProcess();
    void EndProcess();
    // Stores a per-mille progress; true only when it differs from the stored one, and only then
    // repaints the status bar and shows the percentage as the application title.
    bool SetProgress(int value);
    // Status panel 1 := " Memory used: " and the heap bytes in use.
    void ShowMemoryUsed();
    // Enables or disables every direct child widget of the window except StartButton.
    void EnableControls(bool enable);

    bool Busy() const { return FBusy; }
    int Progress() const { return FProgress; }

    // "%d.%d.%d" when shortForm, else "v%d.%d.%d (build %d )".
    QString GetVersionText(bool shortForm) const;
    // "http://" + MakerAddress + "?prod=" + GetAppName() + "&ver=" + short version (nothing escaped).
    QString AboutAddress();

    // Event handlers.
    // Creation work: application title += " " + long version, caption := title, minimum size scaled,
    // stored placement loaded. Runs once; a derived window calls it first thing in its constructor
    // (a window that did not is given it before it is first shown).
    void FormCreate();
    // Stores the placement under the key of GetAppName. Runs once: when the window is closed, or at
    // destruction for a window that was shown but never closed.
    void FormDestroy();
    void StartButtonClick();
    void CloseButtonClick();
    void StatusBarDrawPanel(TStatusBar& bar, int panel, QPainter& canvas, const QRect& rect);
    void AboutLabelMouseMove(int x, int y);
    void AboutLabelClick();

protected:
    // Places a direct child at 96-dpi design coordinates with anchors (see TAnchorLayout).
    void PlaceControl(QWidget* control, int left, int top, int width, int height, TAnchors anchors);
    TAnchorLayout& Layout() { return *FLayout; }

    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void CreateControls();
    void ApplyLoadedPlacement();
    void StorePlacement(const QString& appName);
    void CentreOnScreen();

    // Fields of the busy protocol.
    bool FBusy = false;
    QString FSavedTitle;
    QString FSavedCaption;
    int FProgress = 0;

    TAnchorLayout* FLayout = nullptr;
    bool FCreated = false;          // FormCreate has run
    bool FPlacementStored = false;  // FormDestroy has run
    bool FShownOnce = false;
    bool FPositionLoaded = false;   // a stored position on a visible screen wins over centring
    QString FCreateAppName;         // settings name at creation, for a destruction without close
};
