/*
 * Runs the base class's setup before adding its own GL state; the projection is rebuilt from the
 * size passed in.
 */
#include "gl/mysimplegl.h"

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
    // A height of 0 would divide by zero in the aspect ratio below.
    if (Height == 0)
        Height = 1;
    glViewport(0, 0, Width, Height);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    gluPerspective(45.0, double(float(Width) / float(Height)), 0.1, 100.0);
    glMatrixMode(GL_MODELVIEW);
}
