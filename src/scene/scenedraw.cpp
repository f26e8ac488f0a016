#include "scene/scenedraw.h"

#include "scene/casefaces.h"
#include "scene/glbmp.h"
#include "scene/mysimplegl.h"
#include "scene/roundedbox.h"
#include "scene/studiolook.h"

#include <GL/gl.h>
#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <glm/geometric.hpp>
#include <glm/gtc/type_ptr.hpp>
#include <optional>
#include <type_traits>

namespace {
constexpr float FogDensity = 0.35f, FogStart = 1.0f, FogEnd = 5.0f;

// A lens sets the camera further back; the fog keeps to where the box is, as the view without a
// lens has it: its linear range starts and ends that much further, its density thins so that
// the box's centre is as deep in it.
void setFogDistances(const SceneValues& v) {
    float setBack = 0, thinning = 1;
    if (v.Look.LensMm > 0) {
        SceneValues withoutLens = v;
        withoutLens.Look.LensMm = 0;
        // The depth of the box's centre, with the lens and without.
        const float depth = -FloorFrameOf(v)[3].z, viewDepth = -FloorFrameOf(withoutLens)[3].z;
        if (depth > 0 && viewDepth > 0) setBack = depth - viewDepth, thinning = depth / viewDepth;
    }
    glFogf(GL_FOG_DENSITY, FogDensity / thinning);
    glFogf(GL_FOG_START, FogStart + setBack);
    glFogf(GL_FOG_END, FogEnd + setBack);
}
} // namespace

void InitSceneFog(uint8_t preset) {
    const GLfloat fogColor[4] = {0.01f, 0.01f, 0.01f, 1.0f};
    glFogfv(GL_FOG_COLOR, fogColor);
    glFogf(GL_FOG_DENSITY, FogDensity);
    glHint(GL_FOG_HINT, GL_DONT_CARE);
    glFogf(GL_FOG_START, FogStart);
    glFogf(GL_FOG_END, FogEnd);
    ApplyFogMode(preset);
}

void ApplyFogMode(uint8_t preset) {
    switch (preset) {
    case 1:
        glFogi(GL_FOG_MODE, GL_LINEAR);
        break;
    case 2:
        glFogi(GL_FOG_MODE, GL_EXP2);
        break;
    case 3:
        glFogi(GL_FOG_MODE, GL_EXP);
        break;
    default:
        break;
    }
}

namespace {
std::array<TGLBMP*, 7> texturesOf(const SceneTextures& textures) {
    return {textures.Front, textures.Side,  textures.Top,   textures.Back,
            textures.Pages, textures.Right, textures.Bottom};
}

// The texture bound when it was made is bound again when it goes: a face without a texture of its
// own shows that one.
class KeepBoundTexture {
  public:
    KeepBoundTexture() { glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound); }
    ~KeepBoundTexture() { glBindTexture(GL_TEXTURE_2D, GLuint(bound)); }
    KeepBoundTexture(const KeepBoundTexture&) = delete;
    KeepBoundTexture& operator=(const KeepBoundTexture&) = delete;

  private:
    GLint bound = 0;
};

// Each face's texture sampled as the look asks; the filter is the texture's own, so it holds for
// the whole frame, the reflection too.
void sampleTextures(const SceneTextures& textures, bool smooth) {
    const KeepBoundTexture keep;
    for (TGLBMP* texture : texturesOf(textures))
        if (texture) texture->SampleSmoothly(smooth);
}

void bindFaceTexture(const SceneTextures& textures, int slot) {
    TGLBMP* texture = nullptr;
    switch (slot) {
    case FrontSlot:
        texture = textures.Front;
        break;
    case SideSlot:
        texture = textures.Side;
        break;
    case TopSlot:
        texture = textures.Top;
        break;
    case BackSlot:
        texture = textures.Back ? textures.Back : textures.Front;
        break;
    case RightSlot:
        texture = textures.Right ? textures.Right : textures.Side;
        break;
    case BottomSlot:
        texture = textures.Bottom ? textures.Bottom : textures.Top;
        break;
    case PagesSlot:
        texture = textures.Pages;
        break;
    case ForeEdgeSlot:
        texture = textures.Right ? textures.Right : textures.Pages;
        break;
    }
    if (texture) texture->BindTexture();
}

