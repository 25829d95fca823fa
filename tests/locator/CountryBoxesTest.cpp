// The domain and country boxes as the user meets them: one item per place with a domain for each,
// a short list popup in every style, and no pick from a stray wheel.
#include "LocatorFixture.h"

#include "address/AddressText.h"
#include "core/DatabaseFixture.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QStyle>
#include <QStyleFactory>
#include <QTest>
#include <QWheelEvent>
#include <QtTest/qtestspontaneevent.h>

using CountryBoxesTest = LocatorFixture;

namespace {

// Guernsey as files built from the registries carry it: a country of its own with code GG and no
// domain. One segment each for GG and for the built-in "--" rows.
std::string GuernseyBody() {
    return fixture::TBinaryBody()
        .Count(0)
        .Count(1)
        .Country("GG", "Guernsey")
        .Count(2)
        .Block(StrToIPv4("46.235.128.0"), 2048, 20100101, "GG", 3)
        .Block(StrToIPv4("193.0.0.0"), 256, 20000101, "--", 3)
        .Bytes();
}

int CountOf(const QComboBox& box, const QString& text) {
    int count = 0;
    for (int i = 0; i < box.count(); ++i)
        count += box.itemText(i) == text;
    return count;
}

// A wheel notch as the window system delivers it to the widget under the pointer.
void TurnWheel(QWidget& widget, int notches) {
    const QPointF at = QRectF(widget.rect()).center();
    QWheelEvent wheel(at, widget.mapToGlobal(at), QPoint(), QPoint(0, -120 * notches), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    QSpontaneKeyEvent::setSpontaneous(&wheel);
    QApplication::instance()->notify(&widget, &wheel);
}

// Restores the application's style however a test ends.
class TStyleScope {
public:
    TStyleScope() : FName(QApplication::style()->name()) {}
    ~TStyleScope() { QApplication::setStyle(FName); }
    TStyleScope(const TStyleScope&) = delete;
    TStyleScope& operator=(const TStyleScope&) = delete;

private:
    QString FName;
};

} // namespace

TEST_F(CountryBoxesTest, AnAddedCountryAppearsOnceWithItsCodeAsDomain) {
    WriteDatabase(FDatabasePath, fixture::File("IPBB", '0', GuernseyBody()));
    auto form = MakeForm();
    for (int i = 0; i < form->DomainBox->count(); ++i)
        EXPECT_EQ(form->DomainBox->itemText(i).size(), 2) << "item " << i;
    EXPECT_EQ(CountOf(*form->CountryBox, "Guernsey"), 1);
    EXPECT_EQ(CountOf(*form->DomainBox, "GG"), 1);

    Pick(*form->DomainBox, "GG");
    EXPECT_EQ(Lines(*form->ListBox), QStringList{"46.235.128.0 - 46.235.135.255"});
    EXPECT_EQ(form->CountryBox->currentText(), "Guernsey");
    Pick(*form->CountryBox, "Guernsey");
    EXPECT_EQ(Lines(*form->ListBox), QStringList{"46.235.128.0 - 46.235.135.255"});
    EXPECT_EQ(form->DomainBox->currentText(), "GG");

    // A "--" row that no added country replaces behaves as before: it lists the segments of "--",
    // and each box shows its first "--" item.
    Pick(*form->CountryBox, "Jersey");
    EXPECT_EQ(Lines(*form->ListBox), QStringList{"193.0.0.0 - 193.0.0.255"});
    EXPECT_EQ(form->DomainBox->currentText(), "FX");
    EXPECT_EQ(form->CountryBox->currentText(), "France, Metropolitan");
}

TEST_F(CountryBoxesTest, BoxesOpenAsAShortListBelowOrAboveInEveryStyle) {
    const TStyleScope styleScope;
    const QStringList styles = QStyleFactory::keys();
    ASSERT_FALSE(styles.isEmpty());
    for (const QString& style : styles) {
        SCOPED_TRACE(style.toStdString());
        QApplication::setStyle(style);
        auto form = MakeForm();
        form->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(form.get()));
        const QRect screen = form->screen()->availableGeometry();
        for (QComboBox* box : {form->DomainBox, form->CountryBox}) {
            for (const bool nearBottom : {false, true}) {
                SCOPED_TRACE(nearBottom ? "near the bottom" : "near the top");
                // The box's top 10 pixels from the top of the screen, or 100 from its bottom.
                const int boxBelowForm = box->mapToGlobal(QPoint(0, 0)).y() - form->y();
                const int boxTop = nearBottom ? screen.bottom() - 100 : screen.top() + 10;
                form->move(screen.left() + 10, boxTop - boxBelowForm);
                QCoreApplication::processEvents();
                box->showPopup();
                QAbstractItemView* view = box->view();
                QWidget* popup = view->window();
                ASSERT_TRUE(popup->isVisible());
                const int rows = view->viewport()->height() / view->sizeHintForRow(0);
                EXPECT_LE(rows, 16);
                EXPECT_GE(rows, 15);
                EXPECT_TRUE(view->verticalScrollBar()->isVisible());
                const QRect boxOnScreen(box->mapToGlobal(QPoint(0, 0)), box->size());
                if (nearBottom)
                    EXPECT_LE(popup->frameGeometry().bottom(), boxOnScreen.top()) << popup->frameGeometry().bottom();
                else
                    EXPECT_GE(popup->frameGeometry().top(), boxOnScreen.bottom()) << popup->frameGeometry().top();
                box->hidePopup();
            }
        }
    }
}

TEST_F(CountryBoxesTest, AWheelOverAClosedUnfocusedBoxChangesNothing) {
    auto form = MakeForm();
    form->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(form.get()));
    form->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));
    form->IPEdit->setText(QStringLiteral("62.0.0.1"));
    form->StartButton->click();
    ASSERT_EQ(form->CountryBox->currentText(), "United Kingdom");
    const QStringList lines = Lines(*form->ListBox);

    for (QComboBox* box : {form->CountryBox, form->DomainBox}) {
        for (const int notches : {1, -1}) {
            TurnWheel(*box, notches);
            EXPECT_FALSE(box->hasFocus());
            EXPECT_EQ(form->CountryBox->currentText(), "United Kingdom");
            EXPECT_EQ(form->DomainBox->currentText(), "UK");
            EXPECT_EQ(Lines(*form->ListBox), lines);
            EXPECT_TRUE(form->WhoisButton->isEnabled());
        }
    }

    // A box the user gave the focus still takes the wheel.
    form->CountryBox->setFocus();
    TurnWheel(*form->CountryBox, 1);
    EXPECT_NE(form->CountryBox->currentText(), "United Kingdom");
}
