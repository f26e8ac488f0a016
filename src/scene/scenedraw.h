#pragma once
// The one routine that draws the picture, used by the window's view and by the batch renderer.
#include "model/viewmodel.h"
#include "scene/gltexture.h"

#include <QByteArray>
#include <cstdint>

class TGLBMP;

// The pictures on the faces: front, left/right, top/bottom, back (the front's when there is
// none) and the page edges of a book (used when the scene asks for them, and by a bound book's
// pages without a photo of their own). None: the bound texture stays.
struct SceneTextures {
    TGLBMP* Front = nullptr;
    TGLBMP* Side = nullptr;
    TGLBMP* Top = nullptr;
    TGLBMP* Back = nullptr;
    TGLBMP* Pages = nullptr;
    // The right and bottom faces' own pictures; without them they show the side's and the top's.
    TGLBMP* Right = nullptr;
    TGLBMP* Bottom = nullptr;
};

// Fog colour, density, start and end, then the mode of the preset: once per context.
void InitSceneFog(uint8_t preset);
// Sets the fog mode of a preset (1 linear, 2 exponential squared, 3 exponential; others: unchanged).
void ApplyFogMode(uint8_t preset);
// Makes the mipmaps that smooth sampling (StudioLook::SmoothTextures) reads, for each face's
// texture that has none yet; they are kept until the texture is written again. `resolve` gives
// the current context's entry points. Without them a face is drawn with the linear filter.
void MakeSceneMipmaps(const SceneTextures& textures, const GLTexture::ProcResolver& resolve);
// Draws one frame of the scene the view model derives. Without the background square the cleared
// background stays (transparent renders).
void DrawScene(const SceneValues& scene, const SceneTextures& textures, bool drawBackground = true);
// Everything a frame of DrawScene shows, as bytes: the values exactly (to the bit) and which
// picture each face's texture holds. The same bytes, the same picture: the view draws a new
// frame only when they change.
QByteArray SceneFrameState(const SceneValues& scene, const SceneTextures& textures);