void drawFace(const SceneTextures& textures, const BoxFace& face) {
    bindFaceTexture(textures, face.slot);
    glBegin(GL_QUADS);
    for (const FaceCorner& c : face.corners) {
        glTexCoord2f(c.s, c.t);
        glVertex3f(c.x, c.y, c.z);
    }
    glEnd();
}

// A face as a grid of quads, each corner shaded on its own, so that the light and the highlight
// vary across it; the picture of a corner lies where it would on the face drawn whole. A face as
// long as the box is large gets ShadeDivisions quads along each side, a smaller one (a piece of a
// rounded edge) fewer, at least one.
constexpr int ShadeDivisions = 32;
struct GridPoint {
    FaceCorner corner;
    PointShade shade;
};
struct ShadedGrid {
    int divisions = 1;
    std::vector<GridPoint> points; // (divisions + 1) rows of as many
};
int divisionsOf(const BoxFace& face, float boxSize) {
    float longest = 0;
    for (int i = 0; i < 4; ++i) {
        const FaceCorner &a = face.corners[i], &b = face.corners[(i + 1) % 4];
        longest = std::max(longest, std::hypot(b.x - a.x, b.y - a.y, b.z - a.z));
    }
    const float share = boxSize > 0 ? longest / boxSize : 1.0f;
    return std::clamp(int(std::ceil(float(ShadeDivisions) * share - 1e-3f)), 1, ShadeDivisions);
}
ShadedGrid shadedGridOf(const BoxFace& face, const FaceShader& shader, float boxSize) {
    const FaceCorner* c = face.corners;
    ShadedGrid shaded;
    const glm::vec3 normal = shader.seenNormal(face);
    const int divisions = shaded.divisions = divisionsOf(face, boxSize);
    std::vector<GridPoint>& grid = shaded.points;
    grid.reserve(size_t(divisions + 1) * size_t(divisions + 1));
    for (int row = 0; row <= divisions; ++row) {
        const float v = float(row) / float(divisions);
        for (int column = 0; column <= divisions; ++column) {
            const float u = float(column) / float(divisions);
            const float w0 = (1 - u) * (1 - v), w1 = u * (1 - v), w2 = u * v, w3 = (1 - u) * v;
            const auto mix = [&](float FaceCorner::*field) {
                return w0 * c[0].*field + w1 * c[1].*field + w2 * c[2].*field + w3 * c[3].*field;
            };
            GridPoint point{{mix(&FaceCorner::s), mix(&FaceCorner::t), mix(&FaceCorner::x), mix(&FaceCorner::y),
                             mix(&FaceCorner::z)},
                            {}};
            point.shade = shader.shadeAt(normal, {point.corner.x, point.corner.y, point.corner.z});
            grid.push_back(point);
        }
    }
    return shaded;
}

// Visits the grid's quads that `wanted` takes (all by default), corner by corner in the face's own
// order.
template <class Corner, class Wanted = bool (*)(const std::array<const GridPoint*, 4>&)>
void forEachGridQuad(const ShadedGrid& shaded, Corner&& corner,
                     Wanted wanted = [](const std::array<const GridPoint*, 4>&) { return true; }) {
    const std::vector<GridPoint>& grid = shaded.points;
    const size_t divisions = size_t(shaded.divisions), stride = divisions + 1;
    for (size_t row = 0; row < divisions; ++row)
        for (size_t column = 0; column < divisions; ++column) {
            const size_t at = row * stride + column;
            const std::array<const GridPoint*, 4> quad{&grid[at], &grid[at + 1], &grid[at + stride + 1],
                                                       &grid[at + stride]};
            if (!wanted(quad)) continue;
            for (const GridPoint* point : quad)
                corner(*point);
        }
}

void drawShadedFace(const SceneTextures& textures, const BoxFace& face, const ShadedGrid& grid) {
    bindFaceTexture(textures, face.slot);
    glBegin(GL_QUADS);
    forEachGridQuad(grid, [](const GridPoint& p) {
        glColor4f(p.shade.light, p.shade.light, p.shade.light, 1);
        glTexCoord2f(p.corner.s, p.corner.t);
        glVertex3f(p.corner.x, p.corner.y, p.corner.z);
    });
    glEnd();
}

