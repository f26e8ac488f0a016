// The bound book: boards that overhang a block of pages set back between them, a rounded spine
// whose photo runs round it evenly, a soft cover flush with its pages, and an outline (what the
// shadow, the reflection and the framing read) that is the bound book's, within the block's box.
#include "scene/boundbook.h"
#include "scene/roundedbox.h"
#include "scene/studiolook.h"

#include <algorithm>
#include <cmath>
#include <gtest/gtest.h>
#include <vector>

namespace {

SceneValues bookOf(BookBinding binding, float halfWidth, float halfHeight, float halfThick, int roundPercent = 0) {
    SceneValues v;
    v.HalfWidth = halfWidth, v.HalfHeight = halfHeight, v.HalfThick = halfThick;
    v.Binding = binding;
    v.EdgeRadiusPercent = roundPercent;
    return v;
}

struct Extent {
    float minX = 1e9f, maxX = -1e9f, maxY = -1e9f, maxZ = -1e9f;
};

Extent extentOf(const std::vector<BoxFace>& faces, bool (*wanted)(const BoxFace&)) {
    Extent e;
    for (const BoxFace& face : faces) {
        if (!wanted(face)) continue;
        for (const FaceCorner& c : face.corners) {
            e.minX = std::min(e.minX, c.x), e.maxX = std::max(e.maxX, c.x);
            e.maxY = std::max(e.maxY, std::abs(c.y)), e.maxZ = std::max(e.maxZ, std::abs(c.z));
        }
    }
    return e;
}

bool isPages(const BoxFace& face) {
    return face.slot == PagesSlot || face.slot == ForeEdgeSlot || face.slot == TopSlot || face.slot == BottomSlot;
}
bool isCover(const BoxFace& face) {
    return face.slot == FrontSlot || face.slot == BackSlot;
}
bool isAnything(const BoxFace&) {
    return true;
}

// The spine's outside: the side photo's faces that look out of the book (away from +x).
std::vector<BoxFace> spineOutsideOf(const std::vector<BoxFace>& faces) {
    std::vector<BoxFace> outside;
    for (const BoxFace& face : faces)
        if (face.slot == SideSlot && face.normal.x < -1e-3f && std::abs(face.normal.y) < 1e-3f)
            outside.push_back(face);
    return outside;
}

struct BookShapeCase {
    const char* what;
    float w, h, t;
};
const BookShapeCase Books[] = {
    {"the hard cover's start", 0.78f, 1.07f, 0.18f},
    {"a thick, square book", 1.0f, 1.0f, 0.6f},
    {"a thin, wide book", 1.2f, 0.8f, 0.05f},
};

} // namespace

TEST(BoundBook, TheBoardsOverhangThePagesAtTopBottomAndForeEdgeWithinTheBlocksBox) {
    for (const BookShapeCase& book : Books) {
        SCOPED_TRACE(book.what);
        const SceneValues v = bookOf(BookBinding::HardCover, book.w, book.h, book.t);
        const BoundBookMeasures m = BoundBookMeasuresOf(v);
        const std::vector<BoxFace> faces = BoxFacesOf(v);
        const Extent covers = extentOf(faces, isCover), pages = extentOf(faces, isPages),
                     all = extentOf(faces, isAnything);
        // About 3 mm on a book 240 mm high, never more than a fifth of the width or the height.
        EXPECT_GT(m.overhang, 0.0f);
        EXPECT_LE(m.overhang, BoardOverhangShare * 2 * std::max(book.w, book.h) + 1e-6f);
        EXPECT_NEAR(covers.maxX, book.w, 1e-5f) << "the boards reach the fore-edge";
        EXPECT_NEAR(covers.maxY, book.h, 1e-5f);
        EXPECT_NEAR(pages.maxX, book.w - m.overhang, 1e-5f) << "the pages sit back at the fore-edge";
        EXPECT_NEAR(pages.maxY, book.h - m.overhang, 1e-5f) << "and at top and bottom";
        EXPECT_NEAR(pages.maxZ, book.t - m.board, 1e-5f) << "between the boards";
        EXPECT_GT(m.board, 0.0f);
        // The book fills the block's box: the view, the framing and the floor stay where they were.
        EXPECT_NEAR(all.minX, -book.w, 1e-5f);
        EXPECT_NEAR(all.maxX, book.w, 1e-5f);
        EXPECT_NEAR(all.maxY, book.h, 1e-5f);
        EXPECT_NEAR(all.maxZ, book.t, 1e-5f);
    }
}

