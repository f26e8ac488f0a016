#pragma once
// How an exported picture is framed: as the view shows the box, or with the box (and what the
// studio look lays on the floor) fitted into the picture with a margin. A crop of the view's
// projection, never a change of the view's values.

struct PictureFrame {
    bool fitBox = false;   // false: the picture as the view shows it
    int marginPercent = 8; // of the picture's side, on the tighter axis, each side
};

// The margins a frame can have, in percent of a side.
constexpr int MinFrameMargin = 0, MaxFrameMargin = 40;
