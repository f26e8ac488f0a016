#include "scene/mysimplegl.h"

#include <GL/gl.h>
#include <GL/glu.h>

void TSimpleGL::InitGL() {
    TGLCustomMain::InitGL();
    glClearColor(0, 0, 0, 0);
    glClearDepth(1.0);
    glShadeModel(GL_SMOOTH);
    glEnable(GL_DEPTH_TEST);
    glEnable(GL_TEXTURE_2D);
}

void TSimpleGL::Attach(void* window, void* deviceContext, bool closeOnEscape) {
    TGLCustomMain::Attach(window, deviceContext, closeOnEscape);
}

void TSimpleGL::SetProjection(int Width, int Height) {
    if (Height == 0) Height = 1;
    SetPartProjection(Width, Height, 0, 0, Width, Height);
}

void TSimpleGL::SetPartProjection(int Width, int Height, int X, int Y, int PartWidth, int PartHeight,
                                  const PictureCrop& Crop) {
    glViewport(0, 0, PartWidth, PartHeight);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    // Stretches the part's share of normalised device coordinates over the whole viewport. For
    // the whole view this is the identity, so the view's own projection stays exactly as it was.
    if (X != 0 || Y != 0 || PartWidth != Width || PartHeight != Height) {
        glScaled(double(Width) / PartWidth, double(Height) / PartHeight, 1.0);
        glTranslated(-(-1.0 + double(2 * X + PartWidth) / Width),
                     -(-1.0 + double(2 * Y + PartHeight) / Height), 0.0);
    }
    if (!Crop.isIdentity()) {
        glTranslated(Crop.x0, Crop.y0, 0.0);
        glScaled(Crop.scale, Crop.scale, 1.0);
    }
    gluPerspective(FieldOfViewY, double(float(Width) / float(Height)), 0.1, 100.0);
    glMatrixMode(GL_MODELVIEW);
}
