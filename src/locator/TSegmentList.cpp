#include "TSegmentList.h"

#include <algorithm>

#include <QAbstractItemView>
#include <QHelpEvent>
#include <QMouseEvent>
#include <QStyledItemDelegate>
#include <QToolTip>

namespace {

// Sizes every line to the widest one (the view takes one line's size for all), and gives each line its
// own text as tooltip.
class TSegmentLineDelegate : public QStyledItemDelegate {
public:
    explicit TSegmentLineDelegate(TSegmentList& list) : QStyledItemDelegate(&list), FList(list) {}

    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        QSize size = QStyledItemDelegate::sizeHint(option, index);
        // The margins the style puts around the text, on top of the widest text.
        const int margins = size.width() - option.fontMetrics.horizontalAdvance(index.data().toString());
        size.setWidth(std::max(size.width(), FList.WidestLine() + std::max(margins, 0)));
        return size;
    }

    bool helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
                   const QModelIndex& index) override {
        if (event->type() == QEvent::ToolTip && index.isValid()) {
            QToolTip::showText(event->globalPos(), index.data().toString(), view->viewport(), option.rect);
            return true;
        }
        return QStyledItemDelegate::helpEvent(event, view, option, index);
    }

private:
    TSegmentList& FList;
};

} // namespace

TSegmentList::TSegmentList(QWidget* parent) : QListWidget(parent) {
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    // Every line has the same height: the view lays out a long list without measuring each line.
    setUniformItemSizes(true);
    setItemDelegate(new TSegmentLineDelegate(*this));
    setTextElideMode(Qt::ElideNone);
    setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    setAccessibleName(QStringLiteral("Segments"));
}

void TSegmentList::ClearLines() {
    clear();
    FWidest = 0;
    FLongest = 0;
}

void TSegmentList::AppendLine(const QString& line) {
    addItem(line);
    // Measuring is costly next to appending: only lines about as long as the longest so far can be the
    // widest (a few characters of slack for a proportional font).
    if (line.size() + 3 < FLongest)
        return;
    FLongest = std::max(FLongest, line.size());
    FWidest = std::max(FWidest, fontMetrics().horizontalAdvance(line));
}

void TSegmentList::SuspendUpdates() {
    // A layout still due (after clearing the list, say) is done now, while it is cheap, so that the
    // scroll bars match the list as it stands.
    executeDelayedItemsLayout();
    FSuspended = true;
    viewport()->update();
}

void TSegmentList::ResumeUpdates() {
    FSuspended = false;
    if (FLayoutPending) {
        FLayoutPending = false;
        doItemsLayout();
    }
    viewport()->update();
}

void TSegmentList::doItemsLayout() {
    if (FSuspended) {
        FLayoutPending = true;
        return;
    }
    QListWidget::doItemsLayout();
}

void TSegmentList::paintEvent(QPaintEvent* event) {
    // The lines are not laid out while suspended, so none is drawn; the viewport's own background
    // fill leaves an empty box.
    if (FSuspended)
        return;
    QListWidget::paintEvent(event);
}

void TSegmentList::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::RightButton) {
        QListWidget::mousePressEvent(event);
        return;
    }
    const QModelIndex line = indexAt(event->position().toPoint());
    if (line.isValid()) {
        if (!selectionModel()->isSelected(line))
            selectionModel()->select(line, QItemSelectionModel::ClearAndSelect);
        selectionModel()->setCurrentIndex(line, QItemSelectionModel::NoUpdate);
    }
    event->accept();
}

void TSegmentList::mouseReleaseEvent(QMouseEvent* event) {
    // The view would finish on release a selection that the press began.
    if (event->button() == Qt::RightButton) {
        event->accept();
        return;
    }
    QListWidget::mouseReleaseEvent(event);
}

void TSegmentList::mouseDoubleClickEvent(QMouseEvent* event) {
    if (event->button() == Qt::RightButton) {
        mousePressEvent(event);
        return;
    }
    QListWidget::mouseDoubleClickEvent(event);
}
