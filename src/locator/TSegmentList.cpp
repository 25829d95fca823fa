#include "TSegmentList.h"

#include <QMouseEvent>

TSegmentList::TSegmentList(QWidget* parent) : QListWidget(parent) {
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    // Every line has the same height: the view lays out a long list without measuring each line.
    setUniformItemSizes(true);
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
    if (line.isValid())
        selectionModel()->setCurrentIndex(line, QItemSelectionModel::NoUpdate);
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
