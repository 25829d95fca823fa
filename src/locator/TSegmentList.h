#pragma once
// The locator's list of segment lines: a multi-select list whose drawing and item layout can be
// suspended together while a long fill appends lines. Every line is as wide as the widest, so that a
// long IPv6 line scrolls horizontally instead of being cut, and a line's tooltip shows it whole.

#include <QListWidget>

class TSegmentList : public QListWidget {
public:
    explicit TSegmentList(QWidget* parent);

    // While suspended the list shows an empty box and neither draws nor lays out its lines. A plain
    // list view lays out every line again at each event round after an insertion, which would make a
    // listing that processes events a thousand times quadratic in its length. Resuming lays out once.
    void SuspendUpdates();
    void ResumeUpdates();
    bool UpdatesSuspended() const { return FSuspended; }

    void doItemsLayout() override;

    // Empties the list, and appends a line, keeping the width of the widest line.
    void ClearLines();
    void AppendLine(const QString& line);
    // The width in pixels of the widest line appended since the last ClearLines.
    int WidestLine() const { return FWidest; }

protected:
    void paintEvent(QPaintEvent* event) override;
    // A right-click on a selected line opens the popup menu over the selection as it stands; on a line
    // that is not selected it first selects that line alone, as lists do.
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;

private:
    bool FSuspended = false;
    int FWidest = 0;
    qsizetype FLongest = 0; // characters of the longest line measured
    bool FLayoutPending = false;
};

// Suspends a segment list's updates for the life of the object: the list's update bracket.
class TUpdateBracket {
public:
    explicit TUpdateBracket(TSegmentList& list) : FList(list), FOuter(!list.UpdatesSuspended()) {
        if (FOuter)
            FList.SuspendUpdates();
    }
    ~TUpdateBracket() {
        if (FOuter)
            FList.ResumeUpdates();
    }
    TUpdateBracket(const TUpdateBracket&) = delete;
    TUpdateBracket& operator=(const TUpdateBracket&) = delete;

private:
    TSegmentList& FList;
    bool FOuter; // nested brackets leave the work to the outermost one
};
