#pragma once
// Geometry of the studio look: the six faces of the box, the level floor it stands on, the soft
// shadow on that floor, the fading reflection in it and the studio light on the faces. No GL
// here (glm's matrices and vectors only): the draw routine turns these into pixels, and each
// piece can be checked on its own.
#include "model/viewmodel.h"

#include <cstdint>
#include <glm/mat4x4.hpp>
#include <glm/vec4.hpp>
#include <glm/vec3.hpp>
#include <vector>

// A corner of a face: texture coordinates, then the position in the box's own frame.
struct FaceCorner {
    float s, t, x, y, z;
};

// Which picture a face shows. The side slot is the left face's; the right and bottom faces show
// the side and top pictures unless they have pictures of their own.
enum FaceSlot {
    FrontSlot = 0,
    SideSlot = 1,
    TopSlot = 2,
    BackSlot = 3,
    RightSlot = 4,
    BottomSlot = 5,
    PagesSlot = 6,
    // A bound book's fore-edge without the page edges: the right face's own photo, else paper.
    ForeEdgeSlot = 7
};

// What a face is made of: the photo of its slot, plastic of one colour, or clear plastic that
// lies over what is behind it (drawn after everything else, farthest first).
enum class FaceMaterial : uint8_t { Photo, Plastic, Clear };

struct BoxFace {
    int slot; // a FaceSlot
    FaceCorner corners[4];
    glm::vec3 normal; // outward, in the box's frame
    FaceMaterial material = FaceMaterial::Photo;
    // Plastic's colour; for clear plastic its tint, the alpha how much of it covers what is behind.
    glm::vec4 colour{1.0f};
};

// The faces in drawing order: front, back, then (unless the box is flat) top, bottom, right, left.
// A case form has the faces of its case instead (CaseFacesOf).
// With page edges the top, bottom and right faces show the pages, their lines running from the
// spine to the fore-edge. A bound book's faces are BoundBookFacesOf's.
std::vector<BoxFace> BoxFacesOf(const SceneValues& scene);

// The lens the view's own perspective is (45 degrees over the picture's height), as the focal
// length of a full-frame camera (36 x 24 mm) whose 24 mm are the picture's height: about 29 mm.
double ViewFocalLengthMm();

// The least angle the eye looks down at the box's centre from when the box rests on the floor.
constexpr float MinimumEyeElevation = 5.0f;

// Eye space from the floor's frame: the camera, its elevation, the distance and the shifts, and
// with a lens the camera further back along the line to the box's centre, the picture enlarged
// about where that centre shows (so the box keeps its place and its size). The floor is level in
// this frame (y up, z towards the camera).
// Without the floor (neither shadow nor reflection) it is the viewer's world: the side angle,
// the tilt and the turn turn the box above it, never the floor. With the floor it is a table the
// box rests on: the face that the tilt and the turn point furthest down lies flat on it, the
// tilt shows as the camera looking down (or up) at the table by that much more, and the side
// angle turns the box on the table about its vertical. The eye stays at least
// MinimumEyeElevation above the level of the box's centre (so higher still above where the box
// touches the table): where the tilt would take it lower, it stops there.
glm::mat4 FloorFrameOf(const SceneValues& scene);
// The box's frame in the floor's frame: the side angle, the tilt, then the turn; with the floor,
// the tilt and the turn, laid onto the resting face, then the side angle.
glm::mat4 BoxPoseOf(const SceneValues& scene);
// The face the box rests on, as its outward normal in the box's frame (a unit vector along one
// axis); none (zero) without the floor.
glm::vec3 RestingFaceOf(const SceneValues& scene);
// A point through a pose or a frame (an affine matrix: no division by w).
glm::vec3 MapPoint(const glm::mat4& affine, const glm::vec3& point);

struct Floor {
    float level = 0;            // height of the floor in the floor frame: the box's lowest point
    float boxHeight = 0;        // the box's highest point above the floor
    float boxSize = 0;          // the box's largest extent (width, height or thickness)
    bool seenFromAbove = false; // only then are shadow and reflection drawn
    glm::vec3 camera{0.0f};     // where the camera is, in the floor frame
};
Floor FloorOf(const SceneValues& scene);

// Room for what lies on the floor: when the reflection (down to where it has faded to half) or
// the soft edge of the shadow in front of the box would reach below the picture, the picture is
// made smaller about its top (the top of the box stays where it was, or comes just into the
// picture) until they end at its lower edge; otherwise nothing changes. The framing depends on the tilt and
// turn but not on the side angle, so the box keeps its size while it is turned about the vertical. Returned
// as a matrix for eye space, to apply before the camera, for a view whose vertical field of view is given in
// degrees: it scales and shifts the projected picture, whatever its width or part.
glm::mat4 StudioFramingOf(const SceneValues& scene, const Floor& floor, double fieldOfViewY);
// The least the framing scales by: a picture never shrinks more than this for its floor.
constexpr float MinimumFramingScale = 0.7f;
// The share of the reflection's fade the framing keeps in the picture: its fainter end may run
// off the edge.
constexpr float FramedFadeShare = 0.5f;

// The studio light, in the floor frame: a key light in front of the box, somewhat above it and
// to one side, a soft box above as the fill and an even ambient share. Its shares add up to more
// than full light for a face looking at the key, and a factor is never more than 1: a face
// turned three quarters to the viewer on the key's side keeps its photo's brightness, the other
// side is left in the fill, the top is lit by the soft box.
struct StudioLight {
    glm::vec3 key;  // unit vector towards the key light
    glm::vec3 fill; // unit vector towards the fill
    float ambient, keyShare, fillShare;
};
StudioLight StudioLightOf(const StudioLook& look);

