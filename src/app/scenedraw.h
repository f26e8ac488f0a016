#pragma once
// The one routine that draws the picture, used by the window's view and by the batch renderer.
#include <cstdint>

class TGLBMP;

struct SceneView {
    bool Busy = false;
    int EyeAngle = 0;
    float Depth = 50, VerticalShift = 0, HorizontalShift = 0;
    float SideAngle = 30, TiltAngle = 0, Turn = 0;
    float HalfWidth = 0.8f, HalfHeight = 1.0f, HalfThick = 0.3f;
    uint8_t FogPreset = 0;
    float BackRed = 1, BackGreen = 1, BackBlue = 1;
    bool DrawBackground = true; // false: leave the cleared background (transparent renders)
    TGLBMP* Front = nullptr;
    TGLBMP* Side = nullptr;
    TGLBMP* Top = nullptr;
};

// Fog colour, density, start and end, then the mode of the preset: once per context.
void InitSceneFog(uint8_t preset);
// Sets the fog mode of a preset (1 linear, 2 exponential squared, 3 exponential; others: unchanged).
void ApplyFogMode(uint8_t preset);
// Draws one frame. Angles of a full turn or more come back as 0 in view.
void DrawScene(SceneView& view);
