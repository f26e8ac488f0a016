#include "app/boxframing.h"

#include "app/studiolook.h"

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

// The reflected faces as drawn: each visible part mirrored in the floor.
void addReflection(ExtentOnScreen& extent, const SceneValues& v, const Floor& floor) {
    const glm::mat4 pose = BoxPoseOf(v);
    const float contact = ReflectionOpacityOf(v.Look);
    for (const BoxFace& face : BoxFacesOf(v))
        for (const FadeCorner& c : ReflectedPartOf(face, pose, floor, contact)) {
            const glm::vec3 p = MapPoint(pose, {c.x, c.y, c.z});
            extent.add({p.x, 2 * floor.level - p.y, p.z});
        }
}

// The shadow's texture is sampled linearly: a texel of alpha a next to a clear one still gives
// at least half a level of alpha (what the framebuffer rounds up) as far as 1 - 1/(2a) texels
// from its centre. Only texels on the edge of what is not clear can reach furthest out.
void addShadow(ExtentOnScreen& extent, const SceneValues& v, const Floor& floor) {
    const ShadowMask mask = ShadowMaskOf(v, floor);
    if (mask.alpha.empty()) return;
    const float texelX = (mask.x1 - mask.x0) / float(mask.width);
    const float texelZ = (mask.z1 - mask.z0) / float(mask.height);
    const auto alphaAt = [&](int col, int row) -> int {
        if (col < 0 || row < 0 || col >= mask.width || row >= mask.height) return 0;
        return mask.alpha[size_t(row) * size_t(mask.width) + size_t(col)];
    };
    for (int row = 0; row < mask.height; ++row)
        for (int col = 0; col < mask.width; ++col) {
            const int alpha = alphaAt(col, row);
            if (alpha == 0) continue;
            if (alphaAt(col - 1, row) && alphaAt(col + 1, row) && alphaAt(col, row - 1) &&
                alphaAt(col, row + 1))
                continue;
            const float reach = 1.0f - 0.5f / float(alpha);
            const float cx = mask.x0 + (float(col) + 0.5f) * texelX;
            const float cz = mask.z0 + (float(row) + 0.5f) * texelZ;
            for (const float dx : {-reach, reach})
                for (const float dz : {-reach, reach})
                    extent.add({cx + dx * texelX, floor.level, cz + dz * texelZ});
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
    if (floor.seenFromAbove && v.Look.Reflection) addReflection(extent, v, floor);
    if (floor.seenFromAbove && v.Look.Shadow) addShadow(extent, v, floor);
    return extent.rect();
}

PictureCrop PictureCropOf(const SceneValues& v, QSize picture, const PictureFrame& frame) {
    if (!frame.fitBox || picture.width() < 1 || picture.height() < 1) return {};
    const std::optional<QRectF> extent = SceneExtentOf(v, double(picture.width()) / picture.height());
    if (!extent) return {};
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
