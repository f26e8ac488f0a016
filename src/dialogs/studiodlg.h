#pragma once
// The studio dialog: the studio look's switches and its settings (the side of the key light, the
// shadow's strength and softness, the reflection's strength, the finish's gloss, the lens, smooth
// textures). Every change is
// announced at once, so the view shows it while the dialog is open.
#include "model/viewmodel.h"

#include <QDialog>

class QCheckBox;
class QComboBox;
class QGroupBox;
class QPushButton;
class QSlider;
class QSpinBox;

class TStudioDialog : public QDialog {
    Q_OBJECT
  public:
    explicit TStudioDialog(const StudioLook& look, QWidget* owner = nullptr);

    // Shows a look, each value brought within what the dialog offers; announces nothing.
    void setLook(const StudioLook& look);
    StudioLook look() const;

    // Each option a group that is ticked to switch it on, with its settings inside.
    // The lens group unticked is the view's own perspective.
    QGroupBox *gbShadow, *gbReflection, *gbLight, *gbLens;
    QGroupBox* gbFinish; // always on: gloss 0 is matte
    QSpinBox *seShadowStrength, *seShadowSoftness, *seContactShadow, *seReflectionStrength, *seGloss, *seLens;
    QSlider *slShadowStrength, *slShadowSoftness, *slContactShadow, *slReflectionStrength, *slGloss, *slLens;
    // The focal length the lens group shows while it is unticked: a product photographer's lens.
    static constexpr int OfferedLensMm = 85;
    QComboBox* cbLightSide;      // "Left", "Right"
    QCheckBox* cbSmoothTextures; // the view samples shrunk photos through their mipmaps
    QPushButton *btDefaults, *btOk, *btCancel;

  signals:
    // After each change of a control, with the look the dialog shows now.
    void lookChanged(const StudioLook& look);

  private:
    // A slider and a spin box that follow each other.
    void pair(QSlider* slider, QSpinBox* box);
    void announce();
    bool showing = false; // values being put on the controls by the dialog itself
};