// The highlights added in white over the faces drawn last, where they show: colour only (a
// transparent picture keeps the faces' opacity), fogged as the faces are, a hair in front of them.
void drawHighlights(const std::vector<BoxFace>& faces, const std::vector<ShadedGrid>& grids) {
    GLfloat fogColor[4];
    glGetFloatv(GL_FOG_COLOR, fogColor);
    const GLfloat noFog[4] = {0, 0, 0, 0};
    glFogfv(GL_FOG_COLOR, noFog);
    glDisable(GL_TEXTURE_2D);
    glEnable(GL_BLEND);
    glBlendFunc(GL_ONE, GL_ONE);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_FALSE);
    glDepthMask(GL_FALSE);
    glDepthFunc(GL_LEQUAL);
    glEnable(GL_POLYGON_OFFSET_FILL);
    glPolygonOffset(-1, -1);
    // Where all four corners add less than a step of the picture's colours, nothing would show.
    const auto lit = [](const std::array<const GridPoint*, 4>& quad) {
        return std::any_of(quad.begin(), quad.end(),
                           [](const GridPoint* p) { return p->shade.highlight >= 0.5f / 255; });
    };
    for (size_t i = 0; i < faces.size(); ++i) {
        // Clear plastic has its own highlight, drawn with it.
        if (faces[i].material == FaceMaterial::Clear) continue;
        glBegin(GL_QUADS);
        forEachGridQuad(
            grids[i],
            [](const GridPoint& p) {
                glColor4f(p.shade.highlight, p.shade.highlight, p.shade.highlight, 1);
                glVertex3f(p.corner.x, p.corner.y, p.corner.z);
            },
            lit);
        glEnd();
    }
    glDisable(GL_POLYGON_OFFSET_FILL);
    glDepthFunc(GL_LESS);
    glDepthMask(GL_TRUE);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    glDisable(GL_BLEND);
    glEnable(GL_TEXTURE_2D);
    glFogfv(GL_FOG_COLOR, fogColor);
    glColor4f(1, 1, 1, 1);
}

// A face of plastic: its colour in the face's light (one, or a grid of them), untextured.
void drawPlasticFace(const BoxFace& face, float light, const ShadedGrid* grid) {
    const glm::vec4& colour = face.colour;
    glDisable(GL_TEXTURE_2D);
    glBegin(GL_QUADS);
    if (grid) {
        forEachGridQuad(*grid, [&](const GridPoint& p) {
            glColor4f(colour.r * p.shade.light, colour.g * p.shade.light, colour.b * p.shade.light, 1);
            glVertex3f(p.corner.x, p.corner.y, p.corner.z);
        });
    } else {
        glColor4f(colour.r * light, colour.g * light, colour.b * light, 1);
        for (const FaceCorner& c : face.corners)
            glVertex3f(c.x, c.y, c.z);
    }
    glEnd();
    glEnable(GL_TEXTURE_2D);
    glColor4f(1, 1, 1, 1);
}

