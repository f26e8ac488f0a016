/*
 * Builds the studio dialog's controls, keeps them in step with one another and turns them into a
 * StudioLook and back. Each number has a slider and a spin box tied by pair; the spin box is the
 * one that setLook writes, look reads and announce is called from. A change made by the user ends
 * in announce, which sends the complete look rather than the part that changed. While setLook
 * fills the controls, the showing flag holds these signals back. The connections must be in place
 * before the first setLook, since the sliders get their values only by way of their boxes.
 */
#include "dialogs/studiodlg.h"
#include "common/accesskeys.h"
#include "dialogs/okcancel.h"
#include "scene/studiolook.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSlider>
#include <QSpinBox>
#include <QVBoxLayout>

namespace {
// The light's side in the list: left first, as read.
constexpr int LeftItem = 0, RightItem = 1;

QSpinBox* valueBox(QWidget* parent, const char* name, ValueRange range, const QString& suffix) {
    auto* box = new QSpinBox(parent);
    box->setRange(range.minimum, range.maximum);
    box->setSuffix(suffix);
    box->setObjectName(QString::fromLatin1(name));
    return box;
}

// Box and slider of a pair take the same range. If the slider went further than the box, the box
// would stay at its limit without a signal and the two would show different numbers.
QSpinBox* percentBox(QWidget* parent, const char* name) {
    return valueBox(parent, name, ViewModel::PercentRange, QStringLiteral(" %"));
}

QSlider* valueSlider(QWidget* parent, const char* name, ValueRange range, int pageStep) {
    auto* slider = new QSlider(Qt::Horizontal, parent);
    slider->setRange(range.minimum, range.maximum);
    slider->setPageStep(pageStep);
    slider->setMinimumWidth(140);
    slider->setObjectName(QString::fromLatin1(name));
    return slider;
}

QSlider* percentSlider(QWidget* parent, const char* name) {
    return valueSlider(parent, name, ViewModel::PercentRange, 10);
}

// Unticking a checkable group makes Qt disable the controls inside it, but they keep their values,
// so look can still read them. Qt ticks such a group at first; setLook puts in the real state.
QGroupBox* optionGroup(QWidget* parent, const QString& title, const char* name) {
    auto* group = new QGroupBox(title, parent);
    group->setCheckable(true);
    group->setObjectName(QString::fromLatin1(name));
    return group;
}

QHBoxLayout* row(QSlider* slider, QSpinBox* box) {
    auto* layout = new QHBoxLayout;
    layout->addWidget(slider, 1);
    layout->addWidget(box);
    return layout;
}
} // namespace

TStudioDialog::TStudioDialog(const StudioLook& look, QWidget* owner) : QDialog(owner) {
    setWindowTitle(tr("Studio"));
    setObjectName("StudioDialog");

    gbShadow = optionGroup(this, tr("Floor shadow"), "gbShadow");
    slShadowStrength = percentSlider(gbShadow, "slShadowStrength");
    seShadowStrength = percentBox(gbShadow, "seShadowStrength");
    slShadowSoftness = percentSlider(gbShadow, "slShadowSoftness");
    seShadowSoftness = percentBox(gbShadow, "seShadowSoftness");
    slContactShadow = percentSlider(gbShadow, "slContactShadow");
    seContactShadow = percentBox(gbShadow, "seContactShadow");
    auto* shadowForm = new QFormLayout(gbShadow);
    shadowForm->addRow(tr("Strength"), row(slShadowStrength, seShadowStrength));
    shadowForm->addRow(tr("Softness"), row(slShadowSoftness, seShadowSoftness));
    shadowForm->addRow(tr("Contact"), row(slContactShadow, seContactShadow));

    gbReflection = optionGroup(this, tr("Reflection"), "gbReflection");
    slReflectionStrength = percentSlider(gbReflection, "slReflectionStrength");
    seReflectionStrength = percentBox(gbReflection, "seReflectionStrength");
    auto* reflectionForm = new QFormLayout(gbReflection);
    reflectionForm->addRow(tr("Strength"), row(slReflectionStrength, seReflectionStrength));

    gbLight = optionGroup(this, tr("Studio light"), "gbLight");
    cbLightSide = new QComboBox(gbLight);
    // The order of the items must match LeftItem and RightItem, as the index is what look and
    // setLook go by.
    cbLightSide->addItems({tr("Left"), tr("Right")});
    cbLightSide->setObjectName("cbLightSide");
    cbLightSide->setToolTip(tr("The side the key light stands on, as you look at the box; the shadow falls "
                               "the other way"));
    auto* lightForm = new QFormLayout(gbLight);
    lightForm->addRow(tr("Key light from"), cbLightSide);

    // The finish works with the studio light or without it: a group of its own, never switched off.
    gbFinish = new QGroupBox(tr("Finish"), this);
    gbFinish->setObjectName("gbFinish");
    slGloss = percentSlider(gbFinish, "slGloss");
    seGloss = percentBox(gbFinish, "seGloss");
    seGloss->setToolTip(tr("0 matte; higher, a soft white highlight of the key light (without the studio "
                           "light, of a light beside you) runs over the faces as the box turns"));
    auto* finishForm = new QFormLayout(gbFinish);
    finishForm->addRow(tr("Gloss"), row(slGloss, seGloss));

    gbLens = optionGroup(this, tr("Lens"), "gbLens");
    gbLens->setToolTip(
        tr("Unticked, the view's own perspective (about a %1 mm lens)").arg(qRound(ViewFocalLengthMm())));
    slLens = valueSlider(gbLens, "slLens", ViewModel::LensRange, 10);
    seLens = valueBox(gbLens, "seLens", ViewModel::LensRange, QStringLiteral(" mm"));
    seLens->setToolTip(tr("The focal length of a full-frame camera: the longer, the further back the "
                          "camera stands and the flatter the box looks, at the same size"));
    auto* lensForm = new QFormLayout(gbLens);
    lensForm->addRow(tr("Focal length"), row(slLens, seLens));

    cbSmoothTextures = new QCheckBox(tr("Smooth textures"), this);
    cbSmoothTextures->setObjectName("cbSmoothTextures");
    cbSmoothTextures->setToolTip(tr("Photos shrunk on narrow faces drawn through smaller copies of "
                                    "themselves: sharp small print, no moire on page edges. Exported "
                                    "and copied pictures always have it"));

    QDialogButtonBox* buttons = MakeOkCancelButtons(*this, btOk, btCancel);
    // ResetRole makes a button that neither accepts nor rejects the dialog, so it stays open after
    // the click.
    btDefaults = buttons->addButton(tr("Defaults"), QDialogButtonBox::ResetRole);
    btDefaults->setToolTip(tr("The settings a first start has; the options stay as they are"));
    btDefaults->setObjectName("btDefaults");

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(gbShadow);
    layout->addWidget(gbReflection);
    layout->addWidget(gbLight);
    layout->addWidget(gbFinish);
    layout->addWidget(gbLens);
    layout->addWidget(cbSmoothTextures);
    layout->addWidget(buttons);
    layout->setSizeConstraint(QLayout::SetFixedSize);

    pair(slShadowStrength, seShadowStrength);
    pair(slShadowSoftness, seShadowSoftness);
    pair(slContactShadow, seContactShadow);
    pair(slReflectionStrength, seReflectionStrength);
    pair(slGloss, seGloss);
    pair(slLens, seLens);
    for (QGroupBox* group : {gbShadow, gbReflection, gbLight, gbLens})
        connect(group, &QGroupBox::toggled, this, [this] { announce(); });
    connect(cbLightSide, &QComboBox::currentIndexChanged, this, [this] { announce(); });
    connect(cbSmoothTextures, &QCheckBox::toggled, this, [this] { announce(); });
    connect(btDefaults, &QPushButton::clicked, this, [this] {
        // The settings only: which options are on is the user's choice, not a setting.
        StudioLook defaults;
        // Inside the lambda a plain look would name the constructor's parameter, hence this->.
        const StudioLook shown = this->look();
        defaults.Shadow = shown.Shadow, defaults.Reflection = shown.Reflection, defaults.Light = shown.Light;
        defaults.SmoothTextures = shown.SmoothTextures;
        // A lens that is on goes back to 85 mm and stays on, since setLook ticks the group for any
        // value above 0.
        if (shown.LensMm > 0) defaults.LensMm = OfferedLensMm;
        setLook(defaults);
        // setLook is silent, so this sends one signal for the whole reset instead of one for each
        // control.
        announce();
    });
    setLook(look);
    GiveAccessKeys(this); // each button and field label its own underlined letter
}

