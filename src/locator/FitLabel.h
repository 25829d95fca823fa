#pragma once
// Sizes caption labels to their texts, as labels that size themselves would, within the room their
// design leaves before the next control.

#include <initializer_list>

class QLabel;
class TAnchorLayout;

struct TLabelPlace {
    QLabel* Label;
    int Left, Top, Width, Height; // 96-dpi design pixels
    int Room;                     // design width available before the next control
};

// Places each label at its design position, anchored left and top, as wide as its text but at least
// its design width and at most its room. When a text is wider than its room, because the user's font
// is wider than the one the design was made for, all the labels get one smaller font in which every
// caption fits (not below 8 pixels), so that no caption is cut off and they still look alike.
void FitLabels(TAnchorLayout& layout, std::initializer_list<TLabelPlace> places);