// The clear faces, after everything opaque: the farthest first, each blended (premultiplied) over
// what is drawn, tested against the opaque faces' depth without writing its own, so a clear face
// never hides what lies behind it. Each point covers with its tint's alpha, more where the face
// is seen edge on, and adds the highlight of clear plastic's finish.
void drawClearFaces(const SceneValues& v, const std::vector<BoxFace>& faces, const std::vector<float>& light) {
    std::vector<size_t> clear;
    for (size_t i = 0; i < faces.size(); ++i)
        if (faces[i].material == FaceMaterial::Clear) clear.push_back(i);
    if (clear.empty()) return;
    SceneValues glossy = v;
    glossy.Look.Gloss = std::max(v.Look.Gloss, ClearPlasticGloss);
    const FaceShader shader(glossy);
    const glm::mat4 pose = BoxPoseOf(v);
    const glm::vec3 camera = FloorOf(v).camera;
    const auto distance = [&](size_t i) {
        glm::vec3 centre(0.0f);
        for (const FaceCorner& c : faces[i].corners)
            centre += glm::vec3(c.x, c.y, c.z) / 4.0f;
        return glm::length(camera - MapPoint(pose, centre));
    };
    std::stable_sort(clear.begin(), clear.end(), [&](size_t a, size_t b) { return distance(a) > distance(b); });

    const float boxSize = 2 * std::max({v.HalfWidth, v.HalfHeight, v.HalfThick});
    // Fog fades a clear face to nothing (its colours are premultiplied): no fog colour of its own.
    GLfloat fogColor[4];
    glGetFloatv(GL_FOG_COLOR, fogColor);
    const GLfloat noFog[4] = {0, 0, 0, 0};
    glFogfv(GL_FOG_COLOR, noFog);
    glDisable(GL_TEXTURE_2D);
    glEnable(GL_BLEND);
    glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    glDepthMask(GL_FALSE);
    glDepthFunc(GL_LEQUAL);
    glEnable(GL_POLYGON_OFFSET_FILL);
    glPolygonOffset(-1, -1);
    for (size_t i : clear) {
        const BoxFace& face = faces[i];
        const ShadedGrid grid = shadedGridOf(face, shader, boxSize);
        const glm::vec3 normal = shader.seenNormal(face);
        const float faceLight = v.Look.Light ? 1.0f : light[i];
        glBegin(GL_QUADS);
        forEachGridQuad(grid, [&](const GridPoint& p) {
            const glm::vec3 point(p.corner.x, p.corner.y, p.corner.z);
            const float glancing = 1 - std::abs(glm::dot(normal, shader.towardsEye(point)));
            const float cover = std::clamp(
                face.colour.a + (1 - face.colour.a) * ClearPlasticGlancingShare * std::pow(glancing, 3.0f), 0.0f, 1.0f);
            const float lit = p.shade.light * faceLight * cover;
            const float white =
                std::min(p.shade.highlight + ClearPlasticSheen * shader.clearSheenAt(normal, point), 1.0f);
            glColor4f(face.colour.r * lit + white, face.colour.g * lit + white, face.colour.b * lit + white,
                      std::min(1.0f, cover + white));
            glVertex3f(point.x, point.y, point.z);
        });
        glEnd();
    }
    glDisable(GL_POLYGON_OFFSET_FILL);
    glDepthFunc(GL_LESS);
    glDepthMask(GL_TRUE);
    glDisable(GL_BLEND);
    glEnable(GL_TEXTURE_2D);
    glFogfv(GL_FOG_COLOR, fogColor);
    glColor4f(1, 1, 1, 1);
}

// The box's faces: one light each, or a grid of them when the light or the finish varies across a
// face; then the clear faces of a case, then the highlights.
void drawBoxFaces(const SceneValues& v, const SceneTextures& textures, const std::vector<BoxFace>& faces,
                  const std::vector<float>& light, const FaceShader& shader) {
    std::vector<ShadedGrid> grids;
    const float boxSize = 2 * std::max({v.HalfWidth, v.HalfHeight, v.HalfThick});
    if (shader.perPoint())
        for (const BoxFace& face : faces)
            grids.push_back(shadedGridOf(face, shader, boxSize));
    for (size_t i = 0; i < faces.size(); ++i) {
        if (faces[i].material == FaceMaterial::Clear) continue;
        if (faces[i].material == FaceMaterial::Plastic) {
            drawPlasticFace(faces[i], light[i], v.Look.Light ? &grids[i] : nullptr);
            continue;
        }
        if (v.Look.Light) {
            drawShadedFace(textures, faces[i], grids[i]);
        } else {
            if (v.Look.any()) glColor4f(light[i], light[i], light[i], 1);
            drawFace(textures, faces[i]);
        }
    }
    if (v.Case != CaseKind::None) drawClearFaces(v, faces, light);
    if (shader.glossy()) drawHighlights(faces, grids);
    glColor4f(1, 1, 1, 1);
}

// The camera: its height and the angle it looks down at.
void placeCamera(const SceneValues& v) {
    glRotatef(float(v.EyeAngle), 1, 0, 0);
    // The sine is taken of EyeAngle/180 as radians; that is how the camera has always been placed.
    glTranslatef(0, float(-10.0 * std::sin(double(v.EyeAngle) / 180.0)), 0);
}

