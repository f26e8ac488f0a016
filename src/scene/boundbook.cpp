#include "scene/boundbook.h"

#include "scene/roundedbox.h"

#include <algorithm>
#include <cmath>
#include <glm/geometric.hpp>

BoundBookMeasures BoundBookMeasuresOf(const SceneValues& v) {
    BoundBookMeasures m;
    const float W = v.HalfWidth, H = v.HalfHeight, T = v.HalfThick;
    const float height = 2 * std::max(W, H);
    if (v.Binding == BookBinding::HardCover) {
        m.overhang = std::min({BoardOverhangShare * height, 0.2f * W, 0.2f * H});
        m.board = std::min(BoardThicknessShare * height, 0.3f * T);
        m.spineBulge = std::min(HardCoverSpineBulge * T, 0.25f * W);
    } else {
        // The soft cover's card: a hair thick, flush with the pages.
        m.board = std::min(0.002f * height, 0.15f * T);
        m.spineBulge = std::min(SoftCoverSpineBulge * T, 0.25f * W);
    }
    m.boardRadius = std::min(EdgeRadiusOf(v), 0.45f * m.board);
    return m;
}

namespace {
// A point of a circular arc in the xz plane from (ends, -halfChord) round through its crown
// (ends - sagitta, 0) to (ends, halfChord); `share` runs from 0 to 1 along it, evenly by length.
glm::vec2 arcPoint(float ends, float halfChord, float sagitta, float share) {
    if (share <= 0) return {ends, -halfChord};
    if (share >= 1) return {ends, halfChord};
    if (sagitta <= 1e-6f * halfChord) return {ends, (2 * share - 1) * halfChord};
    const float radius = (halfChord * halfChord + sagitta * sagitta) / (2 * sagitta);
    const float reach = std::asin(std::min(1.0f, halfChord / radius));
    const float angle = (2 * share - 1) * reach;
    const float crown = ends - sagitta;
    return {crown + radius * (1 - std::cos(angle)), radius * std::sin(angle)};
}

glm::vec3 unitOr(const glm::vec3& v, const glm::vec3& otherwise) {
    const float length = glm::length(v);
    return length > 1e-12f ? v / length : otherwise;
}

BoxFace faceOf(int slot, const FaceCorner (&corners)[4], const glm::vec3& normal) {
    BoxFace face;
    face.slot = slot;
    for (int k = 0; k < 4; ++k)
        face.corners[k] = corners[k];
    face.normal = normal;
    return face;
}

// A cover: a board from x0 to x1 and z0 to z1, the full height, its photo over its outside
// and carried on over its edges (each edge shows the photo's edge there) and its inside, with
// its edges rounded by the radius. `spineOnLeft` is whether the photo's s runs from the spine
// (s 0, the front) or towards it (s 1 at the spine, the back).
void addCover(std::vector<BoxFace>& faces, int slot, float x0, float x1, float z0, float z1, float H,
              bool sFromSpine, float radius) {
    const glm::vec3 half((x1 - x0) / 2, H, (z1 - z0) / 2);
    const glm::vec3 centre((x0 + x1) / 2, 0, (z0 + z1) / 2);
    const auto corner = [&](float sx, float sy, float sz) {
        const float s = sFromSpine ? (sx > 0 ? 1.0f : 0.0f) : (sx > 0 ? 0.0f : 1.0f);
        return FaceCorner{s, sy > 0 ? 1.0f : 0.0f, sx * half.x, sy * half.y, sz * half.z};
    };
    // The six faces of a box, as BoxFacesOf has them.
    const std::vector<BoxFace> flat = {
        faceOf(slot, {corner(-1, -1, 1), corner(1, -1, 1), corner(1, 1, 1), corner(-1, 1, 1)}, {0, 0, 1}),
        faceOf(slot, {corner(-1, -1, -1), corner(-1, 1, -1), corner(1, 1, -1), corner(1, -1, -1)}, {0, 0, -1}),
        faceOf(slot, {corner(-1, 1, -1), corner(-1, 1, 1), corner(1, 1, 1), corner(1, 1, -1)}, {0, 1, 0}),
        faceOf(slot, {corner(-1, -1, -1), corner(1, -1, -1), corner(1, -1, 1), corner(-1, -1, 1)}, {0, -1, 0}),
        faceOf(slot, {corner(1, -1, -1), corner(1, 1, -1), corner(1, 1, 1), corner(1, -1, 1)}, {1, 0, 0}),
        faceOf(slot, {corner(-1, -1, -1), corner(-1, -1, 1), corner(-1, 1, 1), corner(-1, 1, -1)}, {-1, 0, 0}),
    };
    for (BoxFace face : RoundedFacesOf(flat, half, radius)) {
        for (FaceCorner& c : face.corners)
            c.x += centre.x, c.z += centre.z;
        faces.push_back(face);
    }
}
} // namespace

