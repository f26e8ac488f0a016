#include "scene/roundedbox.h"

#include <algorithm>
#include <array>
#include <cmath>

float EdgeRadiusOf(const SceneValues& v) {
    // A thinner box is a flat picture (see BoxFacesOf): it has no edges to round. A case has the
    // corners of its own shell.
    if (v.EdgeRadiusPercent <= 0 || v.HalfThick <= 0.002f || v.Case != CaseKind::None) return 0;
    const float smallestSide = 2 * std::min({v.HalfWidth, v.HalfHeight, v.HalfThick});
    return smallestSide * float(v.EdgeRadiusPercent) / 100;
}

namespace {
constexpr double QuarterPi = 0.78539816339744830962;

// One place along a face's axis: where its flat part ends (the centre of the rounding), how far
// round the rounding it is (as the tangent of its angle, signed; 0 on the flat part), and its
// distance along the face unrolled, from the face's middle.
struct AxisSample {
    float centre, tangent, unrolled;
};

// The places along an axis of half size `half`: over the rounding at the negative end, the flat
// part's two ends, then over the rounding at the positive end.
std::vector<AxisSample> axisSamplesOf(float half, float radius) {
    const float flat = half - radius;
    std::vector<AxisSample> samples;
    const auto rounding = [&](int step, float sign) {
        const double angle = QuarterPi * step / RoundingStepsPerHalf;
        // Halfway round the tangent is exactly 1 on both faces that meet there: the same points.
        const float tangent = step == RoundingStepsPerHalf ? 1.0f : float(std::tan(angle));
        samples.push_back({sign * flat, sign * tangent, sign * (flat + radius * float(angle))});
    };
    for (int step = RoundingStepsPerHalf; step >= 1; --step)
        rounding(step, -1);
    samples.push_back({-flat, 0, -flat});
    samples.push_back({flat, 0, flat});
    for (int step = 1; step <= RoundingStepsPerHalf; ++step)
        rounding(step, 1);
    return samples;
}

// A point of a face's grid and its outward direction, in the face's axes (u, v, normal).
struct GridPoint {
    float u, v, n;
    float du, dv, dn;
};

GridPoint gridPointOf(const AxisSample& u, const AxisSample& v, float halfNormal, float radius) {
    if (u.tangent == 0 && v.tangent == 0) return {u.centre, v.centre, halfNormal, 0, 0, 1};
    // The same sums in the same order on each face that shares the point: the faces meet exactly.
    const float length = std::sqrt(u.tangent * u.tangent + v.tangent * v.tangent + 1.0f);
    const float du = u.tangent / length, dv = v.tangent / length, dn = 1.0f / length;
    return {u.centre + radius * du, v.centre + radius * dv, (halfNormal - radius) + radius * dn, du, dv, dn};
}

// The axis a face looks along and which way.
int normalAxisOf(const BoxFace& face) {
    const float n[3] = {std::abs(face.normal.x), std::abs(face.normal.y), std::abs(face.normal.z)};
    return int(std::max_element(n, n + 3) - n);
}

glm::vec3 inBox(int normalAxis, int uAxis, int vAxis, float u, float v, float n) {
    glm::vec3 p(0.0f);
    p[normalAxis] = n;
    p[uAxis] = u;
    p[vAxis] = v;
    return p;
}

// The faces of one flat face carried on over its half of the rounding.
void addRoundedFace(const BoxFace& flat, const glm::vec3& half, float radius, std::vector<BoxFace>& faces) {
    const int normalAxis = normalAxisOf(flat);
    const int uAxis = (normalAxis + 1) % 3, vAxis = (normalAxis + 2) % 3;
    const float sign = flat.normal[normalAxis] < 0 ? -1.0f : 1.0f;

    // The photo's corners by the side of the face they are on: the texture coordinates of any
    // point are found between them from its share of the face unrolled.
    float cornerS[2][2] = {}, cornerT[2][2] = {};
    for (const FaceCorner& c : flat.corners) {
        const float p[3] = {c.x, c.y, c.z};
        const int i = p[uAxis] > 0, j = p[vAxis] > 0;
        cornerS[i][j] = c.s, cornerT[i][j] = c.t;
    }
    const std::vector<AxisSample> us = axisSamplesOf(half[uAxis], radius);
    const std::vector<AxisSample> vs = axisSamplesOf(half[vAxis], radius);
    const float uLength = 2 * us.back().unrolled, vLength = 2 * vs.back().unrolled;

    struct Vertex {
        glm::vec3 position, direction;
        float s, t;
    };
    const auto vertexAt = [&](size_t i, size_t j) {
        const GridPoint g = gridPointOf(us[i], vs[j], half[normalAxis], radius);
        const float a = us[i].unrolled / uLength + 0.5f, b = vs[j].unrolled / vLength + 0.5f;
        Vertex vertex;
        vertex.position = inBox(normalAxis, uAxis, vAxis, g.u, g.v, sign * g.n);
        vertex.direction = inBox(normalAxis, uAxis, vAxis, g.du, g.dv, sign * g.dn);
        vertex.s = (1 - a) * ((1 - b) * cornerS[0][0] + b * cornerS[0][1]) +
                   a * ((1 - b) * cornerS[1][0] + b * cornerS[1][1]);
        vertex.t = (1 - a) * ((1 - b) * cornerT[0][0] + b * cornerT[0][1]) +
                   a * ((1 - b) * cornerT[1][0] + b * cornerT[1][1]);
        return vertex;
    };
    // u then v turns about the outward normal on faces looking along a positive axis; the corners
    // go the other way round on the others, so that every face winds as the flat ones do.
    const bool reversed = sign < 0;
    for (size_t i = 0; i + 1 < us.size(); ++i)
        for (size_t j = 0; j + 1 < vs.size(); ++j) {
            std::array<Vertex, 4> quad = {vertexAt(i, j), vertexAt(i + 1, j), vertexAt(i + 1, j + 1),
                                          vertexAt(i, j + 1)};
            if (reversed) std::swap(quad[1], quad[3]);
            BoxFace face;
            face.slot = flat.slot;
            glm::vec3 direction(0.0f);
            for (size_t k = 0; k < 4; ++k) {
                const Vertex& q = quad[k];
                face.corners[k] = {q.s, q.t, q.position.x, q.position.y, q.position.z};
                direction += q.direction;
            }
            face.normal = direction / std::hypot(direction.x, direction.y, direction.z);
            faces.push_back(face);
        }
}
} // namespace

