/*
 * Compares shots and their additions member by member, so that two are equal only when each stored
 * value matches. The operator for a shot relies on those of its blocks, such as the additions
 * below and the output and turntable in the header. A member added to either struct has to be
 * added here by hand, or a change to it goes unnoticed.
 */
#include "shot/shot.h"

#include <cmath>

namespace {

// A NaN is unequal to itself, so without the second test a shot with a NaN angle would differ from
// its own copy.
bool sameAngle(float a, float b) {
    return a == b || (std::isnan(a) && std::isnan(b));
}

} // namespace

bool operator==(const Shot& a, const Shot& b) {
    return a.Version == b.Version && a.FrontImageFile == b.FrontImageFile &&
           a.SideImageFile == b.SideImageFile && a.TopImageFile == b.TopImageFile &&
           a.OutputFolder == b.OutputFolder && a.SizeClass == b.SizeClass && a.FogPreset == b.FogPreset &&
           a.ShapeForm == b.ShapeForm && a.BackgroundColor == b.BackgroundColor &&
           a.ResultWidth == b.ResultWidth && a.ResultHeight == b.ResultHeight &&
           a.FieldWidth == b.FieldWidth && a.FieldHeight == b.FieldHeight && a.Thickness == b.Thickness &&
           a.Depth == b.Depth && a.VerticalShift == b.VerticalShift &&
           a.HorizontalShift == b.HorizontalShift && a.Turn == b.Turn && a.EyeAngle == b.EyeAngle &&
           sameAngle(a.SideAngle, b.SideAngle) && sameAngle(a.TiltAngle, b.TiltAngle) &&
           a.Additions == b.Additions && a.Look == b.Look && a.Output == b.Output &&
           a.Turntable == b.Turntable;
}

// The relative paths count too: filling or clearing them makes a shot differ from its earlier
// copy.
bool operator==(const ProjectAdditions& a, const ProjectAdditions& b) {
    return a.BackImageFile == b.BackImageFile && a.RightImageFile == b.RightImageFile &&
           a.BottomImageFile == b.BottomImageFile && a.PageEdges == b.PageEdges &&
           a.EdgeRounding == b.EdgeRounding && a.Book == b.Book && a.WrapCoverFile == b.WrapCoverFile &&
           a.WrapSpineLeft == b.WrapSpineLeft && a.WrapSpineRight == b.WrapSpineRight &&
           a.FrontImageRelative == b.FrontImageRelative && a.SideImageRelative == b.SideImageRelative &&
           a.TopImageRelative == b.TopImageRelative && a.BackImageRelative == b.BackImageRelative &&
           a.WrapCoverRelative == b.WrapCoverRelative && a.RightImageRelative == b.RightImageRelative &&
           a.BottomImageRelative == b.BottomImageRelative;
}
