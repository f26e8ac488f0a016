#include "app/studiolook.h"

#include <algorithm>
#include <cmath>

std::vector<BoxFace> BoxFacesOf(const SceneValues& v) {
    const float W = v.HalfWidth, H = v.HalfHeight, T = v.HalfThick;
    std::vector<BoxFace> faces{
        {0, {{0, 0, -W, -H, T}, {1, 0, W, -H, T}, {1, 1, W, H, T}, {0, 1, -W, H, T}}, {0, 0, 1}},
        {0, {{1, 0, -W, -H, -T}, {1, 1, -W, H, -T}, {0, 1, W, H, -T}, {0, 0, W, -H, -T}}, {0, 0, -1}},
    };
    // A box thinner than this is a flat picture: only its front and back are drawn.
    if (T > 0.002f) {
        faces.push_back(
            {2, {{0, 1, -W, H, -T}, {0, 0, -W, H, T}, {1, 0, W, H, T}, {1, 1, W, H, -T}}, {0, 1, 0}});
        faces.push_back(
            {2, {{1, 1, -W, -H, -T}, {0, 1, W, -H, -T}, {0, 0, W, -H, T}, {1, 0, -W, -H, T}}, {0, -1, 0}});
        faces.push_back(
            {1, {{1, 0, W, -H, -T}, {1, 1, W, H, -T}, {0, 1, W, H, T}, {0, 0, W, -H, T}}, {1, 0, 0}});
        faces.push_back(
            {1, {{0, 0, -W, -H, -T}, {1, 0, -W, -H, T}, {1, 1, -W, H, T}, {0, 1, -W, H, -T}}, {-1, 0, 0}});
    }
    return faces;
}

QMatrix4x4 FloorFrameOf(const SceneValues& v) {
    // The same steps, in the same order, as the draw routine gives GL.
    QMatrix4x4 m;
    m.rotate(float(v.EyeAngle), 1, 0, 0);
    m.translate(0, float(-10.0 * std::sin(double(v.EyeAngle) / 180.0)), 0);
    m.translate(0, 0, -v.Depth / 10);
    m.translate(0, v.VerticalShift / 10, 0);
    m.translate(v.HorizontalShift / 100, 0, 0);
    m.rotate(v.SideAngle, 0, 1, 0);
    m.rotate(v.TiltAngle, 1, 0, 0);
    return m;
}

QMatrix4x4 BoxTurnOf(const SceneValues& v) {
    QMatrix4x4 m;
    m.rotate(v.Turn / 10, 0, 0, 1);
    return m;
}