std::vector<BoxFace> RoundedFacesOf(const std::vector<BoxFace>& flatFaces, const glm::vec3& halfSize,
                                    float radius) {
    if (radius <= 0) return flatFaces;
    std::vector<BoxFace> faces;
    const size_t cells = 2 * RoundingStepsPerHalf + 1;
    faces.reserve(flatFaces.size() * cells * cells);
    for (const BoxFace& flat : flatFaces)
        addRoundedFace(flat, halfSize, radius, faces);
    return faces;
}

std::vector<glm::vec3> BoxOutlinePointsOf(const SceneValues& v) {
    std::vector<glm::vec3> points;
    if (EdgeRadiusOf(v) <= 0 && v.Binding == BookBinding::None) {
        for (float x : {-v.HalfWidth, v.HalfWidth})
            for (float y : {-v.HalfHeight, v.HalfHeight})
                for (float z : {-v.HalfThick, v.HalfThick})
                    points.push_back({x, y, z});
        return points;
    }
    // Each corner (of a rounded box, or of a bound book) is shared by up to four small faces: kept once, as the shadow casts every point.
    std::vector<std::array<float, 3>> corners;
    for (const BoxFace& face : BoxFacesOf(v))
        for (const FaceCorner& c : face.corners)
            corners.push_back({c.x, c.y, c.z});
    std::sort(corners.begin(), corners.end());
    corners.erase(std::unique(corners.begin(), corners.end()), corners.end());
    for (const auto& [x, y, z] : corners)
        points.push_back({x, y, z});
    return points;
}
