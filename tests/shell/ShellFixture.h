#pragma once
// Common ground for the window tests: a fake desktop seam, a private settings folder, the title the
// program entry sets, and the C locale (point as decimal separator) unless a test picks another.

#include "ApplicationTitle.h"
#include "shell/FakeSeam.h"

#include <QLocale>
#include <QSettings>
#include <QTemporaryDir>
#include <gtest/gtest.h>

class ShellFixture : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(FSettingsDir.isValid());
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, FSettingsDir.path());
        QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, FSettingsDir.path());
        QLocale::setDefault(QLocale::c());
        SetApplicationTitle(QStringLiteral("Ornavo"));
    }
    void TearDown() override { QLocale::setDefault(QLocale::c()); }

    // The settings key of a window named appName, as the window reads and writes it.
    static QSettings Key(const QString& appName) { return QSettings(QStringLiteral("Mervale"), appName); }

    TFakeSeamScope Desktop;
    QTemporaryDir FSettingsDir;
};
