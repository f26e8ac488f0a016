#include "scene/boxframing.h"

#include "scene/studiolook.h"

#include <algorithm>
#include <cmath>
#include <glm/ext/matrix_clip_space.hpp>
#include <glm/mat4x4.hpp>
#include <glm/trigonometric.hpp>
#include <glm/vec3.hpp>
#include <glm/vec4.hpp>
#include <vector>

namespace {
// The projection's near plane, as the view's perspective has it.
constexpr float NearPlane = 0.1f;

// Grows a rectangle of normalised device coordinates by points of the floor frame, as the draw
// routine transforms them; notes a point on or before the near plane.
class ExtentOnScreen {
  public:
    ExtentOnScreen(const SceneValues& v, const Floor& floor, double aspect) {
        // The cotangent of half the field of view as cos / sin, as gluPerspective takes it; the
        // picture's width and height as the aspect to 1.
        const glm::mat4 projection = glm::perspectiveFov(glm::radians(float(TSimpleGL::FieldOfViewY)),
                                                         float(aspect), 1.0f, NearPlane, 100.0f);
        toClip = projection * StudioFramingOf(v, floor, TSimpleGL::FieldOfViewY) * FloorFrameOf(v);
    }

    void add(const glm::vec3& floorPoint) {
        // Column by column, summed left to right, as MapPoint does.
        const glm::vec4 clip =
            toClip[0] * floorPoint.x + toClip[1] * floorPoint.y + toClip[2] * floorPoint.z + toClip[3];
        if (!(clip.w > NearPlane)) {
            behind = true;
            return;
        }
        const double x = double(clip.x) / clip.w, y = double(clip.y) / clip.w;
        left = std::min(left, x), right = std::max(right, x);
        bottom = std::min(bottom, y), top = std::max(top, y);
    }

    std::optional<QRectF> rect() const {
        if (behind || left > right) return std::nullopt;
        return QRectF(QPointF(left, bottom), QPointF(right, top));
    }

  private:
    glm::mat4 toClip;
    bool behind = false;
    double left = 1e300, right = -1e300, bottom = 1e300, top = -1e300;
};

// The reflected faces as far as they are seen: each visible part mirrored in the floor, down to
// where it has faded to the least opacity seen.
void addReflection(ExtentOnScreen& extent, const SceneValues& v, const Floor& floor) {
    const glm::mat4 pose = BoxPoseOf(v);
    const float contact = ReflectionOpacityOf(v.Look);
    for (const BoxFace& face : BoxFacesOf(v))
        for (const FadeCorner& c : ReflectedPartOf(face, pose, floor, contact, VisibleOpacity)) {
            const glm::vec3 p = MapPoint(pose, {c.x, c.y, c.z});
            extent.add({p.x, 2 * floor.level - p.y, p.z});
        }
}

// The shadow's texture is sampled linearly: between the centres of two neighbouring texels its
// opacity runs straight from one's to the other's, and across a cell of four it is linear along
// either axis, so what is seen reaches furthest where a row or a column of texel centres crosses
// the least opacity seen. Those crossings bound it.
void addShadow(ExtentOnScreen& extent, const ShadowMask& mask, const Floor& floor) {
    const float least = VisibleOpacity * 255.0f;
    const float texelX = (mask.x1 - mask.x0) / float(mask.width);
    const float texelZ = (mask.z1 - mask.z0) / float(mask.height);
    const auto alphaAt = [&](int col, int row) -> float {
        if (col < 0 || row < 0 || col >= mask.width || row >= mask.height) return 0;
        return mask.alpha[size_t(row) * size_t(mask.width) + size_t(col)];
    };
    const auto addCrossing = [&](int col, int row, int toCol, int toRow) {
        const float a = alphaAt(col, row), b = alphaAt(toCol, toRow);
        if ((a >= least) == (b >= least)) return;
        const float f = (least - a) / (b - a);
        const float x = float(col) + f * float(toCol - col), z = float(row) + f * float(toRow - row);
        extent.add({mask.x0 + (x + 0.5f) * texelX, floor.level, mask.z0 + (z + 0.5f) * texelZ});
    };
    // From one texel before the first to the last, so the edges of the mask are crossed too.
    for (int row = -1; row < mask.height; ++row)
        for (int col = -1; col < mask.width; ++col) {
            addCrossing(col, row, col + 1, row);
            addCrossing(col, row, col, row + 1);
        }
}

// The shadow's opacity at a point of the floor, sampled as the texture is.
float shadowOpacityAt(const ShadowMask& mask, float x, float z) {
    if (x < mask.x0 || x > mask.x1 || z < mask.z0 || z > mask.z1) return 0;
    const float u = (x - mask.x0) / (mask.x1 - mask.x0) * float(mask.width) - 0.5f;
    const float w = (z - mask.z0) / (mask.z1 - mask.z0) * float(mask.height) - 0.5f;
    const int col = int(std::floor(u)), row = int(std::floor(w));
    const float fu = u - float(col), fw = w - float(row);
    const auto alphaAt = [&](int c, int r) {
        c = std::clamp(c, 0, mask.width - 1), r = std::clamp(r, 0, mask.height - 1);
        return float(mask.alpha[size_t(r) * size_t(mask.width) + size_t(c)]);
    };
    const float below = alphaAt(col, row) + fu * (alphaAt(col + 1, row) - alphaAt(col, row));
    const float above = alphaAt(col, row + 1) + fu * (alphaAt(col + 1, row + 1) - alphaAt(col, row + 1));
    return (below + fw * (above - below)) / 255.0f;
}

// Where the faint ends of the shadow and the reflection lie over each other, together they are
// seen further than either alone. The shadow is blended over the reflection where the view's
// ray to a mirrored point crosses the floor, so each reflected face is sampled on a fine grid
// with both together, and bounded where a line of the grid crosses the least opacity seen and by
// its samples on its edges (a corner of the mirrored box may be where they reach furthest). A
// face hidden behind another is mirrored higher up, so fainter: it never adds what is not seen.
void addShadowOverReflection(ExtentOnScreen& extent, const SceneValues& v, const Floor& floor,
                             const ShadowMask& mask) {
    constexpr int Steps = 48;
    const glm::mat4 pose = BoxPoseOf(v);
    const float contact = ReflectionOpacityOf(v.Look);
    const float fadeHeight = floor.boxSize * ReflectionFadeShare;
    if (!(fadeHeight > 0) || !(contact > 0)) return;
    struct Sample {
        glm::vec3 mirrored;
        float opacity;
    };
    std::vector<Sample> grid(size_t(Steps + 1) * size_t(Steps + 1));
    const auto at = [&](int i, int j) -> Sample& { return grid[size_t(j) * size_t(Steps + 1) + size_t(i)]; };
    const auto addCrossing = [&](const Sample& a, const Sample& b) {
        if ((a.opacity >= VisibleOpacity) == (b.opacity >= VisibleOpacity)) return;
        const float f = (VisibleOpacity - a.opacity) / (b.opacity - a.opacity);
        extent.add(a.mirrored + f * (b.mirrored - a.mirrored));
    };
    for (const BoxFace& face : BoxFacesOf(v)) {
        glm::vec3 corner[4];
        for (int k = 0; k < 4; ++k)
            corner[k] = MapPoint(pose, {face.corners[k].x, face.corners[k].y, face.corners[k].z});
        for (int j = 0; j <= Steps; ++j)
            for (int i = 0; i <= Steps; ++i) {
                const float a = float(i) / Steps, b = float(j) / Steps;
                const glm::vec3 p = (1 - b) * ((1 - a) * corner[0] + a * corner[1]) +
                                    b * ((1 - a) * corner[3] + a * corner[2]);
                const float height = p.y - floor.level;
                const float reflection = contact * std::clamp(1.0f - height / fadeHeight, 0.0f, 1.0f);
                const glm::vec3 mirrored(p.x, floor.level - height, p.z);
                // The view's ray to the mirrored point crosses the floor this far along.
                const float along = (floor.camera.y - floor.level) / (floor.camera.y - mirrored.y);
                const glm::vec3 onFloor = floor.camera + along * (mirrored - floor.camera);
                const float shadow = shadowOpacityAt(mask, onFloor.x, onFloor.z);
                at(i, j) = {mirrored, shadow + reflection * (1 - shadow)};
            }
        for (int j = 0; j <= Steps; ++j)
            for (int i = 0; i <= Steps; ++i) {
                const Sample& here = at(i, j);
                const bool edge = i == 0 || j == 0 || i == Steps || j == Steps;
                if (edge && here.opacity >= VisibleOpacity) extent.add(here.mirrored);
                if (i < Steps) addCrossing(here, at(i + 1, j));
                if (j < Steps) addCrossing(here, at(i, j + 1));
            }
    }
}
} // namespace

