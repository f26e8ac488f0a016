#pragma once
// The faces of the case forms: a keep case (a shell of plastic with rounded corners and a raised
// rim, the cover sheet's front, spine and back under a clear sleeve) and the clear CD jewel case
// (the booklet under a clear lid, the tray with the inlay's back and spine behind a clear base,
// the hinge along the left). Made of the same faces as the box, so the light, the shadow, the
// reflection and the framing read them as they read the box's. No GL here.
#include "scene/studiolook.h"

#include <vector>

// The faces of the scene's case, opaque and clear alike, inside the box the half sizes give.
// Empty for a scene that shows no case.
std::vector<BoxFace> CaseFacesOf(const SceneValues& scene);

// The keep case's rounded corners, as a share of its half width: also the width of its rim.
constexpr float KeepCaseCornerShare = 0.045f;
// How far the keep case's cover lies below its rim, as a share of its half thickness.
constexpr float KeepCaseRimDepthShare = 0.15f;
// The jewel case's hinge along the left of its lid, as a share of its half width.
constexpr float JewelHingeShare = 0.16f;

// How a case's clear plastic catches the light: the finish its highlight is drawn with at the
// least (the look's finish when that is glossier), how much more it covers what is behind it
// where it is seen edge on (a glancing view shows a sheet of clear plastic whiter), and its broad
// sheen.
constexpr int ClearPlasticGloss = 60;
constexpr float ClearPlasticGlancingShare = 0.35f;
// The white the broad sheen of clear plastic adds at its brightest (FaceShader::clearSheenAt).
constexpr float ClearPlasticSheen = 0.10f;