TEST(BoundBook, TheSpineIsRoundItsCrownWhereTheBlocksSpineWasAndBulgingByItsShare) {
    for (const BookBinding binding : {BookBinding::HardCover, BookBinding::SoftCover}) {
        const float W = 0.78f, H = 1.07f, T = 0.18f;
        const SceneValues v = bookOf(binding, W, H, T);
        const float bulge = BoundBookMeasuresOf(v).spineBulge;
        const float share = binding == BookBinding::HardCover ? HardCoverSpineBulge : SoftCoverSpineBulge;
        EXPECT_NEAR(bulge, share * T, 1e-6f);
        const std::vector<BoxFace> outside = spineOutsideOf(BoxFacesOf(v));
        ASSERT_EQ(outside.size(), size_t(SpineSteps));
        // Every point of the outside on one circle through the ends and the crown: the outline is
        // curved, not a straight face nor a polygon with corners off the arc.
        const float radius = (T * T + bulge * bulge) / (2 * bulge);
        const float centreX = -W + radius;
        float crown = 1e9f;
        for (const BoxFace& face : outside)
            for (const FaceCorner& c : face.corners) {
                EXPECT_NEAR(std::hypot(c.x - centreX, c.z), radius, 1e-4f * radius);
                crown = std::min(crown, c.x);
            }
        EXPECT_NEAR(crown, -W, 1e-5f) << "the crown";
        // Halfway from the crown to the front the spine stands out from the chord between them.
        for (const BoxFace& face : outside)
            for (const FaceCorner& c : face.corners)
                if (std::abs(c.z - T / 2) < T / SpineSteps) {
                    const float chordX = -W + bulge * (c.z / T);
                    EXPECT_LT(c.x, chordX - 0.05f * bulge);
                }
    }
}

TEST(BoundBook, TheSpinePhotoRunsRoundTheSpineEvenlyByLengthWithoutASeam) {
    const SceneValues v = bookOf(BookBinding::HardCover, 0.78f, 1.07f, 0.4f);
    std::vector<BoxFace> outside = spineOutsideOf(BoxFacesOf(v));
    ASSERT_EQ(outside.size(), size_t(SpineSteps));
    const auto sRange = [](const BoxFace& face) {
        float low = 1e9f, high = -1e9f;
        for (const FaceCorner& c : face.corners)
            low = std::min(low, c.s), high = std::max(high, c.s);
        return std::pair{low, high};
    };
    std::sort(outside.begin(), outside.end(),
              [&](const BoxFace& a, const BoxFace& b) { return sRange(a).first < sRange(b).first; });
    float totalLength = 0;
    std::vector<float> lengths;
    for (const BoxFace& face : outside) {
        // The two corners at the bottom (t 0), one at each end of the step round the spine.
        std::vector<const FaceCorner*> bottom;
        for (const FaceCorner& c : face.corners)
            if (c.t == 0) bottom.push_back(&c);
        ASSERT_EQ(bottom.size(), 2u);
        lengths.push_back(std::hypot(bottom[0]->x - bottom[1]->x, bottom[0]->z - bottom[1]->z));
        totalLength += lengths.back();
    }
    EXPECT_FLOAT_EQ(sRange(outside.front()).first, 0.0f);
    EXPECT_FLOAT_EQ(sRange(outside.back()).second, 1.0f);
    for (size_t i = 0; i < outside.size(); ++i) {
        const auto [low, high] = sRange(outside[i]);
        // Each step takes the photo's share its length has of the whole: no stretch.
        EXPECT_NEAR(high - low, lengths[i] / totalLength, 1e-3f) << "step " << i;
        // Where one step ends the next begins: no seam.
        if (i + 1 < outside.size()) {
            EXPECT_FLOAT_EQ(high, sRange(outside[i + 1]).first);
        }
    }
}

TEST(BoundBook, ASoftCoverIsFlushWithItsPages) {
    const SceneValues v = bookOf(BookBinding::SoftCover, 0.78f, 1.07f, 0.1f);
    const std::vector<BoxFace> faces = BoxFacesOf(v);
    const Extent pages = extentOf(faces, isPages);
    EXPECT_EQ(BoundBookMeasuresOf(v).overhang, 0.0f);
    EXPECT_NEAR(pages.maxX, 0.78f, 1e-6f);
    EXPECT_NEAR(pages.maxY, 1.07f, 1e-6f);
}

