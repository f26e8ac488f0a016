#pragma once
// Geometry of the studio look: the six faces of the box, the floor it stands on, the soft shadow
// on that floor, the fading reflection in it and the light on the faces. No GL here: the draw
// routine turns these into pixels, and each piece can be checked on its own.
#include "model/viewmodel.h"

#include <QMatrix4x4>
#include <QVector3D>
#include <cstdint>
#include <vector>

// A corner of a face: texture coordinates, then the position in the box's own frame.
struct FaceCorner {
    float s, t, x, y, z;
};

struct BoxFace {
    int slot; // 0 front/back, 1 left/right, 2 top/bottom
    FaceCorner corners[4];
    QVector3D normal; // outward, in the box's frame
};

// The faces in drawing order: front, back, then (unless the box is flat) top, bottom, right, left.
std::vector<BoxFace> BoxFacesOf(const SceneValues& scene);

// Eye space from the frame the floor lies in: the camera, the distance and shifts, the side angle
// and the tilt. The floor turns with the tilt, as a floor would; the turn is the box's own.
QMatrix4x4 FloorFrameOf(const SceneValues& scene);
// The box's frame in the floor's frame: the turn about the viewing axis.
QMatrix4x4 BoxTurnOf(const SceneValues& scene);

struct Floor {
    float level = 0;            // height of the floor in the floor frame: the box's lowest point
    float boxHeight = 0;        // the box's highest point above the floor
    bool seenFromAbove = false; // only then are shadow and reflection drawn
    QVector3D towardCamera;     // unit vector in the floor, from the box towards the camera
};
Floor FloorOf(const SceneValues& scene);

// The shadow as an alpha mask over a rectangle of the floor (x and z in the floor frame), the
// box's shadow from a soft light above and slightly in front of it: darkest where the box
// touches the floor, fading and spreading with the height of what casts it.
struct ShadowMask {
    float x0 = 0, z0 = 0, x1 = 0, z1 = 0;
    int width = 0, height = 0; // texels; row r covers z from z0 upwards
    std::vector<uint8_t> alpha;
};
// The darkest the shadow gets, as opacity.
constexpr float ShadowOpacity = 0.6f;
ShadowMask ShadowMaskOf(const SceneValues& scene, const Floor& floor);

// The reflection: opacity at the contact line, and the share of the box's height over which it
// fades out.
constexpr float ReflectionOpacity = 1.0f / 3.0f;
constexpr float ReflectionFadeShare = 1.0f / 3.0f;

// A corner of a reflected face, in the box's frame (the mirror is applied by the draw routine),
// with the reflection's opacity there.
struct FadeCorner {
    float s, t, x, y, z, opacity;
};
// The part of a face whose reflection is visible (within the fade height above the floor), as a
// convex polygon; empty when none of it is.
std::vector<FadeCorner> ReflectedPartOf(const BoxFace& face, const QMatrix4x4& boxTurn, const Floor& floor);

// How bright the studio light leaves a face whose outward normal in eye space is given: 1 for a
// face looking straight at the camera (from either side), darker as it turns away.
float LightFactorOf(const QVector3D& eyeNormal);
