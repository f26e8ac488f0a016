#pragma once
// A bound book: two covers round a block of pages, joined by a rounded spine. A hard cover's
// boards are a little larger than the pages and overhang them at top, bottom and fore-edge, so
// that the pages sit back between them; a soft cover's edges are flush with the pages and its
// spine has a slight round. The book fills the same box as the block it replaces: the spine's
// crown is where the block's left face was, the covers' outsides where its front and back were.
// No GL here.
#include "scene/studiolook.h"

// The measures of a bound book in the box's frame.
struct BoundBookMeasures {
    float overhang = 0;    // how far the boards reach beyond the pages at top, bottom and fore-edge
    float board = 0;       // the thickness of each cover
    float spineBulge = 0;  // how far the spine's crown stands out from where the covers end
    float boardRadius = 0; // the rounding of the covers' edges
};
// The share of the book's height a hard cover's boards overhang the pages by: 3 mm on a book
// 240 mm high.
constexpr float BoardOverhangShare = 0.0125f;
// A hard cover's board thickness, as a share of the book's height (2.5 mm on 240 mm).
constexpr float BoardThicknessShare = 0.0105f;
// The spine's round: how far its crown stands out, as a share of half the book's thickness.
constexpr float HardCoverSpineBulge = 0.3f, SoftCoverSpineBulge = 0.1f;
// Steps over the spine's round.
constexpr int SpineSteps = 16;

BoundBookMeasures BoundBookMeasuresOf(const SceneValues& scene);

// The faces of the bound book the scene asks for (scene.Binding not none): the covers (the front
// and back photos, their edges and insides the photos' edge), the spine (the side photo, running
// round the crown by its length), and the pages' top, bottom and fore-edge: paper (PagesSlot) with
// the page edges; without them the top photo on top and bottom (TopSlot, BottomSlot) when the
// pages have one (scene.PagesPhoto), else paper, and the fore-edge the right photo or paper
// (ForeEdgeSlot).
std::vector<BoxFace> BoundBookFacesOf(const SceneValues& scene);