// From the camera to the floor's frame: distance and shifts. The floor is level there.
void placeFloor(const SceneValues& v) {
    glTranslatef(0, 0, -v.Depth / 10);
    glTranslatef(0, v.VerticalShift / 10, 0);
    glTranslatef(v.HorizontalShift / 100, 0, 0);
}

// The box above the floor: side angle, tilt and turn.
void poseBox(const SceneValues& v) {
    glRotatef(v.SideAngle, 0, 1, 0);
    glRotatef(v.TiltAngle, 1, 0, 0);
    glRotatef(v.Turn / 10, 0, 0, 1);
}

// Eye space from the floor frame, as FloorFrameOf has it. Without a lens and a floor, GL's own
// steps as they have always been given: the same picture to the last bit.
void placeFloorFrame(const SceneValues& v) {
    if (v.Look.floor() || v.Look.LensMm > 0) {
        glMultMatrixf(glm::value_ptr(FloorFrameOf(v)));
        return;
    }
    placeCamera(v);
    placeFloor(v);
}

// The box in the floor frame, as BoxPoseOf has it: resting on a face when there is a floor.
void placeBox(const SceneValues& v) {
    if (v.Look.floor()) {
        glMultMatrixf(glm::value_ptr(BoxPoseOf(v)));
        return;
    }
    poseBox(v);
}

void drawBackgroundSquare(const SceneValues& v) {
    // The raw Depth, not Depth/10: the square always stands behind the box. Far wider than the
    // view, so that an export zoomed out to fit the box still has it to its edges; in the view it
    // covers every pixel either way.
    const float z = -(v.Depth + 3);
    constexpr float Half = 2000;
    glBegin(GL_QUADS);
    glVertex3f(-Half, -Half, z);
    glVertex3f(Half, -Half, z);
    glVertex3f(Half, Half, z);
    glVertex3f(-Half, Half, z);
    glEnd();
}

// The box mirrored in the floor, fading out below it. Drawn first into depth alone so that only
// its nearest faces show, then blended (premultiplied) over what is there, so that in a
// transparent picture it is partly transparent.
void drawReflection(const SceneValues& v, const SceneTextures& textures, const Floor& floor,
                    const std::vector<BoxFace>& faces, const std::vector<float>& light, const FaceShader& shader) {
    const glm::mat4 pose = BoxPoseOf(v);
    const float contact = ReflectionOpacityOf(v.Look);
    std::vector<std::vector<FadeCorner>> parts;
    for (const BoxFace& face : faces)
        parts.push_back(ReflectedPartOf(face, pose, floor, contact));

    glPushMatrix();
    glTranslatef(0, floor.level, 0);
    glScalef(1, -1, 1);
    glTranslatef(0, -floor.level, 0);
    placeBox(v);
    for (int pass = 0; pass < 2; ++pass) {
        if (pass == 0) {
            glColorMask(GL_FALSE, GL_FALSE, GL_FALSE, GL_FALSE);
        } else {
            glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
            glDepthFunc(GL_LEQUAL);
            glEnable(GL_BLEND);
            glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
        }
        for (size_t i = 0; i < faces.size(); ++i) {
            // Clear plastic leaves no reflection of its own: what lies behind it is mirrored.
            if (parts[i].empty() || faces[i].material == FaceMaterial::Clear) continue;
            const bool plastic = faces[i].material == FaceMaterial::Plastic;
            if (pass == 1 && !plastic) bindFaceTexture(textures, faces[i].slot);
            if (plastic) glDisable(GL_TEXTURE_2D);
            const glm::vec4 colour = plastic ? faces[i].colour : glm::vec4(1.0f);
            glBegin(GL_POLYGON);
            for (const FadeCorner& c : parts[i]) {
                const float lit = v.Look.Light ? shader.shadeAt(faces[i], {c.x, c.y, c.z}).light : light[i];
                const float shade = lit * c.opacity;
                glColor4f(colour.r * shade, colour.g * shade, colour.b * shade, c.opacity);
                glTexCoord2f(c.s, c.t);
                glVertex3f(c.x, c.y, c.z);
            }
            glEnd();
            if (plastic) glEnable(GL_TEXTURE_2D);
        }
    }
    glDisable(GL_BLEND);
    glDepthFunc(GL_LESS);
    glPopMatrix();
    glColor4f(1, 1, 1, 1);
    // The box stands on the floor: its reflection never hides it.
    glClear(GL_DEPTH_BUFFER_BIT);
}

