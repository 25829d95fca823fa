#include "TSegmentList.h"

TSegmentList::TSegmentList(QWidget* parent) : QListWidget(parent) {
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    // Every line has the same height: the view lays out a long list without measuring each line.
    setUniformItemSizes(true);
}

void TSegmentList::SuspendUpdates() {
    FUpdatesWereEnabled = updatesEnabled();
    setUpdatesEnabled(false);
    FSuspended = true;
}

void TSegmentList::ResumeUpdates() {
    FSuspended = false;
    if (FLayoutPending) {
        FLayoutPending = false;
        doItemsLayout();
    }
    setUpdatesEnabled(FUpdatesWereEnabled);
}

void TSegmentList::doItemsLayout() {
    if (FSuspended) {
        FLayoutPending = true;
        return;
    }
    QListWidget::doItemsLayout();
}
