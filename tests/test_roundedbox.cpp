// The box with rounded edges and corners: its faces close without a gap, its photos follow the
// arc, its normals shade the rounding, and its outline (what the shadow is cast from) is round.
#include "scene/roundedbox.h"
#include "scene/studiolook.h"

#include <algorithm>
#include <cmath>
#include <glm/geometric.hpp>
#include <gtest/gtest.h>
#include <map>
#include <tuple>
#include <vector>

namespace {

SceneValues boxOf(float halfWidth, float halfHeight, float halfThick, int percent) {
    SceneValues v;
    v.HalfWidth = halfWidth, v.HalfHeight = halfHeight, v.HalfThick = halfThick;
    v.EdgeRadiusPercent = percent;
    return v;
}

glm::vec3 positionOf(const FaceCorner& c) {
    return {c.x, c.y, c.z};
}

using Point = std::tuple<float, float, float>;
Point keyOf(const FaceCorner& c) {
    return {c.x, c.y, c.z};
}

struct Shape {
    const char* what;
    float w, h, t;
};
const Shape Shapes[] = {{"cube", 1, 1, 1}, {"book", 0.8f, 1.0f, 0.2f}, {"tall narrow box", 0.3f, 1.4f, 0.5f}};

} // namespace

TEST(RoundedBox, TheRadiusIsAShareOfTheSmallestSideAndAFlatPictureHasNone) {
    const struct {
        float w, h, t;
        int percent;
        float radius;
    } cases[] = {
        {1, 1, 1, 10, 0.2f},           {0.8f, 1, 0.2f, 10, 0.04f}, {0.8f, 1, 0.2f, 5, 0.02f},
        {0.3f, 1.4f, 0.5f, 1, 0.006f}, {0.8f, 1, 0.2f, 0, 0},      {0.8f, 1, 0.001f, 10, 0}, // a flat picture
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.w << " " << c.h << " " << c.t << " " << c.percent << "%");
        EXPECT_NEAR(EdgeRadiusOf(boxOf(c.w, c.h, c.t, c.percent)), c.radius, 1e-6f);
    }
    // Without rounding the faces and the outline are the sharp box's, as they have always been.
    const SceneValues sharp = boxOf(0.8f, 1, 0.2f, 0);
    EXPECT_EQ(BoxFacesOf(sharp).size(), 6u);
    EXPECT_EQ(BoxOutlinePointsOf(sharp).size(), 8u);
    EXPECT_EQ(BoxFacesOf(boxOf(0.8f, 1, 0.001f, 10)).size(), 2u) << "a flat picture: front and back";
}

// Every edge of every small face is an edge of exactly one other, run the other way: the surface
// is closed (no gap, no crack where the faces of two photos meet halfway round) and every face
// winds the same way round its outward normal.
TEST(RoundedBox, TheFacesCloseWithoutAGapAndWindOutwards) {
    for (const Shape& shape : Shapes)
        for (int percent : {1, 5, 10}) {
            SCOPED_TRACE(testing::Message() << shape.what << " " << percent << "%");
            const std::vector<BoxFace> faces = BoxFacesOf(boxOf(shape.w, shape.h, shape.t, percent));
            std::map<std::pair<Point, Point>, int> edges;
            for (const BoxFace& face : faces)
                for (int k = 0; k < 4; ++k)
                    ++edges[{keyOf(face.corners[k]), keyOf(face.corners[(k + 1) % 4])}];
            int unmatched = 0, doubled = 0;
            for (const auto& [edge, count] : edges) {
                doubled += count != 1;
                const auto back = edges.find({edge.second, edge.first});
                unmatched += back == edges.end() || back->second != 1;
            }
            EXPECT_EQ(unmatched, 0) << "edges without their neighbour";
            EXPECT_EQ(doubled, 0);
            for (const BoxFace& face : faces) {
                const glm::vec3 a = positionOf(face.corners[0]), b = positionOf(face.corners[1]),
                                c = positionOf(face.corners[2]), d = positionOf(face.corners[3]);
                const glm::vec3 centre = (a + b + c + d) / 4.0f;
                const glm::vec3 winding = glm::cross(c - a, d - b);
                EXPECT_GT(glm::dot(winding, face.normal), 0) << "winds about its outward normal";
                EXPECT_GT(glm::dot(face.normal, centre), 0) << "points away from the box's middle";
                EXPECT_NEAR(glm::length(face.normal), 1, 1e-5);
                // The normal is the surface's there: square to the face's sides.
                for (const glm::vec3& side : {b - a, c - b, d - c, a - d})
                    EXPECT_LT(std::abs(glm::dot(face.normal, side)), 0.1f * glm::length(side) + 1e-6f);
            }
        }
}

