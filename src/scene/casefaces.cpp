#include "scene/casefaces.h"

#include <array>
#include <cmath>
#include <glm/geometric.hpp>
#include <glm/trigonometric.hpp>

namespace {
// Where a photo lies on a face: s runs from `origin` along `across`, t along `up` (each from 0 to
// 1 over the vector's length).
struct PhotoPlacement {
    glm::vec3 origin{0.0f}, across{1, 0, 0}, up{0, 1, 0};
};

// The colours of the cases' plastic and the tints of their clear parts (alpha: how much of the
// tint covers what lies behind).
const glm::vec4 BlackPlastic{0.07f, 0.07f, 0.08f, 1};
const glm::vec4 BluePlastic{0.09f, 0.27f, 0.62f, 1};
const glm::vec4 TrayPlastic{0.05f, 0.05f, 0.06f, 1};
const glm::vec4 HingePlastic{0.80f, 0.82f, 0.84f, 1};
const glm::vec4 ClearSleeve{1, 1, 1, 0.05f};
const glm::vec4 BlueSleeve{0.75f, 0.85f, 1, 0.07f};
const glm::vec4 ClearWindow{0.96f, 0.98f, 1, 0.06f};
const glm::vec4 ClearWall{0.92f, 0.95f, 0.97f, 0.22f};
const glm::vec4 FrostedHinge{0.93f, 0.94f, 0.95f, 0.45f};

// Steps of each quarter circle of a rounded corner.
constexpr int CornerSteps = 6;

class CaseBuilder {
  public:
    // A face of a photo laid as `placement` says.
    void photo(int slot, const std::array<glm::vec3, 4>& corners, const glm::vec3& normal,
               const PhotoPlacement& placement) {
        BoxFace face{slot, {}, normal};
        for (size_t i = 0; i < 4; ++i) {
            const glm::vec3 p = corners[i] - placement.origin;
            const float s = glm::dot(p, placement.across) / glm::dot(placement.across, placement.across);
            const float t = glm::dot(p, placement.up) / glm::dot(placement.up, placement.up);
            face.corners[i] = {s, t, corners[i].x, corners[i].y, corners[i].z};
        }
        faces_.push_back(face);
    }
    // A face of plastic (opaque or clear).
    void plastic(FaceMaterial material, const glm::vec4& colour, const std::array<glm::vec3, 4>& corners,
                 const glm::vec3& normal) {
        BoxFace face{FrontSlot, {}, normal, material, colour};
        for (size_t i = 0; i < 4; ++i)
            face.corners[i] = {0, 0, corners[i].x, corners[i].y, corners[i].z};
        faces_.push_back(face);
    }
    // The same faces again as clear plastic lying on them: a sleeve over a printed sheet.
    void sleeveOver(size_t first, size_t end, const glm::vec4& tint) {
        for (size_t i = first; i < end; ++i) {
            BoxFace sleeve = faces_[i];
            sleeve.material = FaceMaterial::Clear;
            sleeve.colour = tint;
            faces_.push_back(sleeve);
        }
    }
    size_t size() const { return faces_.size(); }
    std::vector<BoxFace> take() { return std::move(faces_); }

