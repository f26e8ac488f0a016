// The studio dialog on its own: what it shows, what it announces and when.
#include "dialogs/studiodlg.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QPushButton>
#include <QSignalSpy>
#include <QSlider>
#include <QSpinBox>
#include <gtest/gtest.h>

namespace {
// Reflection is not set here and so stays off as in a default look, which lets one test see an
// unticked group and another switch it on.
StudioLook someLook() {
    StudioLook look;
    look.Shadow = true;
    look.Light = true;
    look.LightFromLeft = true;
    look.ShadowStrength = 35;
    look.ShadowSoftness = 90;
    look.ReflectionStrength = 12;
    look.LensMm = 135;
    look.SmoothTextures = true;
    look.Gloss = 45;
    return look;
}
} // namespace

TEST(StudioDialog, ShowsTheLookItIsGivenAndAnnouncesNothingForIt) {
    TStudioDialog dialog(someLook());
    EXPECT_EQ(dialog.look(), someLook());
    EXPECT_TRUE(dialog.gbShadow->isChecked());
    EXPECT_FALSE(dialog.gbReflection->isChecked());
    EXPECT_FALSE(dialog.seReflectionStrength->isEnabled()) << "an option that is off has nothing to set";
    EXPECT_EQ(dialog.cbLightSide->currentText(), "Left");
    EXPECT_EQ(dialog.slShadowSoftness->value(), 90);
    EXPECT_EQ(dialog.seShadowSoftness->suffix(), " %");
    EXPECT_TRUE(dialog.gbLens->isChecked());
    EXPECT_EQ(dialog.slLens->value(), 135);
    EXPECT_EQ(dialog.seLens->suffix(), " mm");
    EXPECT_TRUE(dialog.cbSmoothTextures->isChecked());
    EXPECT_EQ(dialog.slGloss->value(), 45);
    EXPECT_FALSE(dialog.gbFinish->isCheckable()) << "gloss works with the light off too";

    // The spy is attached only after construction, so the zero expected below speaks for setLook()
    // and not for the constructor.
    QSignalSpy announced(&dialog, &TStudioDialog::lookChanged);
    dialog.setLook(StudioLook());
    EXPECT_EQ(announced.count(), 0) << "values shown by code are no change of the user's";
    EXPECT_EQ(dialog.look(), StudioLook());
    EXPECT_EQ(dialog.cbLightSide->currentText(), "Right");
    EXPECT_FALSE(dialog.gbLens->isChecked()) << "no lens: the view's own perspective";
    // The spin box shows a focal length although the look has LensMm 0, so look() must go by the
    // unticked group and not by the number shown, as the comparison with a default look above
    // confirms.
    EXPECT_EQ(dialog.seLens->value(), TStudioDialog::OfferedLensMm) << "a lens to start from when ticked";
    EXPECT_FALSE(dialog.cbSmoothTextures->isChecked()) << "the view's linear filter by default";
}

TEST(StudioDialog, EachChangeIsAnnouncedOnceWithTheWholeLook) {
    TStudioDialog dialog(someLook());
    QSignalSpy announced(&dialog, &TStudioDialog::lookChanged);
    StudioLook expected = someLook();
    // Captures by reference, so expected must be updated before each call. takeFirst() empties the
    // spy again, which makes the count of 1 hold per step. A failed ASSERT leaves only this
    // lambda: the test goes on, and signals left in the spy make later steps fail too.
    const auto check = [&](const char* what) {
        SCOPED_TRACE(what);
        ASSERT_EQ(announced.count(), 1);
        EXPECT_EQ(announced.takeFirst().at(0).value<StudioLook>(), expected);
        EXPECT_EQ(dialog.look(), expected);
    };
    // Slider and spin box show the same value, so moving one moves the other; the pair must still
    // announce a single change, here 35 to 80.
    dialog.slShadowStrength->setValue(80);
    expected.ShadowStrength = 80;
    check("slider");
    EXPECT_EQ(dialog.seShadowStrength->value(), 80);
    // The same link the other way round: the spin box drives the slider.
    dialog.seShadowStrength->setValue(20);
    expected.ShadowStrength = 20;
    check("spin box");
    EXPECT_EQ(dialog.slShadowStrength->value(), 20);
    dialog.gbReflection->setChecked(true);
    expected.Reflection = true;
    check("reflection on");
    dialog.slReflectionStrength->setValue(100);
    expected.ReflectionStrength = 100;
    check("reflection strength");
    // Index 1 is the right side; the dialog started on the left, so this is a real change and gets
    // announced.
    dialog.cbLightSide->setCurrentIndex(1);
    expected.LightFromLeft = false;
    check("light from the right");
    dialog.gbLight->setChecked(false);
    expected.Light = false;
    check("light off");
    // The spin boxes keep to 0..100.
    dialog.seShadowSoftness->setValue(250);
    // The spin box cuts 250 down to 100. The softness was 90 before, so the value still changes
    // and a signal is due.
    expected.ShadowSoftness = 100;
    check("beyond the range");
    // The lens: its focal length, then off (the view's own), then on again at what it showed.
    dialog.slLens->setValue(50);
    expected.LensMm = 50;
    check("lens");
    EXPECT_EQ(dialog.seLens->value(), 50);
    dialog.gbLens->setChecked(false);
    // Off is stored as LensMm 0, while the spin box holds on to 50 for the next tick.
    expected.LensMm = 0;
    check("lens off");
    dialog.gbLens->setChecked(true);
    expected.LensMm = 50;
    check("lens on");
    // Its spin box keeps to the lenses there are.
    dialog.seLens->setValue(10);
    // 10 is raised to the lower limit of 24, a change from the 50 shown before.
    expected.LensMm = 24;
    check("shorter than the shortest lens");
    dialog.seLens->setValue(500);
    expected.LensMm = 200;
    check("longer than the longest lens");
    dialog.cbSmoothTextures->setChecked(false);
    expected.SmoothTextures = false;
    check("smooth textures off");
    dialog.cbSmoothTextures->setChecked(true);
    expected.SmoothTextures = true;
    check("smooth textures on");
    // The gloss, whether the studio light is on or not.
    dialog.slGloss->setValue(80);
    expected.Gloss = 80;
    check("gloss");
    EXPECT_EQ(dialog.seGloss->value(), 80);
    EXPECT_TRUE(dialog.seGloss->isEnabled()) << "the light is off, the finish stays";
}

TEST(StudioDialog, DefaultsBringBackTheSettingsAndLeaveTheOptions) {
    TStudioDialog dialog(someLook());
    QSignalSpy announced(&dialog, &TStudioDialog::lookChanged);
    // click() runs its slots before it returns, so the spy can be read at once. Several controls
    // change here, yet one announcement is expected.
    dialog.btDefaults->click();
    // Starting from a default look means the strengths, the softness, the gloss and the light's
    // side are all expected to go back; the side returns from left to right.
    StudioLook expected;
    expected.Shadow = true;
    expected.Light = true;
    expected.LensMm = TStudioDialog::OfferedLensMm; // the lens stays on, at the lens it offers
    expected.SmoothTextures = true;                 // an option, as the groups' switches
    EXPECT_EQ(dialog.look(), expected);
    // An assertion rather than an expectation, because first() below needs a signal in the list.
    ASSERT_EQ(announced.count(), 1);
    EXPECT_EQ(announced.first().at(0).value<StudioLook>(), expected);
}
