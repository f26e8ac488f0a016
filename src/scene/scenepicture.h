#pragma once
// The scene drawn offscreen into a picture of any size the implementation allows, anti-aliased,
// with or without its background: what the view shows, scaled to the picture. Uses the one
// draw routine, in the current context and with its textures.
#include "scene/boxframing.h"
#include "scene/scenedraw.h"

#include <QSize>
#include <functional>
#include <optional>

class QImage;
struct RenderLimits;
class PictureRowSink;

struct PictureRequest {
    QSize size;
    int samples = 0;          // 0 or 1: no anti-aliasing
    bool transparent = false; // leave the background out; alpha is coverage
    PictureFrame frame = {};  // as the view, or the box fitted into the picture
    // The crop to draw with, worked out beforehand (a turntable's, one for all its frames);
    // none: from the frame and the scene.
    std::optional<PictureCrop> crop = std::nullopt;
};

// How a sample count is reached: multisampling as far as the implementation goes, then drawing
// the picture larger (supersampling, per side) and averaging each block of pixels.
struct SamplingPlan {
    int multisamples = 0;
    int supersampling = 1;
};

// The largest factor per side a picture is drawn larger by.
constexpr int MaxSupersampling = 4;

// The plan for a sample count under a multisampling limit; a plan with more multisamples than
// the limit when even the largest supersampling does not reach the count.
SamplingPlan PlanSampling(int samples, int maxMultisamples);

// The largest sample count of the anti-aliasing choices (2, 4, 8, 16) this implementation
// reaches; 1 when none.
int MaxPictureSamples(int maxMultisamples);

// Throws RenderLimitError with a message for the user when the request is beyond the limits.
void CheckPictureRequest(const PictureRequest& request, const RenderLimits& limits);

// The side of a part by default, for the window and kubiqo-render alike, so that both draw the
// same picture: small enough that one part takes a few tens of milliseconds (the window paints
// between parts) and that a band of parts across a large picture takes little memory.
constexpr int DefaultPartSide = 512;

struct PictureRenderHooks {
    // Entry points beyond OpenGL 1.1, for the framebuffer objects.
    std::function<void*(const char*)> resolve;
    // Called between parts with the parts done and their number. The GL state is the caller's
    // during the call (it may let the window paint); the context must be current again after it.
    // It may throw to stop the picture.
    std::function<void(int done, int total)> betweenParts;
    // The largest side of a part drawn at once: smaller parts let the caller paint more often.
    int partSide = DefaultPartSide;
};

// Draws the scene at the requested size and hands its rows to `rows` as they are finished, in
// the order it wants them: RGBA, straight (not premultiplied) colour, alpha 255 unless the
// request is transparent. Large pictures are drawn in parts, a band of parts across the picture
// at a time, so only one band is held here. Needs a current context holding the view's textures
// and fixed state; leaves a framebuffer of its own bound and the projection set for the
// picture, so the caller restores its own. Throws RenderLimitError beyond the limits,
// KubiqoError when a band cannot be held in memory, and whatever the sink or a hook throws.
void RenderScenePicture(const SceneValues& scene, const SceneTextures& textures,
                        const PictureRequest& request, const PictureRenderHooks& hooks, PictureRowSink& rows);
// The same into one RGBA picture, top row first (for the window: QImage needs Qt's GUI library).
QImage RenderScenePicture(const SceneValues& scene, const SceneTextures& textures,
                          const PictureRequest& request, const PictureRenderHooks& hooks);
