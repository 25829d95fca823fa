// TUtilMainForm: creation and destruction work, and the remembered placement.
#include "TUtilMainForm.h"

#include "ApplicationTitle.h"
#include "ErrorReport.h"
#include "PlacementRules.h"
#include "ScreenScale.h"
#include "base/Exception.h"

#include <QGuiApplication>
#include <QScreen>
#include <QSettings>
#include <optional>

namespace {
const char* const SettingsOrganisation = "Mervale";
constexpr int MinimumWidth = 350;
constexpr int MinimumHeight = 250;

// A stored value as a 32-bit integer; no value gives nothing, any other content is an error that
// names the value.
std::optional<int> ReadInteger(QSettings& key, const char* name) {
    if (!key.contains(QLatin1String(name)))
        return std::nullopt;
    const QVariant value = key.value(QLatin1String(name));
    bool ok = false;
    // The text form is parsed whether the settings store returned a string or a number. " 42 "
    // gives 42, while an empty text, "0x10" or "3000000000" leaves ok false and ends in the
    // exception.
    const int number = value.typeId() == QMetaType::QString || value.canConvert<QString>()
                           ? value.toString().trimmed().toInt(&ok, 10)
                           : 0;
    if (!ok)
        throw Exception(Format("Invalid data type for '%s': the stored value \"%s\" is not an integer", name,
                               value.toString().toUtf8().constData()));
    return number;
}

QList<QRect> AvailableScreens() {
    QList<QRect> screens;
    for (const QScreen* screen : QGuiApplication::screens())
        screens << screen->availableGeometry();
    return screens;
}
} // namespace

void TUtilMainForm::FormCreate() {
    if (FCreated)
        return;
    // Set before the work, so the call from showEvent does nothing once a derived constructor has
    // made its own.
    FCreated = true;
    SetApplicationTitle(ApplicationTitle() + QLatin1Char(' ') + GetVersionText(false));
    setWindowTitle(ApplicationTitle());
    const int dpi = LayoutPixelsPerInch();
    // At 144 dpi the minimum becomes 525 by 375. It must be set before LoadSettings, which passes
    // minimumSize() to the size correction.
    const int minimumHeight = MulDiv(MinimumHeight, dpi, 96);
    const int minimumWidth = MulDiv(MinimumWidth, dpi, 96);
    setMinimumSize(minimumWidth, minimumHeight);

    // Kept for the destructor, where a virtual call no longer reaches a derived GetAppName.
    FCreateAppName = GetAppName();
    QSettings key(QLatin1String(SettingsOrganisation), FCreateAppName);
    // Returning here leaves FPositionLoaded false, so showEvent centres a window in the normal
    // state.
    if (key.childKeys().isEmpty())
        return; // no key: designed size and state
    RunReported(this, [&] { LoadSettings(key); });
}

void TUtilMainForm::FormDestroy() {
    if (FPlacementStored)
        return;
    StorePlacement(GetAppName());
}

void TUtilMainForm::StorePlacement(const QString& appName) {
    // Set before the attempt, so a store that fails on closing is not repeated by the destructor.
    FPlacementStored = true;
    RunReported(this, [&] {
        QSettings key(QLatin1String(SettingsOrganisation), appName);
        // When called from the destructor, this runs the base SaveSettings even if a derived class
        // overrides it.
        SaveSettings(key);
        key.sync(); // a store that cannot be written is not reported
    });
}

void TUtilMainForm::SaveSettings(QSettings& key) {
    const Qt::WindowStates state = windowState();
    int stateNumber = 0;
    // Minimized is tested first because Qt can report it together with maximized. Full screen is
    // stored as 2 and so comes back as maximized.
    if (state & Qt::WindowMinimized)
        stateNumber = 1;
    else if (state & (Qt::WindowMaximized | Qt::WindowFullScreen))
        stateNumber = 2;
    // In the other states the geometry is not that of the normal window, so the values already in
    // the key stay as they are.
    if (stateNumber == 0) {
        // Position of the frame, size of the client area: both are what move() and resize() take
        // back, so the placement survives a round trip whatever the window manager's frame.
        key.setValue(QStringLiteral("Top"), pos().y());
        key.setValue(QStringLiteral("Left"), pos().x());
        key.setValue(QStringLiteral("Width"), width());
        key.setValue(QStringLiteral("Height"), height());
    }
    key.setValue(QStringLiteral("State"), stateNumber);
}

void TUtilMainForm::LoadSettings(QSettings& key) {
    if (const std::optional<int> state = ReadInteger(key, "State")) {
        switch (CorrectedWindowState(*state)) {
        case 1: setWindowState(Qt::WindowMinimized); break;
        case 2: setWindowState(Qt::WindowMaximized); break;
        default: setWindowState(Qt::WindowNoState); break;
        }
    }
    if (windowState() != Qt::WindowNoState)
        return;
    // All four values are read before any is applied: if one of them throws, size and position
    // stay untouched, though the state above has already been set.
    const std::optional<int> top = ReadInteger(key, "Top");
    const std::optional<int> left = ReadInteger(key, "Left");
    const std::optional<int> storedWidth = ReadInteger(key, "Width");
    const std::optional<int> storedHeight = ReadInteger(key, "Height");

    const QScreen* screen = QGuiApplication::primaryScreen();
    const QSize size = CorrectedSize(QSize(storedWidth.value_or(width()), storedHeight.value_or(height())),
                                     minimumSize(), screen ? screen->availableSize() : QSize());
    resize(size);
    // One stored coordinate is enough; the missing one keeps its current value. A position that
    // fails the screen check is dropped, and showEvent then centres the window at the restored
    // size.
    if (top || left) {
        const QPoint position(left.value_or(pos().x()), top.value_or(pos().y()));
        if (LiesOnVisibleScreen(QRect(position, size), AvailableScreens())) {
            move(position);
            FPositionLoaded = true;
        }
    }
}

void TUtilMainForm::CentreOnScreen() {
    const QScreen* screen = QGuiApplication::primaryScreen();
    if (!screen)
        return;
    const QRect area = screen->availableGeometry();
    // On an available area of 1920 by 1040 at the origin, center() is (959, 519), so a 442 by 273
    // window moves to (738, 383).
    move(area.center() - QPoint(width() / 2, height() / 2));
}