// The shadow mask of the box as last drawn: the view redraws without pause, mostly with the box
// as it was, and the mask takes a millisecond or two to make.
const ShadowMask& shadowMaskFor(const SceneValues& v, const Floor& floor) {
    // The box's pose holds its angles and the face it rests on (which the camera decides).
    // The rounding's radius, the binding and the case too: they change the outline the shadow is
    // cast from.
    using Key = std::array<float, 27>;
    const StudioLook& look = v.Look;
    const glm::mat4 pose = BoxPoseOf(v);
    Key key{v.HalfWidth,
            v.HalfHeight,
            v.HalfThick,
            float(look.LightFromLeft),
            float(look.ShadowStrength),
            float(look.ShadowSoftness),
            float(look.ContactShadow),
            floor.level,
            EdgeRadiusOf(v),
            float(v.Binding),
            float(v.Case)};
    std::memcpy(key.data() + 11, glm::value_ptr(pose), 16 * sizeof(float));
    thread_local std::optional<Key> lastKey;
    thread_local ShadowMask mask;
    if (lastKey != key) {
        mask = ShadowMaskOf(v, floor);
        lastKey = key;
    }
    return mask;
}

// The shadow mask laid on the floor as a texture of premultiplied black.
void drawShadow(const SceneValues& v, const Floor& floor) {
    const ShadowMask& mask = shadowMaskFor(v, floor);
    if (mask.alpha.empty()) return;
    GLint boundTexture = 0, unpackAlignment = 4;
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &boundTexture);
    glGetIntegerv(GL_UNPACK_ALIGNMENT, &unpackAlignment);
    GLuint texture = 0;
    glGenTextures(1, &texture);
    glBindTexture(GL_TEXTURE_2D, texture);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_ALPHA, mask.width, mask.height, 0, GL_ALPHA, GL_UNSIGNED_BYTE,
                 mask.alpha.data());
    glPixelStorei(GL_UNPACK_ALIGNMENT, unpackAlignment);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);

    GLboolean fog = glIsEnabled(GL_FOG);
    glDisable(GL_FOG);
    glDisable(GL_DEPTH_TEST);
    glEnable(GL_BLEND);
    glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    glColor4f(0, 0, 0, 1);
    glBegin(GL_QUADS);
    glTexCoord2f(0, 0);
    glVertex3f(mask.x0, floor.level, mask.z0);
    glTexCoord2f(0, 1);
    glVertex3f(mask.x0, floor.level, mask.z1);
    glTexCoord2f(1, 1);
    glVertex3f(mask.x1, floor.level, mask.z1);
    glTexCoord2f(1, 0);
    glVertex3f(mask.x1, floor.level, mask.z0);
    glEnd();
    glDisable(GL_BLEND);
    glEnable(GL_DEPTH_TEST);
    if (fog) glEnable(GL_FOG);
    glColor4f(1, 1, 1, 1);
    glDeleteTextures(1, &texture);
    glBindTexture(GL_TEXTURE_2D, GLuint(boundTexture));
}

// The plain box, as it has always been drawn: background square last, behind the box.
void drawPlain(const SceneValues& v, const SceneTextures& textures) {
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    placeFloorFrame(v);
    poseBox(v);
    const std::vector<BoxFace> faces = BoxFacesOf(v);
    drawBoxFaces(v, textures, faces, std::vector<float>(faces.size(), 1.0f), FaceShader(v));
}

void setBackgroundState(const SceneValues& v) {
    glDisable(GL_FOG);
    glLoadIdentity();
    glDisable(GL_TEXTURE_2D);
    glColorMaterial(GL_FRONT, GL_AMBIENT_AND_DIFFUSE);
    glEnable(GL_COLOR_MATERIAL);
    glColor4f(v.BackRed, v.BackGreen, v.BackBlue, 1);
}

