#include "TSegmentList.h"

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
