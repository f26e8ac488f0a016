#pragma once
// The faces a book has beyond its photos: the paper edges of its pages, and the back, spine and
// front cut from one wrap cover (the print file with all three side by side, left to right).
class TGLBMP;

// Off-white paper with fine page lines across the picture's width (its s direction), a little
// darker where the pages meet the covers.
void MakePageEdgesPicture(TGLBMP& picture);

// The spine's columns in a wrap cover: from `left` up to, not including, `right`.
struct SpineEdges {
    int left = 0, right = 0;
    int width() const { return right - left; }
    bool operator==(const SpineEdges& other) const { return left == other.left && right == other.right; }
};

// The spine in the middle of a cover `pictureWidth` pixels wide, with the share a box of these
// proportions gives it: thickness / (2 x width + thickness).
SpineEdges SpineEdgesForBox(int pictureWidth, double boxWidth, double boxThickness);
// A spine `spineWidth` pixels wide in the middle of the cover, back and front equally wide (one
// that leaves no back or front is not valid).
SpineEdges CentredSpine(int pictureWidth, int spineWidth);
// Whether the edges leave a back, a spine and a front of at least one column each.
bool IsValidSpine(const SpineEdges& spine, int pictureWidth);

// Cuts `wrap` into its back, spine and front. Throws KubiqoError when the edges are not valid
// for the picture or the parts cannot be held.
void SplitWrapCover(const TGLBMP& wrap, const SpineEdges& spine, TGLBMP& back, TGLBMP& spineFace,
                    TGLBMP& front);
