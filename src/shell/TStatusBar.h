#pragma once
// A status bar with fixed-width panels; the last panel runs to the right end of the bar. A panel is
// either a text panel or owner-drawn: an owner-drawn panel is painted by the OnDrawPanel handler,
// on a painter that already carries the bar's font and a solid button-face brush, with the panel's
// inner rectangle.

#include <QString>
#include <QWidget>
#include <functional>
#include <vector>

class QPainter;

enum class TPanelStyle { Text, OwnerDraw };

class TStatusBar : public QWidget {
public:
    using TDrawPanel = std::function<void(TStatusBar& bar, int panel, QPainter& canvas, const QRect& rect)>;

    // Panel widths are in 96-dpi pixels and scaled to the screen.
    TStatusBar(QWidget* parent, std::vector<int> designWidths);

    int PanelCount() const;
    QString PanelText(int panel) const;
    void SetPanelText(int panel, const QString& text);
    TPanelStyle PanelStyle(int panel) const;
    void SetPanelStyle(int panel, TPanelStyle style);
    // What a screen reader hears of a panel besides its text (the progress of an owner-drawn panel).
    // The bar's accessible description holds the panels' texts, kept up to date.
    void SetPanelAccessibleText(int panel, const QString& text);
    // Inner rectangle of a panel (inside its bevel) for the bar's current size.
    QRect PanelRect(int panel) const;

    TDrawPanel OnDrawPanel;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    struct TPanel {
        int Width; // scaled
        QString Text;
        TPanelStyle Style = TPanelStyle::Text;
        QString AccessibleText;
    };
    void UpdateAccessibleText();
    std::vector<TPanel> FPanels;
};
