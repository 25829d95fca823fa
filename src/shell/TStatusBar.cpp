/*
 * Draws a row of sunken panels and keeps a spoken description of them in step. The setters return
 * early when nothing changes, otherwise rebuild that description and, where the picture is
 * affected, ask for a repaint. Painting and the partial repaint after a text change both take
 * their geometry from PanelRect, so the two must keep agreeing on it. A panel index out of range
 * throws std::out_of_range from at().
 */
#include "TStatusBar.h"

#include "ScreenScale.h"

#include <QPainter>
#include <QStyle>
#include <QStringList>
#include <QStyleOption>
#include <qdrawutil.h>

namespace {
constexpr int Bevel = 1;   // sunken frame around each panel
constexpr int Gap = 2;     // space between panels
} // namespace

TStatusBar::TStatusBar(QWidget* parent, std::vector<int> designWidths) : QWidget(parent) {
    for (int width : designWidths)
        FPanels.push_back({ScaleToScreen(width), QString(), TPanelStyle::Text, QString()});
    setBackgroundRole(QPalette::Button);
    setAutoFillBackground(true);
    setAccessibleName(QStringLiteral("Status"));
}

void TStatusBar::SetPanelAccessibleText(int panel, const QString& text) {
    if (FPanels.at(panel).AccessibleText == text)
        return;
    FPanels.at(panel).AccessibleText = text;
    UpdateAccessibleText();
}

void TStatusBar::UpdateAccessibleText() {
    QStringList parts;
    for (const TPanel& panel : FPanels) {
        // An owner-drawn panel is described by its accessible text alone; a text panel falls back
        // on it only while its own text is empty. Text made of blanks trims to nothing, and the
        // panel is then left out.
        const QString text = panel.Style == TPanelStyle::OwnerDraw || panel.Text.isEmpty() ? panel.AccessibleText
                                                                                          : panel.Text.trimmed();
        if (!text.isEmpty())
            parts << text;
    }
    setAccessibleDescription(parts.join(QStringLiteral("; ")));
}

int TStatusBar::PanelCount() const {
    return static_cast<int>(FPanels.size());
}

QString TStatusBar::PanelText(int panel) const {
    return FPanels.at(panel).Text;
}

void TStatusBar::SetPanelText(int panel, const QString& text) {
    if (FPanels.at(panel).Text == text)
        return;
    FPanels.at(panel).Text = text;
    UpdateAccessibleText();
    update(PanelRect(panel).adjusted(-Bevel, -Bevel, Bevel, Bevel));
}

TPanelStyle TStatusBar::PanelStyle(int panel) const {
    return FPanels.at(panel).Style;
}

void TStatusBar::SetPanelStyle(int panel, TPanelStyle style) {
    if (FPanels.at(panel).Style == style)
        return;
    FPanels.at(panel).Style = style;
    UpdateAccessibleText();
    update();
}

QRect TStatusBar::PanelRect(int panel) const {
    int left = 0;
    for (int index = 0; index < panel; ++index)
        left += FPanels.at(index).Width;
    const bool last = panel + 1 == PanelCount();
    // With scaled widths 100 and 50 in a bar 442 wide and 19 high, panel 0 spans x 1 to 97 and y 3
    // to 17; panel 1 starts at x 101 and, being last, ignores its 50 and ends at 440. Both corners
    // of the QRect are inclusive.
    const int right = last ? width() : left + FPanels.at(panel).Width;
    // Inner rectangle: inside the bevel, leaving the gap to the next panel.
    return QRect(QPoint(left + Bevel, Gap + Bevel), QPoint(right - (last ? 1 : Gap) - Bevel, height() - 1 - Bevel));
}

void TStatusBar::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    for (int panel = 0; panel < PanelCount(); ++panel) {
        const QRect inner = PanelRect(panel);
        // The last panel gets a negative width when the bar is narrower than the panels before it.
        if (inner.width() <= 0)
            continue;
        const QRect frame = inner.adjusted(-Bevel, -Bevel, Bevel, Bevel);
        qDrawShadePanel(&painter, frame, palette(), true, Bevel);
        // Keeps the clip, and any pen or font the handler sets, from reaching the next panel.
        painter.save();
        painter.setClipRect(inner);
        painter.setFont(font());
        painter.setBrush(palette().brush(QPalette::Button));
        if (FPanels[panel].Style == TPanelStyle::OwnerDraw) {
            if (OnDrawPanel)
                OnDrawPanel(*this, panel, painter, inner);
        } else {
            painter.setPen(palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled, QPalette::WindowText));
            painter.drawText(inner.adjusted(1, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                             FPanels[panel].Text);
        }
        painter.restore();
    }
}
