#include "scene/studiolook.h"

#include "scene/boundbook.h"
#include "scene/casefaces.h"
#include "scene/mysimplegl.h"
#include "scene/roundedbox.h"

#include <algorithm>
#include <cmath>
#include <glm/ext/matrix_transform.hpp>
#include <glm/geometric.hpp>
#include <glm/mat3x3.hpp>
#include <glm/matrix.hpp>
#include <glm/trigonometric.hpp>
#include <glm/vec4.hpp>
#include <utility>

namespace {
enum Axis { XAxis = 0, YAxis = 1, ZAxis = 2 };

// A turn about one axis, after what the matrix does, by an angle in degrees as glRotatef takes
// it. Quarter and half turns are exact and the axis keeps exactly its length (glm::rotate's
// general formula leaves it a hair short past a quarter turn), so a box turned on its side
// stands exactly on the floor.
glm::mat4 rotated(const glm::mat4& m, float degrees, Axis axis) {
    if (degrees == 0) return m;
    float c = 0, s = 0;
    if (degrees == 90 || degrees == -270) {
        s = 1;
    } else if (degrees == -90 || degrees == 270) {
        s = -1;
    } else if (degrees == 180 || degrees == -180) {
        c = -1;
    } else {
        const float radians = glm::radians(degrees);
        c = std::cos(radians), s = std::sin(radians);
    }
    const int i = (axis + 1) % 3, j = (axis + 2) % 3;
    glm::mat4 turn(1.0f);
    turn[i][i] = c, turn[i][j] = s;
    turn[j][i] = -s, turn[j][j] = c;
    return m * turn;
}

// The vector divided by its length, std::hypot's (scaled, so that neither overflows nor
// underflows).
glm::vec3 unit(const glm::vec3& v) {
    return v / std::hypot(v.x, v.y, v.z);
}
} // namespace

std::vector<BoxFace> BoxFacesOf(const SceneValues& v) {
    if (v.Case != CaseKind::None) return CaseFacesOf(v);
    const float W = v.HalfWidth, H = v.HalfHeight, T = v.HalfThick;
    if (v.Binding != BookBinding::None && T > 0.002f) return BoundBookFacesOf(v);
    std::vector<BoxFace> faces{
        {FrontSlot, {{0, 0, -W, -H, T}, {1, 0, W, -H, T}, {1, 1, W, H, T}, {0, 1, -W, H, T}}, {0, 0, 1}},
        {BackSlot, {{1, 0, -W, -H, -T}, {1, 1, -W, H, -T}, {0, 1, W, H, -T}, {0, 0, W, -H, -T}}, {0, 0, -1}},
    };
    // A box thinner than this is a flat picture: only its front and back are drawn.
    if (T > 0.002f) {
        faces.push_back(
            {TopSlot, {{0, 1, -W, H, -T}, {0, 0, -W, H, T}, {1, 0, W, H, T}, {1, 1, W, H, -T}}, {0, 1, 0}});
        faces.push_back({BottomSlot,
                         {{1, 1, -W, -H, -T}, {0, 1, W, -H, -T}, {0, 0, W, -H, T}, {1, 0, -W, -H, T}},
                         {0, -1, 0}});
        faces.push_back(
            {RightSlot, {{1, 0, W, -H, -T}, {1, 1, W, H, -T}, {0, 1, W, H, T}, {0, 0, W, -H, T}}, {1, 0, 0}});
        faces.push_back({SideSlot,
                         {{0, 0, -W, -H, -T}, {1, 0, -W, -H, T}, {1, 1, -W, H, T}, {0, 1, -W, H, -T}},
                         {-1, 0, 0}});
        if (v.PageEdges) {
            // The page picture's lines cross its s direction: the thickness runs along s on the
            // fore-edge already; on top and bottom it runs along t, so s and t change places.
            for (size_t i : {size_t(2), size_t(3)}) {
                faces[i].slot = PagesSlot;
                for (FaceCorner& corner : faces[i].corners)
                    std::swap(corner.s, corner.t);
            }
            faces[4].slot = PagesSlot;
        }
    }
    return RoundedFacesOf(faces, {W, H, T}, EdgeRadiusOf(v));
}

