// A damaged settings file must not keep the window from opening: each stored value that is no 32-bit
// integer is reported once with a message naming it, and values that are integers but out of range
// are corrected without a word. The window comes up with its title, caption and minimum size either way.

#include "ShellFixture.h"
#include "TestForm.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QScreen>

namespace {

class SettingsJunk : public ShellFixture {
protected:
    // Writes the settings file of the test window byte for byte, as a damaged file would read.
    void WriteRawSettings(const QByteArray& contents) {
        const QString path = Key(QStringLiteral("shelltest")).fileName();
        ASSERT_TRUE(QDir().mkpath(QFileInfo(path).path()));
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        ASSERT_EQ(file.write(contents), contents.size());
    }

    // The window opened as designed apart from its placement: title, caption, minimum size, and a
    // size that fits the minimum.
    static void ExpectOpened(TTestForm& form) {
        form.show();
        EXPECT_EQ(form.windowTitle(), QStringLiteral("Ornavo ") + form.GetVersionText(false));
        EXPECT_GE(form.width(), form.minimumWidth());
        EXPECT_GE(form.height(), form.minimumHeight());
        EXPECT_TRUE(form.isVisible());
    }
};

struct TJunkCase {
    const char* Name;
    const char* Contents;
    const char* Reported; // the value the message must name; nullptr when nothing is to be reported
};

const TJunkCase JunkCases[] = {
    {"rectangle", "[General]\nWidth=@Rect(1 2 3 4)\n", "Width"},
    {"fraction", "[General]\nHeight=1.5\n", "Height"},
    {"empty", "[General]\nTop=\n", "Top"},
    {"boolean", "[General]\nState=true\n", "State"},
    {"list", "[General]\nLeft=1, 2\n", "Left"},
    {"beyond 32 bits", "[General]\nState=2147483648\n", "State"},
    {"hexadecimal", "[General]\nWidth=0x200\n", "Width"},
    {"smallest integer", "[General]\nWidth=-2147483648\nHeight=-1\n", nullptr},
    {"unknown state", "[General]\nState=-7\n", nullptr},
    {"other names only", "[General]\nColour=red\n[Other]\nWidth=wide\n", nullptr},
};

} // namespace

TEST_F(SettingsJunk, EachMistypedValueIsReportedOnceAndTheWindowOpens) {
    for (const TJunkCase& junk : JunkCases) {
        SCOPED_TRACE(junk.Name);
        WriteRawSettings(junk.Contents);
        Desktop.Fake.Messages.clear();
        SetApplicationTitle(QStringLiteral("Ornavo")); // each window adds the version to the title
        TTestForm form;
        ExpectOpened(form);
        if (!junk.Reported) {
            EXPECT_TRUE(Desktop.Fake.Messages.empty());
            continue;
        }
        ASSERT_EQ(Desktop.Fake.Messages.size(), 1u);
        EXPECT_EQ(Desktop.Fake.Messages[0].first, TShellSeam::TMessageKind::Error);
        const QString message = Desktop.Fake.Messages[0].second;
        EXPECT_TRUE(message.contains(QLatin1Char('\'') + QLatin1String(junk.Reported) + QLatin1Char('\'')))
            << message.toStdString();
        form.hide();
    }
}

TEST_F(SettingsJunk, HugeStoredSizeStillGivesAWindowThatFitsTheScreen) {
    WriteRawSettings("[General]\nState=0\nWidth=2147483647\nHeight=99999999\n");
    TTestForm form;
    ExpectOpened(form);
    EXPECT_TRUE(Desktop.Fake.Messages.empty());
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    EXPECT_LE(form.width(), screen.width());
    EXPECT_LE(form.height(), screen.height());
}

TEST_F(SettingsJunk, BinaryGarbageFileOpensTheWindowWithAtMostOneMessage) {
    QByteArray garbage;
    for (int i = 0; i < 4096; ++i)
        garbage += static_cast<char>((i * 7919 + 13) % 256);
    garbage += "\n[General]\nWidth=\x01\xff\xfe\nState=\x80\n";
    WriteRawSettings(garbage);
    TTestForm form;
    ExpectOpened(form);
    ASSERT_LE(Desktop.Fake.Messages.size(), 1u);
    if (!Desktop.Fake.Messages.empty()) {
        EXPECT_TRUE(Desktop.Fake.Messages[0].second.contains(QStringLiteral("'State'")) ||
                    Desktop.Fake.Messages[0].second.contains(QStringLiteral("'Width'")))
            << Desktop.Fake.Messages[0].second.toStdString();
    }
}
