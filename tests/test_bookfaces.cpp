// A wrap cover cut into back, spine and front, the spine placed from the box's proportions, and
// the page-edge picture.
#include "picture/kubiqoerror.h"
#include "scene/bookfaces.h"
#include "scene/glbmp.h"

#include <algorithm>
#include <cstring>
#include <gtest/gtest.h>

namespace {
// Each column's red value is its index, so a part's columns tell where it was cut.
void columnPicture(TGLBMP& picture, int width, int height) {
    picture.AllocatePixels(width, height);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            uint8_t* p = picture.Pixels.data() + (size_t(y) * size_t(width) + size_t(x)) * 4;
            p[0] = uint8_t(x), p[1] = uint8_t(y), p[2] = 7, p[3] = 255;
        }
}
int redAt(const TGLBMP& picture, int x, int y) {
    return picture.Pixels[(size_t(y) * size_t(picture.Width) + size_t(x)) * 4];
}
} // namespace

TEST(BookFaces, AWrapCoverIsCutAtTheSpinesEdges) {
    TGLBMP wrap, back, spine, front;
    columnPicture(wrap, 100, 3);
    SplitWrapCover(wrap, SpineEdges{40, 55}, back, spine, front);
    EXPECT_EQ(back.Width, 40);
    EXPECT_EQ(spine.Width, 15);
    EXPECT_EQ(front.Width, 45);
    for (const TGLBMP* part : {&back, &spine, &front})
        EXPECT_EQ(part->Height, 3);
    EXPECT_EQ(redAt(back, 39, 2), 39);
    EXPECT_EQ(redAt(spine, 0, 1), 40);
    EXPECT_EQ(redAt(spine, 14, 1), 54);
    EXPECT_EQ(redAt(front, 0, 0), 55);
    EXPECT_EQ(redAt(front, 44, 2), 99);
    EXPECT_EQ(front.Pixels[(size_t(2) * 45 + 44) * 4 + 1], 2) << "rows stay in their order";

    // Edges that leave no back, no spine or no front are refused.
    for (const SpineEdges& bad :
         {SpineEdges{0, 10}, SpineEdges{10, 10}, SpineEdges{20, 10}, SpineEdges{50, 100}})
        EXPECT_THROW(SplitWrapCover(wrap, bad, back, spine, front), KubiqoError)
            << bad.left << "-" << bad.right;
}

TEST(BookFaces, TheSpinesShareComesFromTheBoxAndSitsInTheMiddle) {
    // thickness / (2 x width + thickness): 20 / (2 x 90 + 20) = 10 % of 1000 pixels.
    EXPECT_EQ(SpineEdgesForBox(1000, 90, 20), (SpineEdges{450, 550}));
    EXPECT_EQ(CentredSpine(1001, 101), (SpineEdges{450, 551}));
    EXPECT_TRUE(IsValidSpine(CentredSpine(1000, 998), 1000));
    EXPECT_FALSE(IsValidSpine(CentredSpine(1000, 999), 1000));
    EXPECT_FALSE(IsValidSpine(CentredSpine(1000, 1200), 1000));
    // A box without thickness still gets a spine of one column.
    EXPECT_EQ(SpineEdgesForBox(1000, 90, 0).width(), 1);
}

TEST(BookFaces, PageEdgesAreWarmPaperWithLinesAcrossTheWidth) {
    TGLBMP pages;
    MakePageEdgesPicture(pages);
    ASSERT_TRUE(pages.hasPixels());
    int lightest = 0, darkest = 255;
    for (int x = 0; x < pages.Width; ++x) {
        const uint8_t* p = pages.Pixels.data() + size_t(x) * 4;
        EXPECT_GT(p[0], p[2]) << "warm, not grey or blue";
        EXPECT_EQ(p[3], 255);
        lightest = std::max(lightest, int(p[0]));
        darkest = std::min(darkest, int(p[0]));
        // Every row alike: the lines run along t.
        for (int y = 1; y < pages.Height; ++y)
            EXPECT_EQ(
                std::memcmp(p, pages.Pixels.data() + (size_t(y) * size_t(pages.Width) + size_t(x)) * 4, 4),
                0);
    }
    EXPECT_GE(lightest, 235);
    EXPECT_GE(lightest - darkest, 15) << "the page lines show";
}