  private:
    std::vector<BoxFace> faces_;
};

// An axis-aligned rectangle in the plane z = `z`: its corners counter-clockwise seen from +z.
std::array<glm::vec3, 4> rectangleAtZ(float x0, float y0, float x1, float y1, float z) {
    return {glm::vec3(x0, y0, z), {x1, y0, z}, {x1, y1, z}, {x0, y1, z}};
}
// The same rectangle seen from -z (the back's own order).
std::array<glm::vec3, 4> reversed(const std::array<glm::vec3, 4>& c) {
    return {c[0], c[3], c[2], c[1]};
}

// One step of a rounded corner's quarter circle: the corner's centre and the angles the step runs
// between, counter-clockwise.
struct ArcStep {
    float cx, cy, from, to;
};
// The steps of the four corners of a rounded rectangle whose corners' centres are at +-ix, +-iy.
std::vector<ArcStep> cornerArcSteps(float ix, float iy) {
    std::vector<ArcStep> steps;
    for (const auto& [cx, cy, start] :
         {std::array<float, 3>{ix, iy, 0}, {-ix, iy, 90}, {-ix, -iy, 180}, {ix, -iy, 270}})
        for (int step = 0; step < CornerSteps; ++step)
            steps.push_back({cx, cy, glm::radians(start + 90.0f * float(step) / CornerSteps),
                             glm::radians(start + 90.0f * float(step + 1) / CornerSteps)});
    return steps;
}

// A keep case: the shell's outline in x and y a rectangle with rounded corners of radius r; on
// front and back a rim of that width round the cover, which lies a little deeper; the cover
// sheet's front, spine (the left side) and back under a clear sleeve; the other sides plastic.
void addKeepCase(CaseBuilder& b, float W, float H, float T, const glm::vec4& shell, const glm::vec4& sleeve) {
    const float r = KeepCaseCornerShare * W;
    const float d = KeepCaseRimDepthShare * T;
    const float ix = W - r, iy = H - r; // the cover's half width and half height
    const std::vector<ArcStep> arcs = cornerArcSteps(ix, iy);
    const size_t sheetFirst = b.size();
    // The cover sheet: front, back, spine.
    b.photo(FrontSlot, rectangleAtZ(-ix, -iy, ix, iy, T - d), {0, 0, 1},
            {{-ix, -iy, 0}, {2 * ix, 0, 0}, {0, 2 * iy, 0}});
    b.photo(BackSlot, reversed(rectangleAtZ(-ix, -iy, ix, iy, -(T - d))), {0, 0, -1},
            {{ix, -iy, 0}, {-2 * ix, 0, 0}, {0, 2 * iy, 0}});
    b.photo(SideSlot, {glm::vec3(-W, -iy, -T), {-W, -iy, T}, {-W, iy, T}, {-W, iy, -T}}, {-1, 0, 0},
            {{0, -iy, -T}, {0, 0, 2 * T}, {0, 2 * iy, 0}});
    const size_t sheetEnd = b.size();

    const auto plastic = [&](const std::array<glm::vec3, 4>& corners, const glm::vec3& normal) {
        b.plastic(FaceMaterial::Plastic, shell, corners, normal);
    };
    for (const float side : {1.0f, -1.0f}) {
        const float z = side * T, zc = side * (T - d);
        const glm::vec3 out(0, 0, side);
        const auto rim = [&](float x0, float y0, float x1, float y1) {
            const auto c = rectangleAtZ(x0, y0, x1, y1, z);
            plastic(side > 0 ? c : reversed(c), out);
        };
        // The rim's straight strips, then its corners as fans about the corners' centres.
        rim(-ix, iy, ix, H);
        rim(-ix, -H, ix, -iy);
        rim(-W, -iy, -ix, iy);
        rim(ix, -iy, W, iy);
        for (const ArcStep& arc : arcs) {
            const glm::vec3 centre(arc.cx, arc.cy, z),
                p0(arc.cx + r * std::cos(arc.from), arc.cy + r * std::sin(arc.from), z),
                p1(arc.cx + r * std::cos(arc.to), arc.cy + r * std::sin(arc.to), z);
            plastic(side > 0 ? std::array{centre, p0, p1, p1} : std::array{centre, p1, p0, p0}, out);
        }
        // The rim's inner walls, from the cover up to the rim, facing the cover's middle.
        plastic({glm::vec3(-ix, iy, zc), {ix, iy, zc}, {ix, iy, z}, {-ix, iy, z}}, {0, -1, 0});
        plastic({glm::vec3(-ix, -iy, zc), {ix, -iy, zc}, {ix, -iy, z}, {-ix, -iy, z}}, {0, 1, 0});
        plastic({glm::vec3(-ix, -iy, zc), {-ix, iy, zc}, {-ix, iy, z}, {-ix, -iy, z}}, {1, 0, 0});
        plastic({glm::vec3(ix, -iy, zc), {ix, iy, zc}, {ix, iy, z}, {ix, -iy, z}}, {-1, 0, 0});
    }
    // The sides: right, top and bottom of plastic, the corners rounded.
    plastic({glm::vec3(W, -iy, -T), {W, iy, -T}, {W, iy, T}, {W, -iy, T}}, {1, 0, 0});
    plastic({glm::vec3(-ix, H, -T), {-ix, H, T}, {ix, H, T}, {ix, H, -T}}, {0, 1, 0});
    plastic({glm::vec3(-ix, -H, -T), {ix, -H, -T}, {ix, -H, T}, {-ix, -H, T}}, {0, -1, 0});
    for (const ArcStep& arc : arcs) {
        const float middle = (arc.from + arc.to) / 2;
        const float x0 = arc.cx + r * std::cos(arc.from), y0 = arc.cy + r * std::sin(arc.from);
        const float x1 = arc.cx + r * std::cos(arc.to), y1 = arc.cy + r * std::sin(arc.to);
        plastic({glm::vec3(x0, y0, -T), {x1, y1, -T}, {x1, y1, T}, {x0, y0, T}},
                {std::cos(middle), std::sin(middle), 0});
    }
    b.sleeveOver(sheetFirst, sheetEnd, sleeve);
}

// A clear CD jewel case standing up: the lid in front (its hinge along the left), the tray behind
// it down to the back. Opaque inside: the booklet under the lid's front, the black tray, the
// inlay's back and its spine on the left, the hinge; round all of it the clear shell.
void addClearJewelCase(CaseBuilder& b, float W, float H, float T) {
    const float wall = 0.12f * T;     // the clear shell's thickness
    const float split = T - 0.7f * T; // where the lid meets the tray
    const float hinge = -W + JewelHingeShare * W;
    const float in = W - wall, up = H - wall, back = -T + wall, front = T - wall;
    // The booklet, right of the hinge, a little smaller than the lid: the tray shows round it.
    const float bx0 = hinge + 0.05f * W, bx1 = in - 0.03f * W, by = up - 0.04f * H;
    b.photo(FrontSlot, rectangleAtZ(bx0, -by, bx1, by, front), {0, 0, 1},
            {{bx0, -by, 0}, {bx1 - bx0, 0, 0}, {0, 2 * by, 0}});
    // The inlay behind the tray, its spine along the left.
    b.photo(BackSlot, reversed(rectangleAtZ(-in, -up, in, up, back)), {0, 0, -1},
            {{in, -up, 0}, {-2 * in, 0, 0}, {0, 2 * up, 0}});
    b.photo(SideSlot, {glm::vec3(-in, -up, back), {-in, -up, split}, {-in, up, split}, {-in, up, back}},
            {-1, 0, 0}, {{0, -up, back}, {0, 0, split - back}, {0, 2 * up, 0}});
    // The tray: its face under the lid and its right, top and bottom sides.
    b.plastic(FaceMaterial::Plastic, TrayPlastic, rectangleAtZ(hinge, -up, in, up, split), {0, 0, 1});
    b.plastic(FaceMaterial::Plastic, TrayPlastic,
              {glm::vec3(in, -up, back), {in, up, back}, {in, up, split}, {in, -up, split}}, {1, 0, 0});
    b.plastic(FaceMaterial::Plastic, TrayPlastic,
              {glm::vec3(-in, up, back), {-in, up, split}, {in, up, split}, {in, up, back}}, {0, 1, 0});
    b.plastic(FaceMaterial::Plastic, TrayPlastic,
              {glm::vec3(-in, -up, back), {in, -up, back}, {in, -up, split}, {-in, -up, split}}, {0, -1, 0});
    // The hinge: a bar along the left of the lid, from the tray to the lid's front.
    b.plastic(FaceMaterial::Plastic, HingePlastic, rectangleAtZ(-in, -up, hinge, up, front), {0, 0, 1});
    b.plastic(FaceMaterial::Plastic, HingePlastic,
              {glm::vec3(-in, -up, split), {-in, -up, front}, {-in, up, front}, {-in, up, split}},
              {-1, 0, 0});
    b.plastic(FaceMaterial::Plastic, HingePlastic,
              {glm::vec3(hinge, -up, split), {hinge, up, split}, {hinge, up, front}, {hinge, -up, front}},
              {1, 0, 0});
    b.plastic(FaceMaterial::Plastic, HingePlastic,
              {glm::vec3(-in, up, split), {-in, up, front}, {hinge, up, front}, {hinge, up, split}},
              {0, 1, 0});
    b.plastic(FaceMaterial::Plastic, HingePlastic,
              {glm::vec3(-in, -up, split), {hinge, -up, split}, {hinge, -up, front}, {-in, -up, front}},
              {0, -1, 0});

    // The clear shell: the lid's front (frosted over the hinge), the back, and the four sides.
    b.plastic(FaceMaterial::Clear, FrostedHinge, rectangleAtZ(-W, -H, hinge, H, T), {0, 0, 1});
    b.plastic(FaceMaterial::Clear, ClearWindow, rectangleAtZ(hinge, -H, W, H, T), {0, 0, 1});
    b.plastic(FaceMaterial::Clear, ClearWindow, reversed(rectangleAtZ(-W, -H, W, H, -T)), {0, 0, -1});
    b.plastic(FaceMaterial::Clear, ClearWall, {glm::vec3(-W, -H, -T), {-W, -H, T}, {-W, H, T}, {-W, H, -T}},
              {-1, 0, 0});
    b.plastic(FaceMaterial::Clear, ClearWall, {glm::vec3(W, -H, -T), {W, H, -T}, {W, H, T}, {W, -H, T}},
              {1, 0, 0});
    b.plastic(FaceMaterial::Clear, ClearWall, {glm::vec3(-W, H, -T), {-W, H, T}, {W, H, T}, {W, H, -T}},
              {0, 1, 0});
    b.plastic(FaceMaterial::Clear, ClearWall, {glm::vec3(-W, -H, -T), {W, -H, -T}, {W, -H, T}, {-W, -H, T}},
              {0, -1, 0});
}
} // namespace

std::vector<BoxFace> CaseFacesOf(const SceneValues& v) {
    CaseBuilder builder;
    const float W = v.HalfWidth, H = v.HalfHeight, T = v.HalfThick;
    switch (v.Case) {
    case CaseKind::DvdKeepCase:
        addKeepCase(builder, W, H, T, BlackPlastic, ClearSleeve);
        break;
    case CaseKind::BluRayKeepCase:
        addKeepCase(builder, W, H, T, BluePlastic, BlueSleeve);
        break;
    case CaseKind::ClearJewelCase:
        addClearJewelCase(builder, W, H, T);
        break;
    case CaseKind::None:
        break;
    }
    return builder.take();
}