namespace {
// The camera as it has always been placed: eye space from the viewer's world, without a lens.
glm::mat4 cameraOf(const SceneValues& v) {
    // The same steps, in the same order, as the draw routine gives GL.
    glm::mat4 m = rotated(glm::mat4(1.0f), float(v.EyeAngle), XAxis);
    m = glm::translate(m, {0, float(-10.0 * std::sin(double(v.EyeAngle) / 180.0)), 0});
    m = glm::translate(m, {0, 0, -v.Depth / 10});
    m = glm::translate(m, {0, v.VerticalShift / 10, 0});
    m = glm::translate(m, {v.HorizontalShift / 100, 0, 0});
    return m;
}

// The box's frame in the viewer's world: the side angle, the tilt, then the turn.
glm::mat4 viewPoseOf(const SceneValues& v) {
    glm::mat4 m = rotated(glm::mat4(1.0f), v.SideAngle, YAxis);
    m = rotated(m, v.TiltAngle, XAxis);
    m = rotated(m, v.Turn / 10, ZAxis);
    return m;
}

// The tilt and the turn alone: how the box stands before the side angle turns it.
glm::mat4 tiltAndTurnOf(const SceneValues& v) {
    return rotated(rotated(glm::mat4(1.0f), v.TiltAngle, XAxis), v.Turn / 10, ZAxis);
}

// How tall the box shows, without the lens's enlargement, from a camera set back along the line
// to the box's centre by `setBack` times the distance: the corners in the camera's space given.
float heightFrom(const std::vector<glm::vec3>& corners, const glm::vec3& centre, float setBack) {
    float top = -1e30f, bottom = 1e30f;
    for (const glm::vec3& corner : corners) {
        const glm::vec3 p = corner + setBack * centre;
        top = std::max(top, p.y / -p.z), bottom = std::min(bottom, p.y / -p.z);
    }
    return top - bottom;
}

// The lens in the camera's space, the box given there (its centre and pose): the picture is
// enlarged k times about where the box's centre shows (k the focal length over the view's own),
// and the camera steps back along the line to the centre until the box is as tall in the picture
// as without the lens. The centre keeps its place in the picture. The identity without a lens, or
// with the centre behind the camera.
glm::mat4 lensOf(const SceneValues& v, const glm::mat4& boxInCamera) {
    glm::mat4 lens(1.0f);
    const glm::vec3 centre(boxInCamera[3]);
    if (v.Look.LensMm <= 0 || !(centre.z < -1e-3f)) return lens;
    const float k = float(double(v.Look.LensMm) / ViewFocalLengthMm());
    std::vector<glm::vec3> corners;
    for (float x : {-v.HalfWidth, v.HalfWidth})
        for (float y : {-v.HalfHeight, v.HalfHeight})
            for (float z : {-v.HalfThick, v.HalfThick})
                corners.push_back(MapPoint(boxInCamera, {x, y, z}));
    // The set-back, by halving: no nearer than where a corner would come to the near plane, and
    // for a shorter lens the camera comes nearer.
    constexpr float NearPlane = 0.1f;
    float nearer = -0.999f;
    for (const glm::vec3& corner : corners)
        nearer = std::max(nearer, (-2 * NearPlane - corner.z) / centre.z);
    const float wanted = heightFrom(corners, centre, 0) / k;
    float further = std::max(nearer, 4 * k);
    for (int step = 0; step < 40; ++step) {
        const float middle = (nearer + further) / 2;
        (heightFrom(corners, centre, middle) > wanted ? nearer : further) = middle;
    }
    const float setBack = (nearer + further) / 2;
    // Where the centre shows, as x / -z and y / -z; x' = k x - (1 - k) u z keeps a point there
    // and enlarges about it. glm indexes column first.
    const float u = centre.x / -centre.z, w = centre.y / -centre.z;
    lens[0][0] = k, lens[1][1] = k;
    lens[2][0] = -(1 - k) * u, lens[2][1] = -(1 - k) * w;
    return glm::translate(lens, setBack * centre);
}

// The turn that lays the box's face with this outward normal (a unit vector, in the viewer's
// world) onto a level floor: the least turn that takes the normal straight down.
glm::mat4 layDown(const glm::vec3& normal) {
    const glm::vec3 down(0, -1, 0);
    const glm::vec3 axis = glm::cross(normal, down);
    const float sine = glm::length(axis), cosine = glm::dot(normal, down);
    if (sine < 1e-6f) return cosine > 0 ? glm::mat4(1.0f) : rotated(glm::mat4(1.0f), 180, XAxis);
    return glm::rotate(glm::mat4(1.0f), std::atan2(sine, cosine), axis / sine);
}

// The turn about the box's centre (a level axis across the line of sight) that raises an eye,
// given in the table's frame, to MinimumEyeElevation above the level of the box's centre; the
// identity when it is that high already. Seen from where the box touches the table, lower down,
// the eye is higher still. A lens moves the eye along its line to the centre: the same turn.
glm::mat4 raiseEye(const glm::vec3& eye) {
    const float level = std::hypot(eye.x, eye.z);
    if (!(level > 1e-6f)) return glm::mat4(1.0f);
    const float now = std::atan2(eye.y, level), least = glm::radians(MinimumEyeElevation);
    if (now >= least) return glm::mat4(1.0f);
    const glm::vec3 across = glm::cross(glm::vec3(eye.x, 0, eye.z) / level, glm::vec3(0, 1, 0));
    return glm::rotate(glm::mat4(1.0f), least - now, across);
}

// How the box rests: the outward normal of its resting face (box frame), the turn that lays it on
// that face, and the eye's turn up to the least elevation.
struct Rest {
    glm::vec3 face{0.0f};
    glm::mat4 layDown{1.0f};
    glm::mat4 raise{1.0f};
};

// The box on its table: laid on its face, then turned by the side angle about the vertical.
glm::mat4 restingPoseOf(const SceneValues& v, const Rest& rest) {
    return rotated(glm::mat4(1.0f), v.SideAngle, YAxis) * rest.layDown * tiltAndTurnOf(v);
}

Rest restOf(const SceneValues& v) {
    Rest rest;
    if (!v.Look.floor()) return rest;
    // The face whose normal the tilt and the turn point furthest down.
    const glm::mat3 stand(tiltAndTurnOf(v));
    glm::vec3 lowestNormal(0, 1, 0);
    for (int axis = XAxis; axis <= ZAxis; ++axis)
        for (const float sign : {-1.0f, 1.0f}) {
            glm::vec3 face(0.0f);
            face[axis] = sign;
            const glm::vec3 normal = stand * face;
            if (normal.y < lowestNormal.y) rest.face = face, lowestNormal = normal;
        }
    rest.layDown = layDown(lowestNormal);
    rest.raise = raiseEye(MapPoint(rest.layDown * glm::inverse(cameraOf(v)), glm::vec3(0.0f)));
    return rest;
}
} // namespace

