#pragma once
// The box with rounded edges and corners: each flat face shrunk by the radius and carried on over
// its half of every rounded edge and corner as a grid of small faces, each with its own normal, so
// that the studio light shades the rounding, and the shadow, the reflection and the framing,
// which read the faces, follow the rounded outline. No GL here.
#include "scene/studiolook.h"

#include <glm/vec3.hpp>
#include <vector>

// Steps over each half of a rounded edge (45 degrees of its quarter circle).
constexpr int RoundingStepsPerHalf = 4;

// The radius of the rounding in the box's frame: the percent of the box's smallest side that the
// scene asks for; 0 for a flat picture (only its front and back are drawn).
float EdgeRadiusOf(const SceneValues& scene);

// The rounded box's faces, made from the flat box's (BoxFacesOf without rounding, in their order
// and with their slots and photo corners) and its half sizes. Each face's photo runs on over its
// half of each rounded edge and corner, its texture coordinates following the arc's length, so
// the photos meet halfway round without a seam, a gap or a stretch. The faces of one flat face
// follow each other; radius 0 gives the flat faces back as they are.
std::vector<BoxFace> RoundedFacesOf(const std::vector<BoxFace>& flatFaces, const glm::vec3& halfSize,
                                    float radius);

// The points of the box's outline in its own frame: the 8 corners of a box with sharp edges, the
// corners of the small faces of a rounded one or of a bound book.
std::vector<glm::vec3> BoxOutlinePointsOf(const SceneValues& scene);
