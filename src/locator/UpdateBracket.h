#pragma once
// Suspends a widget's redrawing for the life of the object, so a long fill repaints once at the end.

#include <QWidget>

class TUpdateBracket {
public:
    explicit TUpdateBracket(QWidget& widget) : FWidget(widget), FWasEnabled(widget.updatesEnabled()) {
        FWidget.setUpdatesEnabled(false);
    }
    ~TUpdateBracket() { FWidget.setUpdatesEnabled(FWasEnabled); }
    TUpdateBracket(const TUpdateBracket&) = delete;
    TUpdateBracket& operator=(const TUpdateBracket&) = delete;

private:
    QWidget& FWidget;
    bool FWasEnabled;
};