namespace {
std::vector<QVector3D> boxCornersInFloorFrame(const SceneValues& v) {
    const QMatrix4x4 turn = BoxTurnOf(v);
    std::vector<QVector3D> corners;
    for (float x : {-v.HalfWidth, v.HalfWidth})
        for (float y : {-v.HalfHeight, v.HalfHeight})
            for (float z : {-v.HalfThick, v.HalfThick})
                corners.push_back(turn.map(QVector3D(x, y, z)));
    return corners;
}

struct Point2 {
    float x, z;
};

float cross(const Point2& o, const Point2& a, const Point2& b) {
    return (a.x - o.x) * (b.z - o.z) - (a.z - o.z) * (b.x - o.x);
}

// The convex hull, counter-clockwise (monotone chain).
std::vector<Point2> convexHull(std::vector<Point2> points) {
    std::sort(points.begin(), points.end(),
              [](const Point2& a, const Point2& b) { return a.x < b.x || (a.x == b.x && a.z < b.z); });
    std::vector<Point2> hull(2 * points.size());
    size_t k = 0;
    for (const Point2& p : points) {
        while (k >= 2 && cross(hull[k - 2], hull[k - 1], p) <= 0)
            --k;
        hull[k++] = p;
    }
    for (size_t i = points.size() - 1, lower = k + 1; i-- > 0;) {
        while (k >= lower && cross(hull[k - 2], hull[k - 1], points[i]) <= 0)
            --k;
        hull[k++] = points[i];
    }
    hull.resize(k > 0 ? k - 1 : 0);
    return hull;
}

// Where the line at `z` crosses a convex polygon, if it does.
bool spanOf(const std::vector<Point2>& hull, float z, float& left, float& right) {
    left = 1e30f, right = -1e30f;
    for (size_t i = 0; i < hull.size(); ++i) {
        const Point2& a = hull[i];
        const Point2& b = hull[(i + 1) % hull.size()];
        if ((a.z <= z) == (b.z <= z)) continue;
        const float x = a.x + (z - a.z) / (b.z - a.z) * (b.x - a.x);
        left = std::min(left, x), right = std::max(right, x);
    }
    return left < right;
}

// Directions towards the light, as offsets per unit of height (the light's height is 1): a
// disc of points around the main direction, so that the shadow has a penumbra that widens
// with the height of what casts it.
std::vector<Point2> lightOffsets(const QVector3D& towardCamera) {
    constexpr int Samples = 64;
    constexpr float InFront = 0.3f, Spread = 0.55f;
    const float goldenAngle = 2.39996323f;
    std::vector<Point2> offsets;
    for (int i = 0; i < Samples; ++i) {
        const float radius = Spread * std::sqrt((i + 0.5f) / Samples);
        const float angle = goldenAngle * float(i);
        offsets.push_back({InFront * towardCamera.x() + radius * std::cos(angle),
                           InFront * towardCamera.z() + radius * std::sin(angle)});
    }
    return offsets;
}

// A small box blur along rows and then columns, edges treated as clear.
void blur(std::vector<float>& values, int width, int height) {
    std::vector<float> pass(values.size());
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            float sum = 0;
            for (int d = -1; d <= 1; ++d)
                if (x + d >= 0 && x + d < width) sum += values[size_t(y * width + x + d)];
            pass[size_t(y * width + x)] = sum / 3;
        }
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            float sum = 0;
            for (int d = -1; d <= 1; ++d)
                if (y + d >= 0 && y + d < height) sum += pass[size_t((y + d) * width + x)];
            values[size_t(y * width + x)] = sum / 3;
        }
}
} // namespace

Floor FloorOf(const SceneValues& v) {
    Floor floor;
    float highest = -1e30f;
    floor.level = 1e30f;
    for (const QVector3D& corner : boxCornersInFloorFrame(v)) {
        floor.level = std::min(floor.level, corner.y());
        highest = std::max(highest, corner.y());
    }
    floor.boxHeight = highest - floor.level;
    const QVector3D camera = FloorFrameOf(v).inverted().map(QVector3D(0, 0, 0));
    floor.seenFromAbove = camera.y() > floor.level + 1e-4f;
    const QVector3D ahead(camera.x(), 0, camera.z());
    floor.towardCamera = ahead.length() > 1e-6f ? ahead.normalized() : QVector3D(0, 0, 1);
    return floor;
}

