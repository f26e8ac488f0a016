// Drawing the box: fixed state, textures, every frame, fog and background colour.
#include "app/formwidgets.h"
#include "app/mainbox.h"
#include "app/scenedraw.h"
#include "gl/glbmp.h"
#include "gl/glpanel.h"
#include "gl/mysimplegl.h"
#include "platform/prompts.h"
#include "platform/services.h"

#include <QComboBox>
#include <GL/gl.h>

SceneView TForm1::sceneView() const {
    SceneView view;
    view.Busy = Busy;
    view.EyeAngle = EyeAngle;
    view.Depth = Depth;
    view.VerticalShift = VerticalShift;
    view.HorizontalShift = HorizontalShift;
    view.SideAngle = SideAngle;
    view.TiltAngle = TiltAngle;
    view.Turn = Turn;
    view.HalfWidth = HalfWidth;
    view.HalfHeight = HalfHeight;
    view.HalfThick = HalfThick;
    view.FogPreset = FogPreset;
    view.BackRed = BackRed;
    view.BackGreen = BackGreen;
    view.BackBlue = BackBlue;
    view.Front = FrontTexture.get();
    view.Side = SideTexture.get();
    view.Top = TopTexture.get();
    return view;
}

void TForm1::GLPanel1GLInit() {
    Scene->InitGL();
    InitSceneFog(FogPreset);
}

void TForm1::GLPanel1GLPrep() {
    Scene->Attach(this, GLPanel1, false);
    // Slots still on their placeholder take it from the thumbnail; a photo loaded before the
    // view existed keeps its own pixels.
    const QString* paths[] = {&FrontImageFile, &SideImageFile, &TopImageFile};
    const QImage* thumbs[] = {&FrontThumb, &SideThumb, &TopThumb};
    TGLBMP* textures[] = {FrontTexture.get(), SideTexture.get(), TopTexture.get()};
    for (int slot = 0; slot < 3; ++slot) {
        if (paths[slot]->isEmpty() || !textures[slot]->hasPixels())
            textures[slot]->LoadFromBitmap(*thumbs[slot]);
        textures[slot]->BuildTexture();
    }
}

void TForm1::GLPanel1GLReinit() {
    // A new context knows none of the old texture names: rebuild them from the pixels kept.
    for (TGLBMP* texture : {FrontTexture.get(), SideTexture.get(), TopTexture.get()}) {
        texture->ForgetTexture();
        texture->BuildTexture();
    }
}

void TForm1::GLPanel1GLDraw() {
    SceneView view = sceneView();
    DrawScene(view);
    // The frame wraps an angle of a full turn or more back to 0 after using it.
    SideAngle = view.SideAngle;
    TiltAngle = view.TiltAngle;
}

void TForm1::cbFogChange() { SetFogPreset(uint8_t(cbFog->currentIndex())); }

void TForm1::SetFogPreset(uint8_t Preset) {
    FogPreset = Preset;
    if (GLPanel1->isInitialised() && GLPanel1->context()) {
        GLPanel1->makeCurrent();
        ApplyFogMode(Preset);
    }
}

void TForm1::pColorClick() {
    const auto chosen = prompts().chooseColor(this, ColorPanel::toQColor(pColor->color()));
    if (!chosen)
        return;
    pColor->setColor(ColorPanel::fromQColor(*chosen));
    ApplyBackgroundColor();
    WritePreferences();
}

void TForm1::ApplyBackgroundColor() {
    const uint32_t rgb = pColor->color();
    BackRed = float(rgb & 0xFF) / 255.0f;
    BackGreen = float((rgb >> 8) & 0xFF) / 255.0f;
    BackBlue = float((rgb >> 16) & 0xFF) / 255.0f;
}