double ViewFocalLengthMm() {
    return 12.0 / std::tan(TSimpleGL::FieldOfViewY * M_PI / 360.0);
}

namespace {
// The scene as the lens places the camera for it: at the side angle it is held at, if any.
SceneValues lensPlacedFor(const SceneValues& v) {
    if (std::isnan(v.LensSideAngle)) return v;
    SceneValues held = v;
    held.SideAngle = v.LensSideAngle;
    return held;
}
} // namespace

glm::mat4 FloorFrameOf(const SceneValues& v) {
    const glm::mat4 camera = cameraOf(v);
    if (!v.Look.floor())
        return v.Look.LensMm > 0 ? lensOf(v, camera * viewPoseOf(lensPlacedFor(v))) * camera : camera;
    // Both turns are about the box's centre: their inverse is their transpose.
    const Rest rest = restOf(v);
    const glm::mat4 toCamera = camera * glm::transpose(rest.raise * rest.layDown);
    return lensOf(v, toCamera * restingPoseOf(lensPlacedFor(v), rest)) * toCamera;
}

glm::mat4 BoxPoseOf(const SceneValues& v) {
    if (!v.Look.floor()) return viewPoseOf(v);
    return restingPoseOf(v, restOf(v));
}

glm::vec3 RestingFaceOf(const SceneValues& v) {
    return restOf(v).face;
}

glm::vec3 MapPoint(const glm::mat4& affine, const glm::vec3& point) {
    // The upper 3x3, then the shift, summed left to right: the pictures depend on the last bit
    // of these sums (where the floor lies, the shadow's mask, the framing).
    return glm::mat3(affine) * point + glm::vec3(affine[3]);
}

