// The window after construction: boxes, captions, layout, tab order; and a database that fails to load.
#include "LocatorFixture.h"

#include "ScreenScale.h"
#include "TStatusBar.h"
#include "address/AddressText.h"
#include "format/DatabasePath.h"
#include "model/IPv4Database.h"
#include "base/Exception.h"

#include <QCoreApplication>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTest>
#include <QTimer>

using StartupTest = LocatorFixture;

// Both boxes must hold CountryCount() entries. The counts are ASSERTs, so the lookups below never
// run on boxes of another length.
TEST_F(StartupTest, BoxesOfferEveryCountrySortedWithItsCode) {
    auto form = MakeForm();
    const int countries = form->Database().CountryCount();
    ASSERT_EQ(countries, 245);
    ASSERT_EQ(form->DomainBox->count(), countries);
    ASSERT_EQ(form->CountryBox->count(), countries);

    // Alphabetical by text, not in the database's order by code.
    EXPECT_EQ(form->DomainBox->itemText(0), "AD");
    EXPECT_EQ(form->CountryBox->itemText(0), "Afghanistan");
    // The UK entry is placed by its shown text: sorted by its code GB it would come before UG and
    // fail here. findText gives -1 for a missing text, which makes the right-hand side of each
    // comparison fail if its entry is absent.
    EXPECT_LT(form->DomainBox->findText("UG"), form->DomainBox->findText("UK"));
    EXPECT_LT(form->DomainBox->findText("UK"), form->DomainBox->findText("UM"));
    EXPECT_LT(form->DomainBox->findText("FR"), form->DomainBox->findText("FX"));

    // The item carries the country's code, whatever its text.
    EXPECT_EQ(form->DomainBox->itemData(form->DomainBox->findText("UK")).toInt(), PackCode('G', 'B'));
    EXPECT_EQ(form->CountryBox->itemData(form->CountryBox->findText("United Kingdom")).toInt(), PackCode('G', 'B'));
    // JE is listed as a domain but carries the packed code of two dashes, so the code must be
    // taken from the item data and never rebuilt from the text.
    EXPECT_EQ(form->DomainBox->itemData(form->DomainBox->findText("JE")).toInt(), PackCode('-', '-'));
    EXPECT_EQ(form->CountryBox->itemData(form->CountryBox->findText("Japan")).toInt(), PackCode('J', 'P'));
}

TEST_F(StartupTest, StartsIdleWithNothingSelected) {
    auto form = MakeForm();
    // By default QComboBox selects the first item as soon as an empty box is filled, so -1 has to
    // be brought about on purpose.
    EXPECT_EQ(form->DomainBox->currentIndex(), -1);
    EXPECT_EQ(form->CountryBox->currentIndex(), -1);
    EXPECT_EQ(form->ListBox->count(), 0);
    EXPECT_FALSE(form->WhoisButton->isEnabled());
    EXPECT_TRUE(form->WhoisPage().isEmpty());
    EXPECT_FALSE(form->Busy());
    EXPECT_FALSE(form->DomainBox->isEditable());
    EXPECT_FALSE(form->CountryBox->isEditable());
    // Extended selection lets Ctrl and Shift pick several rows, which Select All in the popup menu
    // relies on too.
    EXPECT_EQ(form->ListBox->selectionMode(), QAbstractItemView::ExtendedSelection);
    EXPECT_TRUE(form->Timer->isActive());
    EXPECT_EQ(form->Timer->interval(), 1000);
    EXPECT_EQ(form->GetAppName(), "zelk");
}

TEST_F(StartupTest, CaptionsAndButtons) {
    auto form = MakeForm();
    // text() returns the ampersand that marks the mnemonic, so the expected captions contain it.
    EXPECT_EQ(form->StartButton->text(), "&Locate");
    EXPECT_TRUE(form->StartButton->isDefault());
    EXPECT_EQ(form->WhoisButton->text(), "IP &Whois");
    EXPECT_EQ(form->CloseButton->text(), "Close");
    EXPECT_EQ(form->IPLabel->text(), "IP-address or Hostname");
    EXPECT_EQ(form->DomainLabel->text(), "Domain");
    EXPECT_EQ(form->CountryLabel->text(), "&Country");
    // A label's mnemonic moves the focus to its buddy, so Alt+C reaches the country box only while
    // both the ampersand and the buddy are kept.
    EXPECT_EQ(form->IPLabel->buddy(), form->IPEdit);
    EXPECT_EQ(form->DomainLabel->buddy(), form->DomainBox);
    EXPECT_EQ(form->CountryLabel->buddy(), form->CountryBox);
    const QList<QAction*> items = form->PopupMenu->actions();
    // The separator is an action as well, hence four entries for three commands. The ASSERT
    // protects the indexing that follows.
    ASSERT_EQ(items.size(), 4);
    EXPECT_EQ(items[0], form->CopyMenuItem);
    EXPECT_EQ(items[0]->text(), "&Copy");
    EXPECT_EQ(items[0]->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_C));
    EXPECT_EQ(items[1], form->SelectMenuItem);
    EXPECT_EQ(items[1]->text(), "Select &All");
    EXPECT_EQ(items[1]->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_A));
    EXPECT_TRUE(items[2]->isSeparator());
    EXPECT_EQ(items[3], form->BulkMenuItem);
    EXPECT_EQ(items[3]->text(), "Locate &many...");
    EXPECT_EQ(items[3]->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_M));
}