TEST(BoundBook, RoundingRoundsTheBoardsAndTheOutlineFollowsTheBook) {
    const float W = 0.78f, H = 1.07f, T = 0.18f;
    const SceneValues sharp = bookOf(BookBinding::HardCover, W, H, T);
    const SceneValues rounded = bookOf(BookBinding::HardCover, W, H, T, 10);
    ASSERT_GT(BoundBookMeasuresOf(rounded).boardRadius, 0.0f);
    const auto hasPoint = [](const std::vector<glm::vec3>& points, glm::vec3 wanted) {
        return std::any_of(points.begin(), points.end(),
                           [&](const glm::vec3& p) { return glm::length(p - wanted) < 1e-5f; });
    };
    for (const SceneValues& v : {sharp, rounded}) {
        SCOPED_TRACE(v.EdgeRadiusPercent);
        const std::vector<glm::vec3> outline = BoxOutlinePointsOf(v);
        // The shadow is cast from the spine's round, not from the block's corners there.
        EXPECT_FALSE(hasPoint(outline, {-W, H, T}));
        EXPECT_TRUE(hasPoint(outline, {-W, H, 0}));
        for (const glm::vec3& p : outline) {
            EXPECT_LE(std::abs(p.x), W + 1e-5f);
            EXPECT_LE(std::abs(p.y), H + 1e-5f);
            EXPECT_LE(std::abs(p.z), T + 1e-5f);
        }
    }
    // The board's outer corner at the fore-edge is cut off by the rounding.
    EXPECT_TRUE(hasPoint(BoxOutlinePointsOf(sharp), {W, H, T}));
    EXPECT_FALSE(hasPoint(BoxOutlinePointsOf(rounded), {W, H, T}));
    EXPECT_GT(BoxFacesOf(rounded).size(), BoxFacesOf(sharp).size());
}

// What the pages show: paper with the page edges; without them the top photo on top and bottom
// when the pages have one, laid as on the block's top and bottom, else paper; the fore-edge the
// right photo or paper without the page edges, paper with them.
TEST(BoundBook, ThePagesShowPaperOrTheirOwnPhoto) {
    const struct {
        bool pageEdges, pagesPhoto;
        int top, bottom, foreEdge;
    } cases[] = {
        {true, false, PagesSlot, PagesSlot, PagesSlot},
        {true, true, PagesSlot, PagesSlot, PagesSlot},
        {false, false, PagesSlot, PagesSlot, ForeEdgeSlot},
        {false, true, TopSlot, BottomSlot, ForeEdgeSlot},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "page edges " << c.pageEdges << ", photo " << c.pagesPhoto);
        SceneValues v = bookOf(BookBinding::HardCover, 0.78f, 1.07f, 0.18f);
        v.PageEdges = c.pageEdges;
        v.PagesPhoto = c.pagesPhoto;
        const float pagesTop = 1.07f - BoundBookMeasuresOf(v).overhang;
        std::vector<int> top, bottom, foreEdge;
        for (const BoxFace& face : BoxFacesOf(v)) {
            if (!isPages(face)) continue;
            (face.normal.y > 0.5f ? top : face.normal.y < -0.5f ? bottom : foreEdge).push_back(face.slot);
            if (face.normal.y > 0.5f && face.slot == TopSlot)
                for (const FaceCorner& corner : face.corners) {
                    // The photo as the block's top has it: s across the width, t through the thickness.
                    EXPECT_NEAR(corner.s, (corner.x + 0.78f) / (2 * 0.78f), 1e-5f);
                    EXPECT_NEAR(corner.t, (0.18f - corner.z) / (2 * 0.18f), 1e-5f);
                    EXPECT_NEAR(corner.y, pagesTop, 1e-6f);
                }
        }
        ASSERT_EQ(top.size(), size_t(SpineSteps));
        ASSERT_EQ(bottom.size(), size_t(SpineSteps));
        ASSERT_EQ(foreEdge.size(), 1u);
        EXPECT_EQ(std::count(top.begin(), top.end(), c.top), SpineSteps);
        EXPECT_EQ(std::count(bottom.begin(), bottom.end(), c.bottom), SpineSteps);
        EXPECT_EQ(foreEdge[0], c.foreEdge);
    }
}