std::optional<QRectF> SceneExtentOf(const SceneValues& v, double aspect) {
    const Floor floor = FloorOf(v);
    ExtentOnScreen extent(v, floor, aspect);
    const glm::mat4 pose = BoxPoseOf(v);
    for (const BoxFace& face : BoxFacesOf(v))
        for (const FaceCorner& c : face.corners)
            extent.add(MapPoint(pose, {c.x, c.y, c.z}));
    if (!floor.seenFromAbove) return extent.rect();
    if (v.Look.Reflection) addReflection(extent, v, floor);
    if (v.Look.Shadow) {
        const ShadowMask mask = ShadowMaskOf(v, floor);
        if (!mask.alpha.empty()) {
            addShadow(extent, mask, floor);
            if (v.Look.Reflection) addShadowOverReflection(extent, v, floor, mask);
        }
    }
    return extent.rect();
}

PictureCrop PictureCropOf(const SceneValues& v, QSize picture, const PictureFrame& frame) {
    if (!frame.fitBox || picture.width() < 1 || picture.height() < 1) return {};
    return PictureCropOfExtent(SceneExtentOf(v, double(picture.width()) / picture.height()), frame);
}

PictureCrop PictureCropOfExtent(const std::optional<QRectF>& extent, const PictureFrame& frame) {
    if (!frame.fitBox || !extent) return {};
    // The share of each side the box may fill; the axis that needs the smaller scale is the
    // tighter one and keeps exactly the margin.
    const double margin = std::clamp(frame.marginPercent, MinFrameMargin, MaxFrameMargin) / 100.0;
    const double room = 2 * (1 - 2 * margin);
    const double width = extent->width(), height = extent->height();
    double scale = 1e300;
    if (width > 1e-9) scale = std::min(scale, room / width);
    if (height > 1e-9) scale = std::min(scale, room / height);
    if (!(scale < 1e300)) return {};
    const QPointF centre = extent->center();
    return PictureCrop{scale, -scale * centre.x(), -scale * centre.y()};
}