// The box on its floor: the background first (it cannot hide what lies on the floor), then the
// reflection and the shadow, then the box with its light; all in a picture framed so that what
// lies on the floor shows.
void drawStudio(const SceneValues& v, const SceneTextures& textures, bool drawBackground) {
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    if (drawBackground) {
        const GLboolean fog = glIsEnabled(GL_FOG);
        setBackgroundState(v);
        glDepthMask(GL_FALSE);
        drawBackgroundSquare(v);
        glDepthMask(GL_TRUE);
        glDisable(GL_COLOR_MATERIAL);
        glEnable(GL_TEXTURE_2D);
        if (fog) glEnable(GL_FOG);
        glColor4f(1, 1, 1, 1);
    }
    const Floor floor = FloorOf(v);
    glLoadIdentity();
    const glm::mat4 framing = StudioFramingOf(v, floor, TSimpleGL::FieldOfViewY);
    glMultMatrixf(glm::value_ptr(framing));
    placeFloorFrame(v);
    const std::vector<BoxFace> faces = BoxFacesOf(v);
    const std::vector<float> light = FaceLightOf(v, faces);
    const FaceShader shader(v);
    if (floor.seenFromAbove && v.Look.Reflection) drawReflection(v, textures, floor, faces, light, shader);
    if (floor.seenFromAbove && v.Look.Shadow) drawShadow(v, floor);
    placeBox(v);
    drawBoxFaces(v, textures, faces, light, shader);
}
} // namespace

void MakeSceneMipmaps(const SceneTextures& textures, const GLTexture::ProcResolver& resolve) {
    const KeepBoundTexture keep;
    for (TGLBMP* texture : texturesOf(textures))
        if (texture) texture->MakeMipmaps(resolve);
}

void DrawScene(const SceneValues& v, const SceneTextures& textures, bool drawBackground) {
    sampleTextures(textures, v.Look.SmoothTextures);
    glColor4f(1, 1, 1, 1);
    glLoadIdentity();
    if (v.FogPreset != 0) {
        glEnable(GL_FOG);
        setFogDistances(v);
    } else {
        glDisable(GL_FOG);
    }
    glEnable(GL_TEXTURE_2D);
    glDisable(GL_COLOR_MATERIAL);
    if (v.Look.any())
        drawStudio(v, textures, drawBackground);
    else
        drawPlain(v, textures);

    setBackgroundState(v);
    if (drawBackground && !v.Look.any()) drawBackgroundSquare(v);
    glFlush();
}

namespace {
// A value's bytes as they are: floats compare to the bit (a NaN from a project equals itself).
template <class T> void appendBytes(QByteArray& state, const T& value) {
    static_assert(std::is_arithmetic_v<T>);
    char bytes[sizeof(T)];
    std::memcpy(bytes, &value, sizeof(T));
    state.append(bytes, qsizetype(sizeof(T)));
}
} // namespace

QByteArray SceneFrameState(const SceneValues& v, const SceneTextures& textures) {
    // A field added to the scene's values must be added here too, or changing it would not show.
    static_assert(sizeof(SceneValues) == 100 && sizeof(StudioLook) == 32,
                  "the scene's values changed: put every field into the frame state");
    QByteArray state;
    state.reserve(160);
    appendBytes(state, v.EyeAngle);
    for (float value : {v.Depth, v.VerticalShift, v.HorizontalShift, v.SideAngle, v.TiltAngle, v.Turn,
                        v.HalfWidth, v.HalfHeight, v.HalfThick, v.BackRed, v.BackGreen, v.BackBlue,
                        v.LensSideAngle})
        appendBytes(state, value);
    appendBytes(state, v.FogPreset);
    appendBytes(state, uint8_t(v.Binding));
    const StudioLook& look = v.Look;
    for (bool on :
         {look.Shadow, look.Reflection, look.Light, look.LightFromLeft, look.SmoothTextures, v.PageEdges,
          v.PagesPhoto})
        appendBytes(state, on);
    for (int value :
         {look.ShadowStrength, look.ShadowSoftness, look.ContactShadow, look.ReflectionStrength, look.LensMm, look.Gloss})
        appendBytes(state, value);
    appendBytes(state, v.EdgeRadiusPercent);
    appendBytes(state, uint8_t(v.Case));
    for (const TGLBMP* texture : texturesOf(textures)) {
        appendBytes(state, texture ? texture->TextureName : 0u);
        appendBytes(state, texture ? texture->TextureStamp : uint64_t(0));
    }
    return state;
}
