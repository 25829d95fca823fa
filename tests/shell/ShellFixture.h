#pragma once
// Common ground for the window tests: a fake desktop seam, a private settings folder, the title the
// program entry sets, and the C locale (point as decimal separator) unless a test picks another.

#include "ApplicationTitle.h"
#include "shell/FakeSeam.h"
#include "support/QtEnvironment.h"
#include "support/TempFiles.h"

#include <QLocale>
#include <QSettings>
#include <gtest/gtest.h>

class ShellFixture : public ::testing::Test {
protected:
    void SetUp() override {
        const QString settings = QString::fromStdString(FSettingsDir.Path());
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, settings);
        QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, settings);
        QLocale::setDefault(QLocale::c());
        SetApplicationTitle(QStringLiteral("Ornavo"));
    }
    void TearDown() override { QLocale::setDefault(QLocale::c()); }

    // The settings key of a window named appName, as the window reads and writes it.
    static QSettings Key(const QString& appName) { return QSettings(QStringLiteral("Mervale"), appName); }

    TFakeSeamScope Desktop;
    testsupport::TTempFolder FSettingsDir;
};