TEST_F(StartupTest, ButtonRowAndPanelSitWhereDesigned) {
    auto form = MakeForm();
    // The expected values go through ScaleToScreen one by one, so the test holds at other screen
    // resolutions, and position and size are rounded separately.
    auto at = [](int design) { return ScaleToScreen(design); };
    EXPECT_EQ(form->StartButton->geometry(), QRect(at(8), at(220), at(75), at(25)));
    EXPECT_EQ(form->WhoisButton->geometry(), QRect(at(88), at(220), at(75), at(25)));
    EXPECT_EQ(form->CloseButton->geometry(), QRect(at(168), at(220), at(75), at(25)));
    EXPECT_EQ(form->MainPanel->geometry(), QRect(at(8), at(8), at(426), at(201)));
    // Geometry is relative to the parent widget, so moving a control to another parent would shift
    // it even with unchanged numbers.
    EXPECT_EQ(form->ListBox->parentWidget(), form->MainPanel);
    EXPECT_EQ(form->IPEdit->parentWidget(), form->MainPanel);
    EXPECT_EQ(form->WhoisButton->parentWidget(), form.get());
}

TEST_F(StartupTest, AnchorsFollowAResize) {
    auto form = MakeForm();
    form->show();
    // The rectangles are recorded only after the window is exposed, because showing it can still
    // lead to layout events that move the controls.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(form.get()));
    const QRect list = form->ListBox->geometry();
    const QRect country = form->CountryBox->geometry();
    const QRect domain = form->DomainBox->geometry();
    const QRect whois = form->WhoisButton->geometry();
    // The growth differs per axis, 100 and 60, so mixing up width and height would show. Below,
    // adjusted moves only the right and bottom edges, while translated moves the whole rectangle
    // and keeps its size.
    form->resize(form->width() + 100, form->height() + 60);
    QCoreApplication::processEvents();

    // The panel and the list stretch both ways; the country box only in width; the domain box stays;
    // the whois button keeps its distance to the bottom.
    EXPECT_EQ(form->ListBox->geometry(), list.adjusted(0, 0, 100, 60));
    EXPECT_EQ(form->CountryBox->geometry(), country.adjusted(0, 0, 100, 0));
    EXPECT_EQ(form->DomainBox->geometry(), domain);
    EXPECT_EQ(form->WhoisButton->geometry(), whois.translated(0, 60));
}

TEST_F(StartupTest, TabOrder) {
    auto form = MakeForm();
    // The focusable controls in the order the Tab key visits them, from the close button on.
    QList<QWidget*> order;
    QWidget* widget = form->CloseButton;
    // The focus chain is a ring that also holds widgets Tab does not stop at. The walk ends at six
    // hits, and the guard ends it after 100 steps if too few widgets qualify.
    for (int guard = 0; guard < 100 && order.size() < 6; ++guard) {
        // Stronger policies such as StrongFocus contain the TabFocus bit, so the bit is tested
        // instead of comparing for equality. Only the policy counts here, so the whois button is
        // listed although it is disabled at startup.
        if (widget->focusPolicy() & Qt::TabFocus)
            order << widget;
        widget = widget->nextInFocusChain();
    }
    const QList<QWidget*> expected{form->CloseButton, form->IPEdit, form->DomainBox,
                                   form->CountryBox,  form->ListBox, form->WhoisButton};
    EXPECT_EQ(order, expected);
}

TEST_F(StartupTest, MissingDatabaseRaisesTheLoadersMessage) {
    const std::string missing = FDataDir.Path("none.ip4");
    try {
        // The constructor itself has to throw. FAIL() records the failure and returns from the
        // test, and an exception of another type passes the handler and is reported by the test
        // framework.
        TZelkMainForm form(missing);
        FAIL() << "constructed without a database";
    } catch (const Exception& error) {
        // Only the path is looked for, so the rest of the message may change.
        EXPECT_NE(std::string(error.what()).find(missing), std::string::npos) << error.what();
    }
}

TEST_F(StartupTest, BadDatabaseRaisesTheLoadersMessage) {
    // Here the path leads to contents the loader rejects, and the message is compared in full,
    // path included.
    WriteDatabase(FDatabasePath, "XXXX100020030301arin|US|ipv4|3.0.0.0|256|19880223|assigned\n");
    try {
        TZelkMainForm form(FDatabasePath);
        FAIL() << "constructed over a bad file";
    } catch (const Exception& error) {
        EXPECT_EQ(std::string(error.what()),
                  "The file " + FDatabasePath + " is not valid or unknown IPv4 database file");
    }
}

TEST_F(StartupTest, DefaultDatabaseSitsBesideTheExecutable) {
    // applicationDirPath is the folder of the running test program, so the result must not depend
    // on the current directory.
    const QString expected = QCoreApplication::applicationDirPath() + "/country.ip4";
    EXPECT_EQ(QString::fromStdString(DefaultDatabasePath()), expected);
}

TEST_F(StartupTest, CaptionsFitTheirLabelsWithoutOverlapping) {
    auto form = MakeForm();
    for (QLabel* label : {form->IPLabel, form->DomainLabel, form->CountryLabel}) {
        QString shown = label->text();
        // The ampersand is not drawn, so it must not count towards the width.
        shown.remove('&');
        EXPECT_LE(QFontMetrics(label->font()).horizontalAdvance(shown), label->width()) << shown.toStdString();
    }
    // QRect::right() is left + width - 1. A label at 8 that is 100 wide has right() 107, so its
    // neighbour may start at 108, touching but not overlapping.
    EXPECT_LT(form->IPLabel->geometry().right(), form->DomainLabel->geometry().left());
    EXPECT_LT(form->DomainLabel->geometry().right(), form->CountryLabel->geometry().left());
    EXPECT_EQ(form->IPLabel->font(), form->CountryLabel->font());
}
