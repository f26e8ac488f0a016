/*
 * Draws the textured box and, if asked, a coloured square behind it, with fixed-function OpenGL.
 * Fog parameters are set separately and stay in the context; each frame only switches fog on or
 * off. A frame places the camera, clears, draws the faces under the scene's transform, then resets
 * the transform for the background. The modelview matrix must be current and the projection
 * already set, because the routine loads the identity and never touches the projection.
 */
#include "app/scenedraw.h"

#include "gl/glbmp.h"

#include <GL/gl.h>
#include <cmath>

void InitSceneFog(uint8_t preset) {
    const GLfloat fogColor[4] = {0.01f, 0.01f, 0.01f, 1.0f};
    glFogfv(GL_FOG_COLOR, fogColor);
    glFogf(GL_FOG_DENSITY, 0.35f);
    glHint(GL_FOG_HINT, GL_DONT_CARE);
    glFogf(GL_FOG_START, 1.0f);
    glFogf(GL_FOG_END, 5.0f);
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
    // Preset 0 lands here too; the old mode can stay because DrawScene disables fog for it.
    default:
        break;
    }
}

namespace {
struct Corner {
    float s, t, x, y, z;
};

// With a null texture nothing is bound, so the face uses whatever texture was bound before.
void drawFace(TGLBMP* texture, const Corner (&corners)[4]) {
    if (texture)
        texture->BindTexture();
    glBegin(GL_QUADS);
    for (const Corner& c : corners) {
        glTexCoord2f(c.s, c.t);
        glVertex3f(c.x, c.y, c.z);
    }
    glEnd();
}
} // namespace

void DrawScene(const SceneValues& v, const SceneTextures& textures, bool drawBackground) {
    // The previous frame ended with the background colour current; white keeps it from tinting the
    // textures.
    glColor4f(1, 1, 1, 1);
    glLoadIdentity();
    if (v.FogPreset != 0)
        glEnable(GL_FOG);
    else
        glDisable(GL_FOG);
    glRotatef(float(v.EyeAngle), 1, 0, 0);
    // The sine is taken of EyeAngle/180 as radians; that is how the camera has always been placed.
    glTranslatef(0, float(-10.0 * std::sin(double(v.EyeAngle) / 180.0)), 0);
    glEnable(GL_TEXTURE_2D);
    glDisable(GL_COLOR_MATERIAL);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    // Each step acts in the frame left by the ones before it, so the order matters. Depth 30 moves
    // the box 3 units away, HorizontalShift 100 moves it 1 unit, and Turn 450 rotates it by 45
    // degrees.
    glTranslatef(0, 0, -v.Depth / 10);
    glTranslatef(0, v.VerticalShift / 10, 0);
    glTranslatef(v.HorizontalShift / 100, 0, 0);
    glRotatef(v.SideAngle, 0, 1, 0);
    glRotatef(v.TiltAngle, 1, 0, 0);
    glRotatef(v.Turn / 10, 0, 0, 1);

    const float W = v.HalfWidth, H = v.HalfHeight, T = v.HalfThick;
    drawFace(textures.Front, {{0, 0, -W, -H, T}, {1, 0, W, -H, T}, {1, 1, W, H, T}, {0, 1, -W, H, T}});
    // s runs against x here, so the picture is not mirrored when seen from behind.
    drawFace(textures.Front, {{1, 0, -W, -H, -T}, {1, 1, -W, H, -T}, {0, 1, W, H, -T}, {0, 0, W, -H, -T}});
    if (T > 0.002f) {
        drawFace(textures.Top, {{0, 1, -W, H, -T}, {0, 0, -W, H, T}, {1, 0, W, H, T}, {1, 1, W, H, -T}});
        drawFace(textures.Top, {{1, 1, -W, -H, -T}, {0, 1, W, -H, -T}, {0, 0, W, -H, T}, {1, 0, -W, -H, T}});
        drawFace(textures.Side, {{1, 0, W, -H, -T}, {1, 1, W, H, -T}, {0, 1, W, H, T}, {0, 0, W, -H, T}});
        drawFace(textures.Side, {{0, 0, -W, -H, -T}, {1, 0, -W, -H, T}, {1, 1, -W, H, T}, {0, 1, -W, H, -T}});
    }

    // Fog and the box's transform end here, so the square keeps its plain colour and stays upright
    // in eye space.
    glDisable(GL_FOG);
    glLoadIdentity();
    glDisable(GL_TEXTURE_2D);
    glColorMaterial(GL_FRONT, GL_AMBIENT_AND_DIFFUSE);
    glEnable(GL_COLOR_MATERIAL);
    glColor4f(v.BackRed, v.BackGreen, v.BackBlue, 1);
    if (drawBackground) {
        // The raw Depth, not Depth/10: the square always stands behind the box.
        const float z = -(v.Depth + 3);
        glBegin(GL_QUADS);
        glVertex3f(-50, -50, z);
        glVertex3f(50, -50, z);
        glVertex3f(50, 50, z);
        glVertex3f(-50, 50, z);
        glEnd();
    }
    glFlush();
}