// Across a face and over its halves of the rounded edges, the photo's coordinate grows with the
// distance along the surface, evenly (no stretch on the rounding), from one edge of the photo to
// the other; every point of the rounding lies on its circle.
TEST(RoundedBox, ThePhotosFollowTheArcFromEdgeToEdge) {
    const SceneValues v = boxOf(0.8f, 1.0f, 0.4f, 10);
    const float radius = EdgeRadiusOf(v);
    const std::vector<BoxFace> faces = BoxFacesOf(v);
    // The front's faces along its middle row: those whose corners straddle y = 0.
    std::map<float, float> sAtX; // x of a corner on the row -> s there
    std::map<float, glm::vec3> pointAtX;
    float leastS = 2, mostS = -1;
    for (const BoxFace& face : faces) {
        if (face.slot != FrontSlot) continue;
        for (const FaceCorner& c : face.corners) {
            leastS = std::min(leastS, c.s), mostS = std::max(mostS, c.s);
            const float flatX = std::clamp(c.x, -v.HalfWidth + radius, v.HalfWidth - radius);
            const float flatY = std::clamp(c.y, -v.HalfHeight + radius, v.HalfHeight - radius);
            const glm::vec3 fromCentre(c.x - flatX, c.y - flatY, c.z - (v.HalfThick - radius));
            if (c.z < v.HalfThick) {
                EXPECT_NEAR(glm::length(fromCentre), radius, 1e-5f) << "on the rounding's circle";
            }
            if (c.y == -v.HalfHeight + radius) sAtX[c.x] = c.s, pointAtX[c.x] = positionOf(c);
        }
    }
    EXPECT_NEAR(leastS, 0, 1e-6f);
    EXPECT_NEAR(mostS, 1, 1e-6f);
    ASSERT_EQ(sAtX.size(), size_t(2 * RoundingStepsPerHalf + 2));
    // The surface's length across: the flat part and two eighths of the circle.
    const double across = 2 * (v.HalfWidth - radius) + 2 * radius * std::acos(-1.0) / 4;
    auto previous = sAtX.begin();
    for (auto it = std::next(previous); it != sAtX.end(); previous = it++) {
        const float chord = glm::length(pointAtX[it->first] - pointAtX[previous->first]);
        const double ds = it->second - previous->second;
        // A chord of an eighth circle's quarter is 0.2 % shorter than its arc.
        EXPECT_NEAR(ds * across / chord, 1.0, 0.003) << "at x " << it->first;
    }
}

// The outline the shadow is cast from: round where the box is, with no sharp corner left.
TEST(RoundedBox, TheOutlineIsRoundAtTheCorners) {
    const SceneValues v = boxOf(0.8f, 1.0f, 0.4f, 10);
    const float radius = EdgeRadiusOf(v);
    const std::vector<glm::vec3> points = BoxOutlinePointsOf(v);
    ASSERT_GT(points.size(), 8u);
    float farthest = 0;
    for (const glm::vec3& p : points) {
        const glm::vec3 inner(std::clamp(p.x, -v.HalfWidth + radius, v.HalfWidth - radius),
                              std::clamp(p.y, -v.HalfHeight + radius, v.HalfHeight - radius),
                              std::clamp(p.z, -v.HalfThick + radius, v.HalfThick - radius));
        farthest = std::max(farthest, glm::length(p - inner));
    }
    EXPECT_NEAR(farthest, radius, 1e-5f) << "no point beyond the rounding";
    // The sharp corner is gone: the nearest the outline comes to it is the sphere's distance.
    const glm::vec3 corner(v.HalfWidth, v.HalfHeight, v.HalfThick);
    float nearest = 1e9f;
    for (const glm::vec3& p : points)
        nearest = std::min(nearest, glm::length(p - corner));
    EXPECT_NEAR(nearest, radius * (std::sqrt(3.0f) - 1), 1e-4f);
}
