#include "TUtilMainForm.h"

#include "ApplicationTitle.h"
#include "ErrorReport.h"
#include "ScreenScale.h"
#include "ShellTexts.h"
#include "TLinkLabel.h"
#include "TShellSeam.h"
#include "TStatusBar.h"
#include "VersionText.h"
#include "base/HugePages.h"

#include <QCloseEvent>
#include <QLocale>
#include <QPainter>
#include <QPushButton>

namespace {
const char* const AboutNotice = "Freeware by Mervale";
} // namespace

TUtilMainForm::TUtilMainForm(QWidget* parent) : QWidget(parent) {
    setWindowTitle(QStringLiteral("MainForm"));
    setBackgroundRole(QPalette::Button);
    setAutoFillBackground(true);
    // The layout is drawn for a dialog font 11 pixels high at 96 dpi; the desktop's UI font at that
    // height keeps every caption and the status line inside the controls they were laid out for.
    QFont designFont = font();
    designFont.setPixelSize(ScaleToScreen(DesignFontHeight));
    setFont(designFont);
    FLayout = new TAnchorLayout(this, DesignClientWidth, DesignClientHeight);
    resize(FLayout->ScaledDesignSize());
    CreateControls();
    // The first main window created shows the application title.
    if (!ApplicationTitleWindow())
        SetApplicationTitleWindow(this);
}

TUtilMainForm::~TUtilMainForm() {
    if (AboutLabel)
        AboutLabel->SetMouseCapture(false);
    // A window destroyed without being closed still stores its placement; the derived part is gone
    // here, so the name taken at creation stands in for GetAppName.
    if (FShownOnce && !FPlacementStored)
        StorePlacement(FCreateAppName);
    if (ApplicationTitleWindow() == this)
        SetApplicationTitleWindow(nullptr);
}

void TUtilMainForm::CreateControls() {
    StartButton = new QPushButton(QStringLiteral("&Start"), this);
    PlaceControl(StartButton, 8, 220, 75, 25, Anchor::LeftBottom);
    connect(StartButton, &QPushButton::clicked, this, [this] { RunReported(this, [this] { StartButtonClick(); }); });

    CloseButton = new QPushButton(QStringLiteral("Close"), this);
    PlaceControl(CloseButton, 96, 220, 75, 25, Anchor::LeftBottom);
    connect(CloseButton, &QPushButton::clicked, this, [this] { RunReported(this, [this] { CloseButtonClick(); }); });

    AboutLabel = new TLinkLabel(this);
    AboutLabel->setText(QString::fromLatin1(AboutNotice) + QLatin1Char('\n') + QString::fromLatin1(MakerAddress));
    AboutLabel->setAlignment(Qt::AlignRight | Qt::AlignTop);
    PlaceControl(AboutLabel, 287, 220, 145, 28, Anchor::RightBottom);
    AboutLabel->OnMouseMove = [this](int x, int y) { AboutLabelMouseMove(x, y); };
    AboutLabel->OnClick = [this] { RunReported(this, [this] { AboutLabelClick(); }); };

    StatusBar = new TStatusBar(this, {100, 50});
    PlaceControl(StatusBar, 0, DesignClientHeight - 19, DesignClientWidth, 19, Anchor::Left | Anchor::Right | Anchor::Bottom);
    StatusBar->OnDrawPanel = [this](TStatusBar& bar, int panel, QPainter& canvas, const QRect& rect) {
        StatusBarDrawPanel(bar, panel, canvas, rect);
    };

    setTabOrder(StartButton, CloseButton);
}

void TUtilMainForm::PlaceControl(QWidget* control, int left, int top, int width, int height, TAnchors anchors) {
    FLayout->Place(control, left, top, width, height, anchors);
}

QString TUtilMainForm::GetAppName() {
    // Trim blanks and control characters (everything up to the blank) at both ends.
    const QString title = ApplicationTitle();
    qsizetype first = 0, last = title.size();
    while (first < last && title[first].unicode() <= ' ')
        ++first;
    while (last > first && title[last - 1].unicode() <= ' ')
        --last;
    return QLocale().toLower(title.mid(first, last - first));
}

void TUtilMainForm::BeginProcess() {
    StatusBar->SetPanelStyle(0, TPanelStyle::OwnerDraw);
    FSavedCaption = StartButton->text();
    FSavedTitle = ApplicationTitle();
    StartButton->setText(QStringLiteral("Abort"));
    // A disabled label gets no pointer events, so a capture it held would never be released and
    // would swallow the clicks on "Abort": drop it before disabling.
    if (AboutLabel->HasMouseCapture()) {
        AboutLabel->SetUnderline(false);
        AboutLabel->SetMouseCapture(false);
    }
    EnableControls(false);
    FBusy = true;
    FProgress = -1;
}

