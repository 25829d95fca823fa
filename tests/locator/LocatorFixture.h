#pragma once
// A locator window over a small database file written for each test, with the fake desktop seam, a
// private settings folder and the C locale from the shell's fixture.

#include "TSegmentList.h"
#include "TZelkMainForm.h"
#include "shell/ShellFixture.h"
#include "support/TempFiles.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QListWidget>
#include <QStringList>
#include <memory>
#include <string>

inline constexpr int FrenchSegmentCount = 40;

// The fixture's delegation lines. FR has many segments, so that a listing can be aborted midway.
inline std::string FixtureDelegations() {
    std::string text =
        "2|test|20030301|12|19830101|20030228|+0000\n"
        "arin|*|ipv4|*|6|summary\n"
        "arin|US|ipv4|3.0.0.0|256|19880223|assigned\n"
        "arin|US|ipv4|4.0.0.0|65536|19921201|allocated\n"
        "arin|US|ipv4|8.8.8.0|256|19921201|allocated\n"
        "ripencc|uk|ipv4|62.0.0.0|4096|19970401|allocated\n"
        "apnic|JP|ipv4|210.128.0.0|65536|1997-04-01|allocated\n"
        "lacnic|BR|ipv4|200.0.0.0|256||allocated\n"
        "iana|DE|ipv4|10.0.0.0|65536|19810901|reserved\n"
        "ripencc|--|ipv4|193.0.0.0|256|20000101|allocated\n";
    for (int i = 0; i < FrenchSegmentCount; ++i)
        text += "ripencc|FR|ipv4|90.0." + std::to_string(i) + ".0|256|20010101|allocated\n";
    return text;
}

// A window that counts its rounds of event processing during a listing and, when told, presses the
// start button (then reading "Abort") in one of them, as a user would.
class TCountingForm : public TZelkMainForm {
public:
    using TZelkMainForm::TZelkMainForm;
    int Rounds = 0;
    int PressAbortInRound = 0; // 0: never
    QStringList StartCaptions; // caption of the start button in each round
    void ProcessPendingEvents() override {
        ++Rounds;
        StartCaptions << StartButton->text();
        if (Rounds == PressAbortInRound)
            StartButton->click();
        TZelkMainForm::ProcessPendingEvents();
    }
};

class LocatorFixture : public ShellFixture {
protected:
    void SetUp() override {
        ShellFixture::SetUp();
        FDatabasePath = FDataDir.Path("country.ip4");
        WriteDatabase(FDatabasePath, "IPDB10" "0" "x" "20030301" + FixtureDelegations());
    }

    static void WriteDatabase(const std::string& path, const std::string& content) {
        testsupport::WriteFile(path, content);
    }

    template <class TForm = TZelkMainForm> std::unique_ptr<TForm> MakeForm() {
        return std::make_unique<TForm>(FDatabasePath);
    }

    // Types the text and presses the start button, which reports errors as the running program does.
    static void Locate(TZelkMainForm& form, const QString& text) {
        form.IPEdit->setText(text);
        form.StartButton->click();
    }

    // An address typed, and what the window shows once it is located.
    struct TLocateCase {
        const char* Typed;
        const char* Shown; // the edit afterwards
        const char* Country;
        const char* Line;  // the segment's line, selected and current
        const char* Page;  // the registry's whois page, offered by the enabled button
    };

    // Locates the case's address and checks that it was found: no message, and all the window shows.
    void ExpectLocated(TZelkMainForm& form, const TLocateCase& c) {
        SCOPED_TRACE(c.Typed);
        Locate(form, c.Typed);
        EXPECT_TRUE(Desktop.Fake.Messages.empty());
        EXPECT_EQ(form.IPEdit->text(), c.Shown);
        EXPECT_EQ(form.CountryBox->currentText(), c.Country);
        EXPECT_EQ(SelectedLines(*form.ListBox), QStringList{c.Line});
        ASSERT_NE(form.ListBox->currentItem(), nullptr);
        EXPECT_EQ(form.ListBox->currentItem()->text(), c.Line);
        EXPECT_EQ(form.WhoisPage(), c.Page);
        EXPECT_TRUE(form.WhoisButton->isEnabled());
    }

    // A user's pick: the box's selection moves to the item with this text, and the box reports it.
    static void Pick(QComboBox& box, const QString& text) {
        const int index = box.findText(text);
        ASSERT_GE(index, 0) << text.toStdString();
        box.setCurrentIndex(index);
        emit box.activated(index);
    }

    static QStringList Lines(const QListWidget& list) {
        QStringList lines;
        for (int row = 0; row < list.count(); ++row)
            lines << list.item(row)->text();
        return lines;
    }

    static QStringList SelectedLines(const QListWidget& list) {
        QStringList lines;
        for (int row = 0; row < list.count(); ++row)
            if (list.item(row)->isSelected())
                lines << list.item(row)->text();
        return lines;
    }

    testsupport::TTempFolder FDataDir;
    std::string FDatabasePath;
};
