/*
 * Paints the paper texture for page edges and cuts a wrap cover into back, spine and front. Spine
 * edges come from a box's proportions or a given width, and SplitWrapCover checks them before any
 * cut.
 */
#include "scene/bookfaces.h"

#include "picture/kubiqoerror.h"
#include "scene/glbmp.h"

#include <QString>
#include <algorithm>
#include <cmath>
#include <cstring>

namespace {
constexpr int PageColumns = 256, PageRows = 8;
constexpr int PageLinePeriod = 4; // columns from one page line to the next

// Copies columns left up to, not including, right, at 4 bytes a pixel. It checks no bounds itself,
// so callers must ensure 0 <= left < right <= wrap.Width.
void cutColumns(const TGLBMP& wrap, int left, int right, TGLBMP& part) {
    const int width = right - left;
    part.AllocatePixels(width, wrap.Height);
    for (int y = 0; y < wrap.Height; ++y)
        std::memcpy(part.Pixels.data() + size_t(y) * size_t(width) * 4,
                    wrap.Pixels.data() + (size_t(y) * size_t(wrap.Width) + size_t(left)) * 4,
                    size_t(width) * 4);
}
} // namespace

void MakePageEdgesPicture(TGLBMP& picture) {
    picture.AllocatePixels(PageColumns, PageRows);
    const double pi = std::acos(-1.0);
    for (int x = 0; x < PageColumns; ++x) {
        // A soft line between two pages, and the pages a little darker towards the covers.
        const double line = 0.5 + 0.5 * std::cos(2 * pi * x / PageLinePeriod);
        // Measured from column centres, so it is symmetrical: near 0 in the middle, 0.996 at both
        // outer columns.
        const double towardsCover = std::abs(2.0 * (x + 0.5) / PageColumns - 1.0);
        // The sixth power keeps the darkening near the covers: halfway out it takes off only about
        // 0.001. Shade stays between 0.82 and 1, so the bytes cannot overflow.
        const double shade = 1.0 - 0.10 * line - 0.08 * std::pow(towardsCover, 6);
        const uint8_t rgba[4] = {uint8_t(std::lround(246 * shade)), uint8_t(std::lround(242 * shade)),
                                 uint8_t(std::lround(230 * shade)), 255};
        for (int y = 0; y < PageRows; ++y)
            std::memcpy(picture.Pixels.data() + (size_t(y) * PageColumns + size_t(x)) * 4, rgba, 4);
    }
}

SpineEdges SpineEdgesForBox(int pictureWidth, double boxWidth, double boxThickness) {
    const double whole = 2 * boxWidth + boxThickness;
    const double share = whole > 0 ? boxThickness / whole : 0;
    // At least one column, even for zero thickness. A 100 by 20 box on 1100 pixels gives 20 / 220
    // of the width, so 100 columns, from 500 to 600.
    return CentredSpine(pictureWidth, std::max(1, int(std::lround(share * pictureWidth))));
}

SpineEdges CentredSpine(int pictureWidth, int spineWidth) {
    SpineEdges edges;
    // An odd remainder gives the front the extra column: 101 wide with a spine of 10 leaves 45 and
    // 46.
    edges.left = (pictureWidth - spineWidth) / 2;
    edges.right = edges.left + spineWidth;
    return edges;
}

bool IsValidSpine(const SpineEdges& spine, int pictureWidth) {
    return spine.left >= 1 && spine.right > spine.left && spine.right <= pictureWidth - 1;
}

void SplitWrapCover(const TGLBMP& wrap, const SpineEdges& spine, TGLBMP& back, TGLBMP& spineFace,
                    TGLBMP& front) {
    // Checked before cutting, so a refused cover leaves all three outputs untouched.
    if (!wrap.hasPixels() || !IsValidSpine(spine, wrap.Width))
        throw KubiqoError(
            QStringLiteral("The spine (columns %1 to %2) does not leave a back and a front in a "
                           "wrap cover %3 pixels wide")
                .arg(spine.left)
                .arg(spine.right)
                .arg(wrap.Width));
    cutColumns(wrap, 0, spine.left, back);
    cutColumns(wrap, spine.left, spine.right, spineFace);
    cutColumns(wrap, spine.right, wrap.Width, front);
}