// How bright the studio light leaves a face: a factor from 0 to 1 that scales every channel
// alike. The normal is the outward one of the side of the face that is seen, in the floor frame.
// The key's share may be scaled (its fall-off across the box).
float LightFactorOf(const glm::vec3& floorNormal, const StudioLight& light, float keyScale = 1);
// The factor of each face of the box (1 for every face without the studio light). A face seen
// from behind (a flat picture turned round) is lit on the side that is seen, so both faces of
// a flat picture get the same light.
std::vector<float> FaceLightOf(const SceneValues& scene, const std::vector<BoxFace>& faces);

// The light across the faces, point by point. The key light falls off gently across the box,
// from the key's side of the picture to the other (KeyFallOff of the key's share over a box size,
// the face turned to the key keeping nearly all of its brightness), and the finish (StudioLook::Gloss) adds a
// soft white highlight: the mirror images of tall, narrow strip lights on the key's side and,
// fainter, on the other (without the studio light, one just left of the viewer), a band up each
// face that mirrors one, sweeping across the face as the box turns. Drawn per point of a grid over each face.
struct PointShade {
    float light = 1;     // scales every channel of the photo alike
    float highlight = 0; // white added on top
};
constexpr float ClearSheenAzimuth = 55.0f, ClearSheenElevation = 20.0f, ClearSheenDegrees = 18.0f;
constexpr float KeyDistanceShare = 5.0f;
constexpr float KeyFallOff = 0.8f;
class FaceShader {
  public:
    explicit FaceShader(const SceneValues& scene);
    // Whether any face needs more than one factor: the studio light or a finish that is not matte.
    bool perPoint() const { return studioLight_ || gloss_ > 0; }
    bool glossy() const { return gloss_ > 0; }
    // A point of a face, in the box's frame.
    PointShade shadeAt(const BoxFace& face, const glm::vec3& boxPoint) const;
    // The same for a face whose seen normal is already known (many points of one face).
    PointShade shadeAt(const glm::vec3& seenNormal, const glm::vec3& boxPoint) const;
    // The outward normal of the side of a face the camera sees, in the floor frame.
    glm::vec3 seenNormal(const BoxFace& face) const;
    // The unit vector from a point of the box (in the box's frame) to the camera, in the floor frame.
    glm::vec3 towardsEye(const glm::vec3& boxPoint) const;
    // The sheen of a smooth clear surface at a point, from 0 to 1: how near the eye's mirror image
    // comes to a broad soft light on the key's side, in front and above (ClearSheenAzimuth and
    // ClearSheenElevation from the camera's line), falling off over ClearSheenDegrees. Present
    // with the studio light or without; it moves over the surface as the box turns.
    float clearSheenAt(const glm::vec3& seenNormal, const glm::vec3& boxPoint) const;

  private:
    bool studioLight_;
    float gloss_;
    StudioLight light_;
    glm::mat4 pose_;
    struct Strip {
        glm::vec3 position; // where it stands, level with the box's centre
        float strength;
    };
    glm::vec3 camera_, centre_, towardsKey_;
    std::vector<Strip> strips_;
    float boxSize_;
    glm::vec3 towardsSheen_;
};

// The shadow as an alpha mask over a rectangle of the floor (x and z in the floor frame): the
// box's shadow from the key light, cast away from it, with a penumbra that widens with the
// height of what casts it, over a soft contact shadow all round the footprint, and the dark,
// tight contact shadow at the footprint's edge laid over both.
struct ShadowMask {
    float x0 = 0, z0 = 0, x1 = 0, z1 = 0;
    int width = 0, height = 0; // texels; row r covers z from z0 upwards
    std::vector<uint8_t> alpha;
};
// The darkest the shadow gets, as opacity, and how far its soft edge reaches around the
// footprint, as a share of the box's size.
float ShadowOpacityOf(const StudioLook& look);
float ShadowHaloOf(const StudioLook& look);
// The contact shadow: its darkest opacity, and how far it reaches from the footprint of the face
// the box rests on, as a share of the box's size.
float ContactShadowOpacityOf(const StudioLook& look);
constexpr float ContactShadowReach = 0.03f;
ShadowMask ShadowMaskOf(const SceneValues& scene, const Floor& floor);

// The reflection: opacity at the contact line, and the share of the box's size below the floor
// over which it fades out (the box's size, not its height, so that a box lying flat has a
// reflection too).
float ReflectionOpacityOf(const StudioLook& look);
constexpr float ReflectionFadeShare = 0.6f;

// A corner of a reflected face, in the box's frame (the mirror is applied by the draw routine),
// with the reflection's opacity there.
struct FadeCorner {
    float s, t, x, y, z, opacity;
};
// The part of a face whose reflection is drawn (within the fade height above the floor), as a
// convex polygon; empty when none of it is. The pose is the box's in the floor frame. With a
// least opacity, only the part whose reflection is at least that opaque (nearer the floor); the
// corners keep the opacity they are drawn with.
std::vector<FadeCorner> ReflectedPartOf(const BoxFace& face, const glm::mat4& boxPose, const Floor& floor,
                                        float contactOpacity, float leastOpacity = 0);