namespace {
std::vector<glm::vec3> boxCornersInFloorFrame(const SceneValues& v) {
    const glm::mat4 pose = BoxPoseOf(v);
    std::vector<glm::vec3> corners;
    for (const glm::vec3& point : BoxOutlinePointsOf(v))
        corners.push_back(MapPoint(pose, point));
    return corners;
}

float share(int percent) {
    return float(ViewModel::PercentRange.clamp(percent)) / 100.0f;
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

// A direction of light, as the offset along the floor per unit of height of what it casts, and
// the share of the shadow it gives.
struct Cast {
    Point2 offset;
    float weight;
};

// Points spread evenly over a disc (a sunflower pattern), as offsets around a centre.
void addDisc(std::vector<Cast>& casts, Point2 centre, float radius, int samples, float weight) {
    const float goldenAngle = 2.39996323f;
    for (int i = 0; i < samples; ++i) {
        const float r = radius * std::sqrt((i + 0.5f) / float(samples));
        const float angle = goldenAngle * float(i);
        casts.push_back(
            {{centre.x + r * std::cos(angle), centre.z + r * std::sin(angle)}, weight / float(samples)});
    }
}

// The key light as a disc of directions (its penumbra widens with the height of what casts it),
// and the soft box above as a wide one: under a box lying flat only the soft box's share shows,
// around its footprint. The shadow falls away from the key along the floor, as long as from a
// light 50 degrees high: the key stands lower to light the faces from the front, and a shadow
// that long would run out of the picture.
std::vector<Cast> shadowCasts(const StudioLook& look, const StudioLight& light) {
    constexpr float KeyShare = 0.7f;
    constexpr float Length = 0.84f; // per unit of height: 1 / tan(50 degrees)
    const float softness = share(look.ShadowSoftness);
    const glm::vec3 along = unit(glm::vec3(light.key.x, 0, light.key.z)) * -Length;
    std::vector<Cast> casts;
    addDisc(casts, {along.x, along.z}, 0.05f + 0.45f * softness, 48, KeyShare);
    addDisc(casts, {0, 0}, 0.3f + 0.5f * softness, 24, 1 - KeyShare);
    return casts;
}

// Box blur of a radius along rows, then along columns, three times over (nearly a Gaussian);
// edges treated as clear.
void blur(std::vector<float>& values, int width, int height, int radius) {
    if (radius < 1) return;
    std::vector<float> line;
    const float scale = 1.0f / float(2 * radius + 1);
    const auto pass = [&](int count, int length, size_t step, size_t stride) {
        line.resize(size_t(length));
        for (int i = 0; i < count; ++i) {
            float* first = values.data() + size_t(i) * stride;
            for (int j = 0; j < length; ++j)
                line[size_t(j)] = first[size_t(j) * step];
            float sum = 0;
            for (int j = 0; j <= std::min(radius - 1, length - 1); ++j)
                sum += line[size_t(j)];
            for (int j = 0; j < length; ++j) {
                if (j + radius < length) sum += line[size_t(j + radius)];
                if (j - radius - 1 >= 0) sum -= line[size_t(j - radius - 1)];
                first[size_t(j) * step] = sum * scale;
            }
        }
    };
    for (int round = 0; round < 3; ++round) {
        pass(height, width, 1, size_t(width));
        pass(width, height, size_t(width), 1);
    }
}
} // namespace

Floor FloorOf(const SceneValues& v) {
    Floor floor;
    float highest = -1e30f;
    floor.level = 1e30f;
    for (const glm::vec3& corner : boxCornersInFloorFrame(v)) {
        floor.level = std::min(floor.level, corner.y);
        highest = std::max(highest, corner.y);
    }
    floor.boxHeight = highest - floor.level;
    floor.boxSize = 2 * std::max({v.HalfWidth, v.HalfHeight, v.HalfThick});
    floor.camera = MapPoint(glm::inverse(FloorFrameOf(v)), glm::vec3(0.0f));
    floor.seenFromAbove = floor.camera.y > floor.level + 1e-4f;
    return floor;
}

glm::mat4 StudioFramingOf(const SceneValues& v, const Floor& floor, double fieldOfViewY) {
    glm::mat4 framing(1.0f);
    const bool shadow = v.Look.Shadow, reflection = v.Look.Reflection;
    if (!floor.seenFromAbove || (!shadow && !reflection)) return framing;
    const float focal = float(1.0 / std::tan(fieldOfViewY * M_PI / 360.0));
    const glm::mat4 toEye = FloorFrameOf(v);
    // Height in the picture, from -1 (lower edge) to 1; none for a point behind the camera.
    bool behind = false;
    const auto pictureY = [&](float y, float z) {
        const glm::vec3 eye = MapPoint(toEye, {0, y, z});
        if (eye.z > -1e-3f) behind = true;
        return focal * eye.y / -eye.z;
    };
    // Turning about the vertical moves each corner round a circle: its nearest and farthest
    // places bound where it shows, whatever the side angle.
    float top = -1e30f, bottom = 1e30f;
    const float fade = floor.boxSize * ReflectionFadeShare * FramedFadeShare;
    const float halo = ShadowHaloOf(v.Look) * floor.boxSize;
    for (const glm::vec3& c : boxCornersInFloorFrame(v)) {
        const float reach = std::hypot(c.x, c.z);
        const float height = c.y - floor.level;
        for (const float z : {-reach, reach}) {
            top = std::max(top, pictureY(c.y, z));
            if (reflection) bottom = std::min(bottom, pictureY(floor.level - std::min(height, fade), z));
        }
        if (shadow) bottom = std::min(bottom, pictureY(floor.level, reach + halo));
    }
    if (behind || bottom >= -1) return framing;
    const float anchor = std::min(top, 1.0f);
    const float scale = std::max(MinimumFramingScale, (anchor + 1) / (anchor - bottom));
    const float shift = anchor * (1 - scale);
    // y' = scale y + shift in the picture is, in eye space, y' = scale y - shift / focal * z.
    // glm indexes column first.
    framing[0][0] = scale;
    framing[1][1] = scale;
    framing[2][1] = -shift / focal;
    return framing;
}

StudioLight StudioLightOf(const StudioLook& look) {
    // A key low in front to one side and a soft box above, chosen so that at a three-quarter
    // view (side angle 30 to 45, tilt -30 to 10) the face turned to the key keeps 95 % or more
    // of its brightness, the other side is left at about three quarters and the top, lit by
    // the soft box, gets all of it.
    const float side = look.LightFromLeft ? -1.0f : 1.0f;
    return {unit(glm::vec3(0.5f * side, 0.45f, 0.8f)), unit(glm::vec3(-0.2f * side, 1.0f, 0.1f)), 0.675f,
            0.35f, 0.25f};
}

float LightFactorOf(const glm::vec3& floorNormal, const StudioLight& light, float keyScale) {
    // A normal of unit length but for rounding is taken as it is: dividing again would only round it again.
    const glm::vec3 n = std::abs(glm::length(floorNormal) - 1) <= 1e-5f ? floorNormal : unit(floorNormal);
    const float lit = light.ambient + keyScale * light.keyShare * std::max(0.0f, glm::dot(n, light.key)) +
                      light.fillShare * std::max(0.0f, glm::dot(n, light.fill));
    return std::clamp(lit, 0.0f, 1.0f);
}

std::vector<float> FaceLightOf(const SceneValues& v, const std::vector<BoxFace>& faces) {
    std::vector<float> factors(faces.size(), 1.0f);
    if (!v.Look.Light) return factors;
    const StudioLight light = StudioLightOf(v.Look);
    const glm::mat4 pose = BoxPoseOf(v);
    const glm::vec3 camera = FloorOf(v).camera;
    for (size_t i = 0; i < faces.size(); ++i) {
        const BoxFace& face = faces[i];
        glm::vec3 centre(0.0f);
        for (const FaceCorner& c : face.corners)
            centre += glm::vec3(c.x, c.y, c.z) / 4.0f;
        glm::vec3 normal = glm::mat3(pose) * face.normal;
        if (glm::dot(normal, camera - MapPoint(pose, centre)) < 0) normal = -normal;
        factors[i] = LightFactorOf(normal, light);
    }
    return factors;
}

namespace {
// The highlight is the mirror image of tall, narrow strip lights: where a face mirrors one (seen
// from above), a soft white band runs up the face, and it sweeps across the face as the box
// turns. The key's strip stands StripAzimuth degrees round from the camera's line towards the
// key's side, the key's distance from the box, and a fainter one (FillStripShare of it) as far
// round on the other side; without the studio light, one strip just left of the viewer. A band is
// at full strength within StripCoreDegrees of the mirror direction and fades out over
// StripFadeDegrees beyond.
constexpr float StripAzimuth = 64.0f, ViewerStripAzimuth = -12.0f, FillStripShare = 0.5f;
constexpr float StripCoreDegrees = 0.6f, StripFadeDegrees = 1.4f;
// The highlight of the glossiest finish at its brightest.
constexpr float HighlightStrength = 0.5f;

glm::vec3 faceCentre(const BoxFace& face) {
    glm::vec3 centre(0.0f);
    for (const FaceCorner& c : face.corners)
        centre += glm::vec3(c.x, c.y, c.z) / 4.0f;
    return centre;
}

// The horizontal direction of a vector, as degrees round from the camera's line (+z) towards +x.
float azimuthOf(const glm::vec3& v) {
    return glm::degrees(std::atan2(v.x, v.z));
}

// The difference of two azimuths, from 0 to 180 degrees.
float azimuthApart(float a, float b) {
    const float apart = std::fmod(std::abs(a - b), 360.0f);
    return apart > 180 ? 360 - apart : apart;
}
} // namespace

FaceShader::FaceShader(const SceneValues& v)
    : studioLight_(v.Look.Light), gloss_(share(v.Look.Gloss)), light_(StudioLightOf(v.Look)), pose_(BoxPoseOf(v)) {
    const Floor floor = FloorOf(v);
    camera_ = floor.camera;
    boxSize_ = std::max(floor.boxSize, 1e-6f);
    const float keyDistance = KeyDistanceShare * floor.boxSize;
    const glm::vec3 centre = MapPoint(pose_, glm::vec3(0.0f));
    centre_ = centre;
    // Across the picture, level, towards the key's side.
    const glm::vec3 toCamera = camera_ - centre;
    const glm::vec3 across = glm::cross(glm::vec3(0, 1, 0), toCamera);
    const float keySide = v.Look.LightFromLeft ? -1.0f : 1.0f;
    towardsKey_ = glm::length(across) > 1e-6f ? keySide * unit(across) : glm::vec3(keySide, 0, 0);
    // The strips stand round the box's centre from where the camera is, at the key's distance.
    const auto strip = [&](float azimuth, float strength) {
        azimuth += azimuthOf(toCamera);
        const glm::vec3 along(std::sin(glm::radians(azimuth)), 0, std::cos(glm::radians(azimuth)));
        return Strip{centre + keyDistance * along, strength};
    };
    const float sheenAzimuth = glm::radians(azimuthOf(toCamera) + keySide * ClearSheenAzimuth);
    const float sheenElevation = glm::radians(ClearSheenElevation);
    towardsSheen_ = glm::vec3(std::cos(sheenElevation) * std::sin(sheenAzimuth), std::sin(sheenElevation),
                              std::cos(sheenElevation) * std::cos(sheenAzimuth));
    if (studioLight_)
        strips_ = {strip(keySide * StripAzimuth, 1), strip(-keySide * StripAzimuth, FillStripShare)};
    else
        strips_ = {strip(ViewerStripAzimuth, 1)};
}

glm::vec3 FaceShader::seenNormal(const BoxFace& face) const {
    glm::vec3 normal = glm::mat3(pose_) * face.normal;
    if (glm::dot(normal, camera_ - MapPoint(pose_, faceCentre(face))) < 0) normal = -normal;
    return normal;
}

glm::vec3 FaceShader::towardsEye(const glm::vec3& boxPoint) const {
    return unit(camera_ - MapPoint(pose_, boxPoint));
}

float FaceShader::clearSheenAt(const glm::vec3& normal, const glm::vec3& boxPoint) const {
    const glm::vec3 toEye = towardsEye(boxPoint);
    const glm::vec3 mirrored = 2 * glm::dot(normal, toEye) * normal - toEye;
    const float apart = glm::degrees(std::acos(std::clamp(glm::dot(mirrored, towardsSheen_), -1.0f, 1.0f)));
    const float share = apart / ClearSheenDegrees;
    return std::exp(-share * share);
}

PointShade FaceShader::shadeAt(const BoxFace& face, const glm::vec3& boxPoint) const {
    return shadeAt(seenNormal(face), boxPoint);
}

PointShade FaceShader::shadeAt(const glm::vec3& normal, const glm::vec3& boxPoint) const {
    PointShade shade;
    const glm::vec3 point = MapPoint(pose_, boxPoint);
    if (studioLight_) {
        const float fallOff = 1 + KeyFallOff * glm::dot(point - centre_, towardsKey_) / boxSize_;
        shade.light = LightFactorOf(normal, light_, std::max(0.0f, fallOff));
    }
    if (gloss_ > 0) {
        const glm::vec3 toEye = unit(camera_ - point);
        const glm::vec3 mirrored = 2 * glm::dot(normal, toEye) * normal - toEye;
        // A face that mirrors the strip mirrors it at any height (it is tall); a face turned up
        // mirrors the sky over it, little of the strip.
        const float horizontal = std::hypot(mirrored.x, mirrored.z);
        if (horizontal > 1e-4f)
            for (const Strip& strip : strips_) {
                const float apart = azimuthApart(azimuthOf(mirrored), azimuthOf(strip.position - point));
                const float beyond = std::max(0.0f, apart - StripCoreDegrees) / StripFadeDegrees;
                shade.highlight +=
                    gloss_ * HighlightStrength * strip.strength * horizontal * std::exp(-beyond * beyond);
            }
    }
    return shade;
}

float ShadowOpacityOf(const StudioLook& look) {
    return share(look.ShadowStrength);
}

float ContactShadowOpacityOf(const StudioLook& look) {
    return share(look.ContactShadow);
}

float ShadowHaloOf(const StudioLook& look) {
    return 0.02f + 0.1f * share(look.ShadowSoftness);
}

ShadowMask ShadowMaskOf(const SceneValues& v, const Floor& floor) {
    ShadowMask mask;
    const std::vector<glm::vec3> corners = boxCornersInFloorFrame(v);
    const std::vector<Cast> casts = shadowCasts(v.Look, StudioLightOf(v.Look));

    // Each direction of light casts the box's corners onto the floor.
    std::vector<std::pair<std::vector<Point2>, float>> hulls;
    float minX = 1e30f, maxX = -1e30f, minZ = 1e30f, maxZ = -1e30f;
    for (const Cast& cast : casts) {
        std::vector<Point2> points;
        for (const glm::vec3& c : corners) {
            const float height = c.y - floor.level;
            points.push_back({c.x + height * cast.offset.x, c.z + height * cast.offset.z});
        }
        std::vector<Point2> hull = convexHull(points);
        for (const Point2& p : hull) {
            minX = std::min(minX, p.x), maxX = std::max(maxX, p.x);
            minZ = std::min(minZ, p.z), maxZ = std::max(maxZ, p.z);
        }
        if (hull.size() >= 3) hulls.emplace_back(std::move(hull), cast.weight);
    }
    if (hulls.empty()) return mask;

    // About 128 texels along the longer side, with room all round for the soft edge and a clear
    // border, so that the texture ends where the shadow does.
    constexpr int Texels = 128, Border = 2;
    const float halo = ShadowHaloOf(v.Look) * floor.boxSize;
    const float span = std::max({maxX - minX + 2 * halo, maxZ - minZ + 2 * halo, 1e-4f});
    const float texel = span / float(Texels - 2 * Border);
    // Three box blurs of this radius reach as far as the halo.
    const int radius = int(std::lround(halo / texel / 3));
    const int margin = Border + 3 * radius;
    mask.width = int(std::ceil((maxX - minX) / texel)) + 2 * margin;
    mask.height = int(std::ceil((maxZ - minZ) / texel)) + 2 * margin;
    mask.x0 = minX - float(margin) * texel, mask.z0 = minZ - float(margin) * texel;
    mask.x1 = mask.x0 + float(mask.width) * texel, mask.z1 = mask.z0 + float(mask.height) * texel;

    // Adds a polygon of the floor to a coverage: each texel of a row gets the share of its width
    // that lies inside, times the weight.
    const auto addPolygon = [&](std::vector<float>& cover, const std::vector<Point2>& polygon, float weight) {
        for (int row = 0; row < mask.height; ++row) {
            float left = 0, right = 0;
            if (!spanOf(polygon, mask.z0 + (float(row) + 0.5f) * texel, left, right)) continue;
            const float from = (left - mask.x0) / texel, to = (right - mask.x0) / texel;
            const int first = std::max(0, int(std::floor(from))),
                      last = std::min(mask.width - 1, int(std::floor(to)));
            for (int col = first; col <= last; ++col) {
                const float inside = std::min(to, float(col) + 1.0f) - std::max(from, float(col));
                if (inside > 0) cover[size_t(row * mask.width + col)] += weight * inside;
            }
        }
    };
    std::vector<float> cover(size_t(mask.width) * size_t(mask.height), 0.0f);
    for (const auto& [hull, weight] : hulls)
        addPolygon(cover, hull, weight);
    blur(cover, mask.width, mask.height, radius);

    // The contact shadow: the footprint of the face the box rests on, blurred just beyond its
    // edge. Only a box touching the floor with a face has one.
    std::vector<float> contact;
    const float contactOpacity = ContactShadowOpacityOf(v.Look);
    std::vector<Point2> footprint;
    for (const glm::vec3& c : corners)
        if (c.y - floor.level <= 1e-3f * floor.boxSize) footprint.push_back({c.x, c.z});
    footprint = convexHull(footprint);
    if (contactOpacity > 0 && footprint.size() >= 3) {
        contact.assign(cover.size(), 0.0f);
        addPolygon(contact, footprint, 1.0f);
        const int contactRadius =
            std::max(1, int(std::lround(ContactShadowReach * floor.boxSize / texel / 3)));
        blur(contact, mask.width, mask.height, contactRadius);
    }

    const float opacity = ShadowOpacityOf(v.Look);
    mask.alpha.resize(cover.size());
    for (size_t i = 0; i < cover.size(); ++i) {
        float alpha = std::clamp(cover[i], 0.0f, 1.0f) * opacity;
        // Darker where the box meets the floor: the two shadows laid one over the other.
        if (!contact.empty())
            alpha = 1 - (1 - alpha) * (1 - std::clamp(contact[i], 0.0f, 1.0f) * contactOpacity);
        mask.alpha[i] = uint8_t(std::lround(alpha * 255.0f));
    }
    return mask;
}

float ReflectionOpacityOf(const StudioLook& look) {
    return share(look.ReflectionStrength);
}

std::vector<FadeCorner> ReflectedPartOf(const BoxFace& face, const glm::mat4& boxPose, const Floor& floor,
                                        float contactOpacity, float leastOpacity) {
    const float fadeHeight = floor.boxSize * ReflectionFadeShare;
    std::vector<FadeCorner> part;
    if (!(fadeHeight > 0) || !(contactOpacity > 0) || !(contactOpacity > leastOpacity)) return part;
    // The opacity falls from the contact's to none over the fade height, so it is the least one
    // at this height. Without a least opacity this is the fade height itself, to the last bit.
    const float keptHeight = fadeHeight * (1.0f - leastOpacity / contactOpacity);
    struct Corner {
        FaceCorner c;
        float height;
    };
    Corner corners[4];
    for (int i = 0; i < 4; ++i) {
        const FaceCorner& c = face.corners[i];
        corners[i] = {c, MapPoint(boxPose, {c.x, c.y, c.z}).y - floor.level};
    }
    auto addCorner = [&](const FaceCorner& c, float height) {
        const float opacity = contactOpacity * std::clamp(1.0f - height / fadeHeight, 0.0f, 1.0f);
        part.push_back({c.s, c.t, c.x, c.y, c.z, opacity});
    };
    // Keep what lies at most that high above the floor (one clipping plane).
    for (int i = 0; i < 4; ++i) {
        const Corner& a = corners[i];
        const Corner& b = corners[(i + 1) % 4];
        const bool aIn = a.height <= keptHeight, bIn = b.height <= keptHeight;
        if (aIn) addCorner(a.c, a.height);
        if (aIn != bIn) {
            const float f = (keptHeight - a.height) / (b.height - a.height);
            const auto mix = [f](float p, float q) { return p + (q - p) * f; };
            addCorner({mix(a.c.s, b.c.s), mix(a.c.t, b.c.t), mix(a.c.x, b.c.x), mix(a.c.y, b.c.y),
                       mix(a.c.z, b.c.z)},
                      keptHeight);
        }
    }
    if (part.size() < 3) part.clear();
    return part;
}