// The test for a differing value ends the circle, and only the box announces. Slider moved from 40
// to 50: the box is set to 50, its handler finds the slider already there and announces once. Box
// set to 50: the slider is moved, its handler finds the box at 50 and does nothing, then the box's
// handler announces once.
void TStudioDialog::pair(QSlider* slider, QSpinBox* box) {
    connect(slider, &QSlider::valueChanged, this, [this, box](int value) {
        if (box->value() != value) box->setValue(value); // announces
    });
    connect(box, &QSpinBox::valueChanged, this, [this, slider](int value) {
        if (slider->value() != value) slider->setValue(value);
        announce();
    });
}

// The earlier state of showing is put back at the end, so a call made while the flag is already
// set does not clear it too soon. Numbers go to the spin boxes, which clamp them to their range,
// and the sliders follow through pair.
void TStudioDialog::setLook(const StudioLook& look) {
    const bool wasShowing = showing;
    showing = true;
    gbShadow->setChecked(look.Shadow);
    gbReflection->setChecked(look.Reflection);
    gbLight->setChecked(look.Light);
    cbLightSide->setCurrentIndex(look.LightFromLeft ? LeftItem : RightItem);
    seShadowStrength->setValue(look.ShadowStrength);
    seShadowSoftness->setValue(look.ShadowSoftness);
    seContactShadow->setValue(look.ContactShadow);
    seReflectionStrength->setValue(look.ReflectionStrength);
    seGloss->setValue(look.Gloss);
    gbLens->setChecked(look.LensMm > 0);
    seLens->setValue(look.LensMm > 0 ? look.LensMm : OfferedLensMm);
    cbSmoothTextures->setChecked(look.SmoothTextures);
    showing = wasShowing;
}

StudioLook TStudioDialog::look() const {
    StudioLook look;
    look.Shadow = gbShadow->isChecked();
    look.Reflection = gbReflection->isChecked();
    look.Light = gbLight->isChecked();
    look.LightFromLeft = cbLightSide->currentIndex() == LeftItem;
    look.ShadowStrength = seShadowStrength->value();
    look.ShadowSoftness = seShadowSoftness->value();
    look.ContactShadow = seContactShadow->value();
    look.ReflectionStrength = seReflectionStrength->value();
    look.Gloss = seGloss->value();
    // The other settings are returned even when their group is unticked. For the lens the number
    // is also the switch: unticked gives 0, so a lens of 50 mm that is unticked comes back from
    // setLook(look()) as 85.
    look.LensMm = gbLens->isChecked() ? seLens->value() : 0;
    look.SmoothTextures = cbSmoothTextures->isChecked();
    return look;
}

// Sends nothing while setLook is at work, when the controls show partly the old look and partly
// the new.
void TStudioDialog::announce() {
    if (!showing) emit lookChanged(look());
}
