// Drawing the box: fixed state, textures, every frame, fog and background colour.
#include "app/formwidgets.h"
#include "app/mainbox.h"
#include "gl/glpanel.h"
#include "gl/qimagepictures.h"
#include "platform/prompts.h"
#include "platform/services.h"
#include "scene/glbmp.h"
#include "scene/mysimplegl.h"
#include "scene/scenedraw.h"

#include <GL/gl.h>
#include <QComboBox>

void TForm1::GLPanel1GLInit() {
    Scene->InitGL();
    InitSceneFog(view.fogPreset());
}

void TForm1::GLPanel1GLPrep() {
    Scene->Attach(this, GLPanel1, false);
    // Slots still on their placeholder take it from the thumbnail; a photo loaded before the
    // view existed keeps its own pixels.
    for (int slot = 0; slot < SlotCount; ++slot) {
        TGLBMP* texture = slotTexture(slot);
        if (slotPath(slot).isEmpty() || !texture->hasPixels()) LoadFromBitmap(*texture, slotThumb(slot));
        texture->BuildTexture();
    }
    if (PagesTexture->hasPixels()) PagesTexture->BuildTexture();
}

void TForm1::GLPanel1GLReinit() {
    // A new context knows none of the old texture names: rebuild them from the pixels kept.
    for (TGLBMP* texture : {FrontTexture.get(), SideTexture.get(), TopTexture.get(), BackTexture.get(),
                            RightTexture.get(), BottomTexture.get(), PagesTexture.get()}) {
        texture->ForgetTexture();
        if (texture->hasPixels()) texture->BuildTexture();
    }
}

void TForm1::GLPanel1GLDraw() {
    // While a project or a result is being written or read, the last frame stays, unless the
    // view lost it (resized, new context): then the scene as it stands beats an empty frame.
    if (Busy && GLPanel1->hasFrame()) return;
    const SceneValues scene = view.scene();
    if (scene.Look.SmoothTextures) MakeSceneMipmaps(sceneTextures(), viewEntryPoints());
    DrawScene(scene, sceneTextures());
    view.wrapFullTurns();
}

QByteArray TForm1::frameState() {
    QByteArray state = SceneFrameState(view.scene(), sceneTextures());
    // A frame drawn while busy shows the last picture (see above), not this state.
    state.append(char(Busy));
    return state;
}

SceneTextures TForm1::sceneTextures() {
    SceneTextures faces{FrontTexture.get(), SideTexture.get(), TopTexture.get()};
    // The back shows its own photo only while one is loaded; otherwise the front's, as ever.
    if (!Edited.Additions.BackImageFile.isEmpty() && BackThumb != placeholderFor(BackSlot))
        faces.Back = BackTexture.get();
    // So do the right and the bottom; otherwise they show the side's and the top's.
    if (!Edited.Additions.RightImageFile.isEmpty() && RightThumb != placeholderFor(RightSlot))
        faces.Right = RightTexture.get();
    if (!Edited.Additions.BottomImageFile.isEmpty() && BottomThumb != placeholderFor(BottomSlot))
        faces.Bottom = BottomTexture.get();
    // The paper's texture is made when page edges are switched on (or the view starts with them).
    // A bound book's pages show the paper too where they have no photo of their own.
    const SceneValues scene = view.scene();
    if ((scene.PageEdges || scene.Binding != BookBinding::None) && PagesTexture->TextureName != 0)
        faces.Pages = PagesTexture.get();
    return faces;
}

void TForm1::cbFogChange() {
    SetFogPreset(ViewModel::fogPresetOf(cbFog->currentIndex()));
}

void TForm1::SetFogPreset(uint8_t Preset) {
    view.setFogPreset(Preset);
    if (GLPanel1->isInitialised() && GLPanel1->context()) {
        GLPanel1->makeCurrent();
        ApplyFogMode(Preset);
    }
}

void TForm1::pColorClick() {
    asUserStep(StepKind::Colour, [this] {
        const auto chosen = prompts().chooseColor(this, ColorPanel::toQColor(pColor->color()));
        if (!chosen) return;
        pColor->setColor(ColorPanel::fromQColor(*chosen));
        ApplyBackgroundColor();
        WritePreferences();
    });
}

void TForm1::ApplyBackgroundColor() {
    view.setBackgroundColor(pColor->color());
}