ShadowMask ShadowMaskOf(const SceneValues& v, const Floor& floor) {
    ShadowMask mask;
    const std::vector<QVector3D> corners = boxCornersInFloorFrame(v);
    const std::vector<Point2> offsets = lightOffsets(floor.towardCamera);

    // Each light direction casts the box's corners onto the floor.
    std::vector<std::vector<Point2>> hulls;
    float minX = 1e30f, maxX = -1e30f, minZ = 1e30f, maxZ = -1e30f;
    for (const Point2& offset : offsets) {
        std::vector<Point2> cast;
        for (const QVector3D& c : corners) {
            const float height = c.y() - floor.level;
            cast.push_back({c.x() - height * offset.x, c.z() - height * offset.z});
        }
        std::vector<Point2> hull = convexHull(cast);
        for (const Point2& p : hull) {
            minX = std::min(minX, p.x), maxX = std::max(maxX, p.x);
            minZ = std::min(minZ, p.z), maxZ = std::max(maxZ, p.z);
        }
        if (hull.size() >= 3) hulls.push_back(std::move(hull));
    }
    if (hulls.empty()) return mask;

    // About 128 texels along the longer side, a clear border of a few texels all round.
    constexpr int Texels = 128, Border = 3;
    const float span = std::max({maxX - minX, maxZ - minZ, 1e-4f});
    const float texel = span / float(Texels - 2 * Border);
    mask.width = int(std::ceil((maxX - minX) / texel)) + 2 * Border;
    mask.height = int(std::ceil((maxZ - minZ) / texel)) + 2 * Border;
    mask.x0 = minX - Border * texel, mask.z0 = minZ - Border * texel;
    mask.x1 = mask.x0 + mask.width * texel, mask.z1 = mask.z0 + mask.height * texel;

    std::vector<float> cover(size_t(mask.width) * size_t(mask.height), 0.0f);
    const float share = 1.0f / float(offsets.size());
    for (const std::vector<Point2>& hull : hulls)
        for (int row = 0; row < mask.height; ++row) {
            float left = 0, right = 0;
            if (!spanOf(hull, mask.z0 + (row + 0.5f) * texel, left, right)) continue;
            // Each texel of the row gets the share of its width that lies inside.
            const float from = (left - mask.x0) / texel, to = (right - mask.x0) / texel;
            const int first = std::max(0, int(std::floor(from))),
                      last = std::min(mask.width - 1, int(std::floor(to)));
            for (int col = first; col <= last; ++col) {
                const float inside = std::min(to, col + 1.0f) - std::max(from, float(col));
                if (inside > 0) cover[size_t(row * mask.width + col)] += share * inside;
            }
        }
    blur(cover, mask.width, mask.height);
    mask.alpha.resize(cover.size());
    for (size_t i = 0; i < cover.size(); ++i)
        mask.alpha[i] = uint8_t(std::lround(std::clamp(cover[i], 0.0f, 1.0f) * ShadowOpacity * 255.0f));
    return mask;
}

std::vector<FadeCorner> ReflectedPartOf(const BoxFace& face, const QMatrix4x4& boxTurn, const Floor& floor) {
    const float fadeHeight = floor.boxHeight * ReflectionFadeShare;
    std::vector<FadeCorner> part;
    if (!(fadeHeight > 0)) return part;
    struct Corner {
        FaceCorner c;
        float height;
    };
    Corner corners[4];
    for (int i = 0; i < 4; ++i) {
        const FaceCorner& c = face.corners[i];
        corners[i] = {c, boxTurn.map(QVector3D(c.x, c.y, c.z)).y() - floor.level};
    }
    auto addCorner = [&](const FaceCorner& c, float height) {
        const float opacity = ReflectionOpacity * std::clamp(1.0f - height / fadeHeight, 0.0f, 1.0f);
        part.push_back({c.s, c.t, c.x, c.y, c.z, opacity});
    };
    // Keep what lies at most the fade height above the floor (one clipping plane).
    for (int i = 0; i < 4; ++i) {
        const Corner& a = corners[i];
        const Corner& b = corners[(i + 1) % 4];
        const bool aIn = a.height <= fadeHeight, bIn = b.height <= fadeHeight;
        if (aIn) addCorner(a.c, a.height);
        if (aIn != bIn) {
            const float f = (fadeHeight - a.height) / (b.height - a.height);
            const auto mix = [f](float p, float q) { return p + (q - p) * f; };
            addCorner({mix(a.c.s, b.c.s), mix(a.c.t, b.c.t), mix(a.c.x, b.c.x), mix(a.c.y, b.c.y),
                       mix(a.c.z, b.c.z)},
                      fadeHeight);
        }
    }
    if (part.size() < 3) part.clear();
    return part;
}

float LightFactorOf(const QVector3D& eyeNormal) {
    // A light shining along the camera's axis; a face seen edge-on keeps this much. Both sides
    // of a face are lit alike: the back of a flat picture, seen from behind, is a face of its
    // own, and the two faces of a flat picture lie so close that any difference would flicker
    // along its edges.
    constexpr float Ambient = 0.45f;
    const float facing = std::min(std::abs(eyeNormal.normalized().z()), 1.0f);
    return 1.0f - (1.0f - Ambient) * (1.0f - facing);
}