std::vector<BoxFace> BoundBookFacesOf(const SceneValues& v) {
    const BoundBookMeasures m = BoundBookMeasuresOf(v);
    const float W = v.HalfWidth, H = v.HalfHeight, T = v.HalfThick;
    // Where the covers end at the spine, and the pages' extent.
    const float joint = -W + m.spineBulge;
    const float pagesHalfThick = T - m.board, pagesHalfHeight = H - m.overhang, foreEdge = W - m.overhang;
    std::vector<BoxFace> faces;
    faces.reserve(size_t(4 * SpineSteps + 16) + 2 * 6 * 81);

    addCover(faces, FrontSlot, joint, W, pagesHalfThick, T, H, true, m.boardRadius);
    addCover(faces, BackSlot, joint, W, -T, -pagesHalfThick, H, false, m.boardRadius);

    // The spine: its outside and inside round from the back to the front, and its two ends. The
    // inside's crown lies a board's thickness in from the outside's.
    const float innerBulge = std::max(0.0f, m.spineBulge - m.board);
    for (int i = 0; i < SpineSteps; ++i) {
        const float a = float(i) / SpineSteps, b = float(i + 1) / SpineSteps;
        const glm::vec2 o0 = arcPoint(joint, T, m.spineBulge, a), o1 = arcPoint(joint, T, m.spineBulge, b);
        const glm::vec2 i0 = arcPoint(joint, pagesHalfThick, innerBulge, a),
                        i1 = arcPoint(joint, pagesHalfThick, innerBulge, b);
        const glm::vec3 outward = unitOr({-(o1.y - o0.y), 0, o1.x - o0.x}, {-1, 0, 0});
        faces.push_back(faceOf(SideSlot,
                               {{a, 0, o0.x, -H, o0.y}, {b, 0, o1.x, -H, o1.y}, {b, 1, o1.x, H, o1.y},
                                {a, 1, o0.x, H, o0.y}},
                               outward));
        if (m.board <= 0) continue;
        const glm::vec3 inward = unitOr({i1.y - i0.y, 0, -(i1.x - i0.x)}, {1, 0, 0});
        faces.push_back(faceOf(SideSlot,
                               {{a, 0, i0.x, -H, i0.y}, {a, 1, i0.x, H, i0.y}, {b, 1, i1.x, H, i1.y},
                                {b, 0, i1.x, -H, i1.y}},
                               inward));
        for (const float y : {-H, H}) {
            const float t = y > 0 ? 1.0f : 0.0f;
            faces.push_back(faceOf(SideSlot,
                                   {{a, t, o0.x, y, o0.y}, {b, t, o1.x, y, o1.y}, {b, t, i1.x, y, i1.y},
                                    {a, t, i0.x, y, i0.y}},
                                   {0, y > 0 ? 1.0f : -1.0f, 0}));
        }
    }
    // Rounded covers leave a notch where they meet the spine: the spine's ends close it.
    if (m.boardRadius > 0)
        for (const float side : {-1.0f, 1.0f}) {
            const float z0 = side * pagesHalfThick, z1 = side * T;
            faces.push_back(faceOf(SideSlot,
                                   {{0, 0, joint, -H, z0}, {0, 1, joint, H, z0}, {0, 1, joint, H, z1},
                                    {0, 0, joint, -H, z1}},
                                   {1, 0, 0}));
        }

    // The pages: their top and bottom from the spine's inside to the fore-edge, and the fore-edge.
    // The page picture's lines cross its s direction, which runs through the thickness; a photo
    // of the pages (the top photo) lies on them as on the block's top and bottom faces.
    const bool paper = v.PageEdges || !v.PagesPhoto;
    const auto pageS = [&](float z) { return (pagesHalfThick - z) / (2 * pagesHalfThick); };
    const auto alongWidth = [&](float x) { return (x + W) / (2 * W); };
    const auto acrossThickness = [&](float z) { return (T - z) / (2 * T); };
    const auto pagesCorner = [&](glm::vec2 p, float y) {
        if (paper) return FaceCorner{pageS(p.y), alongWidth(p.x), p.x, y, p.y};
        const float s = y > 0 ? alongWidth(p.x) : 1 - alongWidth(p.x);
        return FaceCorner{s, acrossThickness(p.y), p.x, y, p.y};
    };
    for (int i = 0; i < SpineSteps; ++i) {
        const glm::vec2 p0 = arcPoint(joint, pagesHalfThick, innerBulge, float(i) / SpineSteps);
        const glm::vec2 p1 = arcPoint(joint, pagesHalfThick, innerBulge, float(i + 1) / SpineSteps);
        for (const float y : {-pagesHalfHeight, pagesHalfHeight}) {
            const int slot = paper ? PagesSlot : y > 0 ? TopSlot : BottomSlot;
            faces.push_back(faceOf(slot,
                                   {pagesCorner(p0, y), pagesCorner({foreEdge, p0.y}, y),
                                    pagesCorner({foreEdge, p1.y}, y), pagesCorner(p1, y)},
                                   {0, y > 0 ? 1.0f : -1.0f, 0}));
        }
    }
    // The fore-edge: the paper with the page edges, else the right face's own photo or paper, its
    // picture placed as either has it.
    const float y0 = -pagesHalfHeight, y1 = pagesHalfHeight, z0 = -pagesHalfThick, z1 = pagesHalfThick;
    faces.push_back(faceOf(v.PageEdges ? PagesSlot : ForeEdgeSlot,
                           {{1, 0, foreEdge, y0, z0}, {1, 1, foreEdge, y1, z0}, {0, 1, foreEdge, y1, z1},
                            {0, 0, foreEdge, y0, z1}},
                           {1, 0, 0}));
    return faces;
}