void TUtilMainForm::EndProcess() {
    StatusBar->SetPanelStyle(0, TPanelStyle::Text);
    StatusBar->SetPanelAccessibleText(0, QString());
    StartButton->setText(FSavedCaption);
    SetApplicationTitle(FSavedTitle);
    EnableControls(true);
    FBusy = false;
}

bool TUtilMainForm::SetProgress(int value) {
    if (value == FProgress)
        return false;
    FProgress = value;
    StatusBar->update();
    SetApplicationTitle(PercentText(value));
    StatusBar->SetPanelAccessibleText(0, QStringLiteral("Progress: ") + PercentText(value));
    return true;
}

void TUtilMainForm::ShowMemoryUsed() {
    StatusBar->SetPanelText(1, MemoryUsedText(HeapBytesInUse()));
}

void TUtilMainForm::EnableControls(bool enable) {
    for (QObject* child : children()) {
        auto* control = qobject_cast<QWidget*>(child);
        // Dialogs owned by the window are windows of their own, not controls on it.
        if (!control || control->isWindow() || control == StartButton)
            continue;
        control->setEnabled(enable);
    }
}

QString TUtilMainForm::GetVersionText(bool shortForm) const {
    return FormatVersion(BuildVersion(), shortForm);
}

QString TUtilMainForm::AboutAddress() {
    return QStringLiteral("http://") + QString::fromLatin1(MakerAddress) + QStringLiteral("?prod=") + GetAppName() +
           QStringLiteral("&ver=") + GetVersionText(true);
}

void TUtilMainForm::StartButtonClick() {
    if (!FBusy) {
        StartProcess();
        return;
    }
    if (Seam().Confirm(this, QStringLiteral("You really want to abort?")))
        AbortProcess();
}

void TUtilMainForm::CloseButtonClick() {
    close();
}

void TUtilMainForm::StatusBarDrawPanel(TStatusBar& bar, int panel, QPainter& canvas, const QRect& rect) {
    if (&bar != StatusBar || panel != 0)
        return;
    const int width = rect.width();
    if (width <= 0)
        return;
    const QString text = PercentText(FProgress);
    const int filled = ProgressFillWidth(width, FProgress);
    const int offset = CenteredTextOffset(width, canvas.fontMetrics().horizontalAdvance(text));
    const QColor highlight = bar.palette().color(QPalette::Active, QPalette::Highlight);
    const QColor highlightText = bar.palette().color(QPalette::Active, QPalette::HighlightedText);
    // The part still to do is the panel's own background: highlight-text is white in a dark scheme.
    const QColor panelFace = bar.palette().color(QPalette::Active, bar.backgroundRole());
    const QPoint textAt(rect.left() + offset, rect.top());
    const QRect textBox(textAt, QSize(rect.right() - textAt.x() + 1 + width, rect.height()));

    auto drawPart = [&](const QRect& part, const QColor& fill, const QColor& ink) {
        if (part.width() <= 0)
            return;
        canvas.save();
        canvas.setPen(Qt::NoPen);
        canvas.fillRect(part, fill);
        canvas.setClipRect(part, Qt::IntersectClip);
        canvas.setPen(ink);
        canvas.drawText(textBox, Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine, text);
        canvas.restore();
    };
    drawPart(QRect(rect.left(), rect.top(), filled, rect.height()), highlight, highlightText);
    drawPart(QRect(rect.left() + filled, rect.top(), width - filled, rect.height()), panelFace, highlight);
}

void TUtilMainForm::AboutLabelMouseMove(int x, int y) {
    const bool inside = 0 < x && x < AboutLabel->width() && 0 < y && y < AboutLabel->height();
    if (inside) {
        if (!AboutLabel->HasMouseCapture()) {
            AboutLabel->SetUnderline(true);
            AboutLabel->SetMouseCapture(true);
        }
    } else if (AboutLabel->HasMouseCapture()) {
        AboutLabel->SetUnderline(false);
        AboutLabel->SetMouseCapture(false);
    }
}

void TUtilMainForm::AboutLabelClick() {
    AboutLabel->SetMouseCapture(false);
    AboutLabel->SetUnderline(false);
    Seam().OpenUrl(AboutAddress());
}

void TUtilMainForm::showEvent(QShowEvent* event) {
    if (!FCreated)
        FormCreate();
    if (!FShownOnce) {
        FShownOnce = true;
        if (!FPositionLoaded && windowState() == Qt::WindowNoState)
            CentreOnScreen();
    }
    QWidget::showEvent(event);
}

void TUtilMainForm::closeEvent(QCloseEvent* event) {
    QWidget::closeEvent(event);
    if (!event->isAccepted())
        return;
    // A close from the window frame while busy: ask the operation to stop, so that it does not run
    // on behind a closed window.
    if (FBusy)
        RunReported(this, [this] { AbortProcess(); });
    FormDestroy();
}
