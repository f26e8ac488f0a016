// The view's values and the scene derived from them, without any widget.
#include "model/viewmodel.h"

#include <gtest/gtest.h>
#include <limits>
#include <vector>

namespace {
// Fixes the column order for the rows of the table test: three scales, then the start values.
// Reordering this list means reordering the numbers in every row.
std::vector<int> startsOf(const TModeData& m) {
    return {m.WidthScale,      m.HeightScale, m.ThickScale, m.DepthStart, m.VerticalStart,
            m.HorizontalStart, m.SideStart,   m.TiltStart,  m.TurnStart,  m.EyeStart};
}
} // namespace

TEST(ViewModel, FormTableHoldsTheTenFormsThenTheCasesInListOrder) {
    struct Row {
        const char* name;
        std::vector<int> values;
    };
    // A row's position is the form index that the other tests pass to selectForm, so a form
    // inserted in the middle would shift them. A third value of 0 is a thickness scale of 0, which
    // makes a flat form.
    const Row rows[] = {{"Top view vertical box", {70, 100, 30, 25, 0, 0, 36, 0, 0, 40}},
                        {"Side view vertical box", {70, 100, 30, 31, -2, 0, 28, -2, 0, 28}},
                        {"Front view vertical box", {70, 100, 30, 31, 0, 0, 28, 0, 0, 0}},
                        {"vertical rotated image", {100, 100, 0, 30, 2, 0, 30, -30, 0, 3}},
                        {"horizontal rotated image", {100, 70, 0, 27, 0, 9, 30, -30, 0, 3}},
                        {"CD jewel box", {80, 4, 80, 28, -1, -6, 31, 16, 0, 12}},
                        {"Pizza box", {80, 11, 80, 27, 0, -7, 30, 14, 0, 20}},
                        {"Shoes box", {40, 26, 80, 21, 4, -16, 34, 6, 0, 20}},
                        {"Hard cover book", {78, 107, 18, 32, 0, 0, 24, -25, 0, 8}},
                        {"Soft cover book", {78, 107, 10, 34, 0, 0, 33, -25, 0, 0}},
                        {"DVD keep case", {76, 107, 8, 34, 0, 0, 30, -20, 0, 6}},
                        {"Blu-ray keep case", {93, 107, 9, 34, 0, 0, 30, -20, 0, 6}},
                        {"Clear CD jewel case", {114, 100, 8, 44, 0, 0, 30, -20, 0, 6}}};
    // A fatal check, because the loop below indexes forms() by the number of rows and would read
    // past a shorter list.
    ASSERT_EQ(ViewModel::forms().size(), std::size(rows));
    for (size_t i = 0; i < std::size(rows); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(ViewModel::forms()[i].Name, rows[i].name);
        EXPECT_EQ(startsOf(ViewModel::forms()[i]), rows[i].values);
    }
}

TEST(ViewModel, AFreshModelShowsTheStartUpForm) {
    const ViewModel view;
    EXPECT_EQ(view.formIndex(), ViewModel::StartupForm);
    EXPECT_EQ(view.form().Name, "vertical rotated image");
    EXPECT_EQ(view.depth(), 30);
    EXPECT_EQ(view.verticalShift(), 2);
    EXPECT_EQ(view.eyeAngle(), 3);
    EXPECT_FLOAT_EQ(view.sideAngle(), 30.0f);
    EXPECT_FLOAT_EQ(view.tiltAngle(), -30.0f);
    // The worked example: half a field on a flat form of scale 100.
    EXPECT_FLOAT_EQ(view.halfWidth(), 1.001f);
    // The position is 50, so half of 2 x 1.00 plus the constant 0.001 gives 1.001.
    EXPECT_FLOAT_EQ(view.halfHeight(), 1.001f);
    // The thickness scale is 0, so only the constant 0.001 is left: a flat form is very thin, but
    // its extent is not zero.
    EXPECT_FLOAT_EQ(view.halfThick(), 0.001f);
}

TEST(ViewModel, SelectingAFormAppliesItsStartsAndKeepsTurnAndExtents) {
    ViewModel view;
    // Form 5 has a turn start of 0, so a selection that applied it would overwrite the 300 and
    // fail below.
    view.setTurn(300);
    view.setFieldWidth(17);
    ASSERT_TRUE(view.selectForm(5));
    EXPECT_EQ(view.turn(), 300);
    EXPECT_EQ(view.fieldWidth(), 17);
    EXPECT_EQ(view.depth(), 28);
    EXPECT_EQ(view.horizontalShift(), -6);
    EXPECT_EQ(view.verticalShift(), -1);
    EXPECT_EQ(view.eyeAngle(), 12);
    EXPECT_FLOAT_EQ(view.sideAngle(), 31.0f);
    EXPECT_FLOAT_EQ(view.tiltAngle(), 16.0f);

    // No row outside the list is read, and nothing changes.
    for (int index : {-1, 13, 42, std::numeric_limits<int>::min()}) {
        EXPECT_FALSE(view.selectForm(index)) << index;
        EXPECT_EQ(view.formIndex(), 5);
        EXPECT_EQ(view.depth(), 28);
    }
}

TEST(ViewModel, ExtentsFollowThePositionAndTheFormsScale) {
    ViewModel view;
    view.selectForm(0); // width scale 70, height 100, thickness 30
    // The half extent is position / 100 x 2 x scale / 100 + 0.001. For scale 70, position 1 gives
    // 0.014 + 0.001 = 0.015 and position 100 gives 1.4 + 0.001 = 1.401.
    const struct {
        int position;
        float width;
    } widths[] = {{1, 0.015f}, {50, 0.701f}, {100, 1.401f}};
    for (const auto& w : widths) {
        view.setFieldWidth(w.position);
        EXPECT_FLOAT_EQ(view.halfWidth(), w.width) << w.position;
    }
    view.setThickness(100);
    EXPECT_FLOAT_EQ(view.halfThick(), 0.601f);
    // The extents follow a new form's scales without moving the positions.
    view.selectForm(8);
    // Width and thickness both still stand at position 100, so the new scales 78 and 18 give 1.56
    // + 0.001 and 0.36 + 0.001.
    EXPECT_FLOAT_EQ(view.halfWidth(), 1.561f);
    EXPECT_FLOAT_EQ(view.halfThick(), 0.361f);
    // A flat form stays flat at every thickness.
    view.selectForm(4);
    for (int position : {1, 50, 100}) {
        view.setThickness(position);
        EXPECT_FLOAT_EQ(view.halfThick(), 0.001f);
    }
}

TEST(ViewModel, PositionsAreClampedToTheirControlsRanges) {
    ViewModel view;
    // Setter and getter are held as member pointers, so one loop runs the same checks on each
    // control. A new control with a range needs only a new row.
    const struct {
        const char* name;
        void (ViewModel::*set)(int);
        int (ViewModel::*get)() const;
        int minimum, maximum;
    } controls[] = {
        {"field width", &ViewModel::setFieldWidth, &ViewModel::fieldWidth, 1, 100},
        {"field height", &ViewModel::setFieldHeight, &ViewModel::fieldHeight, 1, 100},
        {"thickness", &ViewModel::setThickness, &ViewModel::thickness, 1, 100},
        {"depth", &ViewModel::setDepth, &ViewModel::depth, 2, 80},
        {"vertical", &ViewModel::setVerticalShift, &ViewModel::verticalShift, -300, 300},
        {"horizontal", &ViewModel::setHorizontalShift, &ViewModel::horizontalShift, -300, 300},
        {"turn", &ViewModel::setTurn, &ViewModel::turn, -1800, 1800},
        {"eye", &ViewModel::setEyeAngle, &ViewModel::eyeAngle, 0, 60},
    };
    for (const auto& c : controls) {
        SCOPED_TRACE(c.name);
        // Each pair is the value given and the value expected back. Both limits are themselves
        // allowed, one step beyond falls back to the limit, and the extremes of int would expose a
        // clamp that overflows in its arithmetic.
        const std::pair<int, int> cases[] = {{c.minimum, c.minimum},
                                             {c.maximum, c.maximum},
                                             {c.minimum - 1, c.minimum},
                                             {c.maximum + 1, c.maximum},
                                             {std::numeric_limits<int>::min(), c.minimum},
                                             {std::numeric_limits<int>::max(), c.maximum}};
        for (const auto& [given, kept] : cases) {
            (view.*c.set)(given);
            EXPECT_EQ((view.*c.get)(), kept) << given;
        }
    }
}

TEST(ViewModel, SizeClassesSetTheResultRange) {
    ViewModel view;
    // Only 0, 1 and 2 are kept as size classes. Anything else is stored as -1 and shares the
    // maximum of 100, so 3 and 9 read back as -1.
    const struct {
        int sizeClass, kept, maximum;
    } classes[] = {{0, 0, 300}, {1, 1, 500}, {2, 2, 800}, {-1, -1, 100}, {3, -1, 100}, {9, -1, 100}};
    for (const auto& c : classes) {
        SCOPED_TRACE(c.sizeClass);
        // Setting the class also resets the result size to the new maximum, so a size has to be
        // set after the class, not before it.
        view.setSizeClass(c.sizeClass);
        EXPECT_EQ(view.sizeClass(), c.kept);
        EXPECT_EQ(ViewModel::resultMaximum(c.sizeClass), c.maximum);
        EXPECT_EQ(view.resultWidth(), c.maximum) << "a new class starts at its largest size";
        EXPECT_EQ(view.resultHeight(), c.maximum);
        // Width and height are clamped separately, and the lower limit is 1: a size of 0 or below
        // never reaches the result.
        view.setResultSize(c.maximum + 1, 0);
        EXPECT_EQ(view.resultWidth(), c.maximum);
        EXPECT_EQ(view.resultHeight(), 1);
        view.setResultSize(99, -5);
        EXPECT_EQ(view.resultWidth(), std::min(99, c.maximum));
        EXPECT_EQ(view.resultHeight(), 1);
    }
}

TEST(ViewModel, FogSelectionOutsideTheListLeavesFogOn) {
    // Selections 0 to 3 map to themselves, and the ones outside that range map to 255 instead of
    // being clamped to the nearest entry.
    const std::pair<int, int> selections[] = {{0, 0}, {1, 1}, {2, 2}, {3, 3}, {-1, 255}, {4, 255}, {9, 255}};
    for (const auto& [selection, preset] : selections)
        EXPECT_EQ(ViewModel::fogPresetOf(selection), preset) << selection;
    ViewModel view;
    // setFogPreset takes a preset and not a list selection, so the selection goes through
    // fogPresetOf first.
    view.setFogPreset(ViewModel::fogPresetOf(2));
    EXPECT_EQ(view.scene().FogPreset, 2);
}

TEST(ViewModel, BackgroundChannelsComeFromTheStoredColour) {
    ViewModel view;
    EXPECT_EQ(view.backgroundColor(), 0xFFFFFFu) << "white before any preference is read";
    // Red sits in the lowest byte and blue in the third, so 0x00A1B2C3 splits into red C3, green
    // B2 and blue A1. Reading it in the usual RRGGBB order would swap red and blue.
    view.setBackgroundColor(0x00A1B2C3);
    const SceneValues scene = view.scene();
    // Exact comparison is right here: the expected value is the same float division by 255, so
    // there is no rounding difference to allow for.
    EXPECT_EQ(scene.BackRed, float(0xC3) / 255.0f);
    EXPECT_EQ(scene.BackGreen, float(0xB2) / 255.0f);
    EXPECT_EQ(scene.BackBlue, float(0xA1) / 255.0f);
    view.setBackgroundColor(0xFF0000FF); // a stored colour with a high byte: only the three channels count
    EXPECT_EQ(view.scene().BackRed, 1.0f);
    EXPECT_EQ(view.scene().BackBlue, 0.0f);
}

TEST(ViewModel, SceneCarriesEveryValue) {
    ViewModel view;
    // The values set below differ from one another, so two fields swapped on the way into the
    // scene would fail. The form comes first because selecting one overwrites depth, shifts, eye
    // angle and the two angles.
    view.selectForm(7);
    view.setFieldWidth(33);
    view.setFieldHeight(77);
    view.setThickness(99);
    view.setDepth(44);
    view.setVerticalShift(-55);
    view.setHorizontalShift(66);
    view.setTurn(-777);
    view.setEyeAngle(21);
    view.setAngles(12.375f, -7.1f);
    view.setFogPreset(3);
    const SceneValues s = view.scene();
    EXPECT_EQ(s.EyeAngle, 21);
    EXPECT_EQ(s.Depth, 44.0f);
    EXPECT_EQ(s.VerticalShift, -55.0f);
    EXPECT_EQ(s.HorizontalShift, 66.0f);
    EXPECT_EQ(s.Turn, -777.0f);
    EXPECT_EQ(s.SideAngle, 12.375f);
    EXPECT_EQ(s.TiltAngle, -7.1f);
    // The scene must hold the very extents the model reports, hence the exact comparison. The
    // lines after it check the numbers themselves with a float tolerance.
    EXPECT_EQ(s.HalfWidth, view.halfWidth());
    EXPECT_EQ(s.HalfHeight, view.halfHeight());
    EXPECT_EQ(s.HalfThick, view.halfThick());
    EXPECT_FLOAT_EQ(s.HalfWidth, 0.265f);   // 33 % of 2 x 40, plus 0.001
    EXPECT_FLOAT_EQ(s.HalfHeight, 0.4014f); // 77 % of 2 x 26
    EXPECT_FLOAT_EQ(s.HalfThick, 1.585f);   // 99 % of 2 x 80
    EXPECT_EQ(s.FogPreset, 3);
}

TEST(ViewModel, DraggingIsExactAndReversible) {
    ViewModel view;
    view.setAngles(12.5f, -3.0f);
    EXPECT_FALSE(view.dragTo(10, 10)) << "no drag before a press";
    EXPECT_FLOAT_EQ(view.sideAngle(), 12.5f);
    // The press stores the reference for the whole drag: the mouse position together with the
    // angles at that moment.
    view.beginDrag(100, 50);
    EXPECT_TRUE(view.dragging());
    EXPECT_TRUE(view.dragTo(160, 50));
    // One pixel is half a degree: 60 pixels to the right add 30 to the starting 12.5.
    EXPECT_FLOAT_EQ(view.sideAngle(), 42.5f);
    EXPECT_FLOAT_EQ(view.tiltAngle(), -3.0f);
    view.dragTo(37, 10);
    // Measured from the press at (100, 50) and not from the last position: 37 - 100 = -63 pixels
    // is -31.5 degrees, and 10 - 50 = -40 pixels is -20 degrees on a tilt of -3.
    EXPECT_FLOAT_EQ(view.sideAngle(), 12.5f - 31.5f);
    EXPECT_FLOAT_EQ(view.tiltAngle(), -23.0f);
    view.dragTo(100, 50);
    // Back at the press point both angles are the starting ones again, because moves do not
    // accumulate and so leave no rounding drift.
    EXPECT_FLOAT_EQ(view.sideAngle(), 12.5f);
    EXPECT_FLOAT_EQ(view.tiltAngle(), -3.0f);
    view.endDrag();
    EXPECT_FALSE(view.dragTo(500, 500));
    EXPECT_FLOAT_EQ(view.sideAngle(), 12.5f) << "no drag after the release";
}

TEST(ViewModel, AFullTurnOrMoreWrapsToZeroAfterAFrame) {
    ViewModel view;
    // Wrapping means a reset to zero, not a remainder: 720.5 becomes 0 and not 0.5, 400 becomes 0
    // and not 40. The positive limit 360 is included, while -360 is left alone. 1e30 would never
    // get smaller by subtracting 360 in float.
    const struct {
        float side, tilt, sideAfter, tiltAfter;
        bool changed;
    } cases[] = {{359.5f, -360.0f, 359.5f, -360.0f, false},
                 {360.0f, 10.0f, 0.0f, 10.0f, true},
                 {5.0f, 720.5f, 5.0f, 0.0f, true},
                 {1e30f, 400.0f, 0.0f, 0.0f, true}};
    for (const auto& c : cases) {
        view.setAngles(c.side, c.tilt);
        // The result tells whether either angle was reset. The two are judged separately, so a
        // side angle of 5 survives the reset of a tilt of 720.5.
        EXPECT_EQ(view.wrapFullTurns(), c.changed) << c.side << " " << c.tilt;
        EXPECT_EQ(view.sideAngle(), c.sideAfter);
        EXPECT_EQ(view.tiltAngle(), c.tiltAfter);
    }
}

TEST(ViewModel, FitToPhotosGivesTheFacesThePhotosAspectsAndKeepsTheSize) {
    // Relative error, so that a thin spine and a wide front are held to the same standard: 0.66
    // against a wanted 2/3 is off by 0.01.
    const auto aspectError = [](double aspect, double wanted) { return std::abs(aspect / wanted - 1); };
    // The three aspects belong to different pairs of extents: front is width over height, side is
    // thickness over height, top is width over thickness.
    const struct {
        const char* name;
        int form;
        double front, side, top; // photo aspects, width over height; 0: no photo
    } cases[] = {
        {"book, 2:3 cover and a spine of 1:8", 8, 2.0 / 3, 1.0 / 8, 0},
        {"soft cover book, A5 cover, thin spine", 9, 148.0 / 210, 6.0 / 210, 0},
        {"box, 3:4 front, 1:3 side", 0, 3.0 / 4, 1.0 / 3, 0},
        {"shoe box, wide front", 7, 16.0 / 9, 2.0, 0},
        {"flat picture, 3:2", 3, 3.0 / 2, 0, 0},
        {"flat landscape picture, 1:1", 4, 1, 0, 0},
        // Forms that lie flat: the cover is the top photo; a front photo there is the thin edge.
        {"CD jewel box, 12.5:14 cover, a front photo too", 5, 1, 0, 12.5 / 14},
        {"CD jewel box, square cover and a spine strip", 5, 0, 12, 1.2},
        {"pizza box, square lid, side 10:1", 6, 4, 10, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ViewModel view;
        view.selectForm(c.form);
        const bool coverOnTop = ViewModel::CoverIsTopFace(c.form);
        // The square root of the product of the cover's two half extents, a size that does not
        // depend on its shape. It reads the view anew at each call, so the same lambda serves
        // before and after the fit.
        const auto coverSize = [&] {
            return std::sqrt(double(view.halfWidth()) * (coverOnTop ? view.halfThick() : view.halfHeight()));
        };
        const double size = coverSize();
        // Taken before the fit, to prove below that a thickness without a photo to follow is not
        // touched.
        const int thickness = view.thickness();
        EXPECT_TRUE(view.fitToPhotos(c.front, c.side, c.top));
        if (coverOnTop) {
            // Positions are whole numbers, so a wanted aspect is usually only approached. The
            // tolerance covers that rounding.
            EXPECT_LT(aspectError(double(view.halfWidth()) / view.halfThick(), c.top), 0.005);
        } else {
            EXPECT_LT(aspectError(double(view.halfWidth()) / view.halfHeight(), c.front), 0.005);
        }
        // A side photo counts only if the form has a thickness scale. On a flat form the extent
        // stays 0.001 at every position, so no aspect could be reached.
        if (c.side > 0 && view.form().ThickScale > 0) {
            EXPECT_LT(aspectError(double(view.halfThick()) / view.halfHeight(), c.side), 0.01);
        } else if (!coverOnTop) {
            EXPECT_EQ(view.thickness(), thickness) << "a flat form has no thickness to fit";
        }
        // The cover keeps about its size: it changes shape, it does not grow or shrink.
        EXPECT_NEAR(coverSize() / size, 1.0, 0.15);
        for (const int position : {view.fieldWidth(), view.fieldHeight(), view.thickness()}) {
            EXPECT_GE(position, ViewModel::ExtentRange.minimum);
            EXPECT_LE(position, ViewModel::ExtentRange.maximum);
        }
        // Fitted already: a second fit changes nothing.
        const int width = view.fieldWidth(), height = view.fieldHeight(), thick = view.thickness();
        // The return value tells whether anything changed. A fit that started from its own rounded
        // result and moved again would creep a little with each call.
        EXPECT_FALSE(view.fitToPhotos(c.front, c.side, c.top));
        EXPECT_EQ(view.fieldWidth(), width);
        EXPECT_EQ(view.fieldHeight(), height);
        EXPECT_EQ(view.thickness(), thick);
    }
}

TEST(ViewModel, FitToPhotosLeavesALyingBoxFlatWhenOnlyItsCoverIsGiven) {
    // A square cover on a CD box stays a thin square case, never a long bar.
    ViewModel view;
    view.selectForm(5);
    const int height = view.fieldHeight();
    // Width and thickness both have scale 80, so equal positions would already make a square
    // cover. Moving the width gives the fit something to change, which the assertion below relies
    // on.
    view.setFieldWidth(30);
    ASSERT_TRUE(view.fitToPhotos(1, 0, 1));
    // The front photo asks for width equal to height, which on this form with its height scale of
    // 4 would give the long bar. The top photo has to win.
    EXPECT_NEAR(double(view.halfWidth()) / view.halfThick(), 1.0, 0.01);
    EXPECT_EQ(view.fieldHeight(), height) << "no side photo: the height stays";
    // At position 50 and scale 4 the half height is 0.04 + 0.001 = 0.041, so the half width has to
    // stay above 0.164.
    EXPECT_LT(view.halfHeight(), view.halfWidth() / 4);
}

TEST(ViewModel, FitToPhotosGoesAsFarAsTheBarsAllowAndLeavesWhatHasNoPhoto) {
    // A front far wider than the bars can make it: widest at the fullest width.
    ViewModel view;
    view.selectForm(8);
    view.fitToPhotos(100, 0);
    // The widest front this form can show is 1.561 / 0.0224, about 70 to 1, at full width and
    // least height. An aspect of 100 is beyond that, so both bars end at their limits.
    EXPECT_EQ(view.fieldWidth(), ViewModel::ExtentRange.maximum);
    EXPECT_EQ(view.fieldHeight(), ViewModel::ExtentRange.minimum);
    // Far narrower: the other way round.
    view.fitToPhotos(0.005, 0);
    // At the other end the narrowest is 0.0166 / 2.141, about 0.0078, still wider than the 0.005
    // asked for.
    EXPECT_EQ(view.fieldWidth(), ViewModel::ExtentRange.minimum);
    EXPECT_EQ(view.fieldHeight(), ViewModel::ExtentRange.maximum);
    // A spine thicker than the bar reaches: the thickest the bar gives.
    view.selectForm(9);
    view.setFieldWidth(50), view.setFieldHeight(50);
    // Half height is 1.071 at position 50 and the thickest half extent is 0.201, so the form
    // reaches about 0.19 and a side aspect of 5 cannot be met.
    view.fitToPhotos(0, 5);
    EXPECT_EQ(view.thickness(), ViewModel::ExtentRange.maximum);
    EXPECT_EQ(view.fieldWidth(), 50) << "no front photo: width and height stay";
    EXPECT_EQ(view.fieldHeight(), 50);

    // Without photos (or with sizes that are no sizes) nothing changes.
    ViewModel untouched;
    untouched.selectForm(0);
    // A value unlike the 50 of the other two bars, so that a reset to the middle would be noticed.
    untouched.setThickness(37);
    // Zero stands for a missing photo. A negative number, NaN and infinity have to be treated the
    // same way, since any of them in the arithmetic would give a meaningless position.
    for (const auto& [front, side] :
         {std::pair{0.0, 0.0}, {-1.0, 0.0}, {std::nan(""), 0.0}, {0.0, INFINITY}}) {
        EXPECT_FALSE(untouched.fitToPhotos(front, side)) << front << " " << side;
        EXPECT_EQ(untouched.fieldWidth(), 50);
        EXPECT_EQ(untouched.fieldHeight(), 50);
        EXPECT_EQ(untouched.thickness(), 37);
    }
}

TEST(ViewModel, TheLooksSettingsAreClampedToPercent) {
    ViewModel view;
    StudioLook look;
    // Two values above 100, two below 0 and one inside the range: the clamp has to work at both
    // ends and leave 55 as it is.
    look.ShadowStrength = 140, look.ShadowSoftness = -3, look.ReflectionStrength = 55,
    look.LightFromLeft = true, look.ContactShadow = 900, look.Gloss = -20;
    view.setLook(look);
    EXPECT_EQ(view.look().ShadowStrength, 100);
    EXPECT_EQ(view.look().ShadowSoftness, 0);
    EXPECT_EQ(view.look().ContactShadow, 100) << "a damaged preference could ask for more";
    EXPECT_EQ(view.look().Gloss, 0);
    EXPECT_EQ(view.look().ReflectionStrength, 55);
    EXPECT_TRUE(view.look().LightFromLeft);
    // The scene carries the clamped settings, not the ones passed in, so drawing code reading the
    // scene sees percentages within 0 to 100.
    EXPECT_EQ(view.scene().Look, view.look());
    EXPECT_NE(view.look(), StudioLook()) << "the settings count in the comparison";
}

// The cases after the ten: found by their names in any case, drawn as their case, kept in a
// project's form value as the nearest of the ten; at the middle of the bars in the proportions of
// the real ones (width and thickness over height, within 5 %).
TEST(ViewModel, TheCasesAreNamedDrawnAndStandInForOneOfTheTen) {
    const struct {
        const char* name;
        CaseKind kind;
        int nearest;
        double width, height, thickness; // millimetres
    } cases[] = {{"dvd KEEP case", CaseKind::DvdKeepCase, 9, 135, 190, 14},
                 {"BLU-RAY keep case", CaseKind::BluRayKeepCase, 9, 128.5, 148, 12},
                 {"clear cd jewel case", CaseKind::ClearJewelCase, 5, 142, 125, 10.4}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const int form = ViewModel::FormOfName(QString::fromLatin1(c.name));
        // A fatal check: -1 for an unknown name, or one of the ten, would make the checks that
        // follow meaningless.
        ASSERT_GE(form, ViewModel::OriginalFormCount);
        EXPECT_EQ(ViewModel::CaseOf(form), c.kind);
        EXPECT_EQ(ViewModel::NearestOriginalForm(form), c.nearest);
        ViewModel view;
        ASSERT_TRUE(view.selectForm(form));
        const SceneValues scene = view.scene();
        EXPECT_EQ(scene.Case, c.kind);
        // For the DVD case the scales 76 and 107 at position 50 give 0.761 / 1.071 = 0.7105,
        // against 135 / 190 = 0.7105 for the real one.
        EXPECT_NEAR(scene.HalfWidth / scene.HalfHeight, c.width / c.height, 0.05 * c.width / c.height);
        // Thin cases feel the added 0.001 and the whole-number scales most: the Blu-ray case gives
        // 0.091 / 1.071 = 0.085 against 12 / 148 = 0.081, close to the 5 % limit. Changing a
        // thickness scale by one can break this.
        EXPECT_NEAR(scene.HalfThick / scene.HalfHeight, c.thickness / c.height, 0.05 * c.thickness / c.height);
    }
    // The ten draw no case and stand for themselves.
    for (int form = 0; form < ViewModel::OriginalFormCount; ++form) {
        EXPECT_EQ(ViewModel::CaseOf(form), CaseKind::None) << form;
        EXPECT_EQ(ViewModel::NearestOriginalForm(form), form);
        // Looking up the upper-case name must lead back to the same index, which also requires
        // that no two names differ only in case.
        EXPECT_EQ(ViewModel::FormOfName(ViewModel::forms()[size_t(form)].Name.toUpper()), form);
    }
    // The beginning of a name is not enough for a match, and an empty name finds nothing. Callers
    // have to check for -1 before using the result as an index.
    EXPECT_EQ(ViewModel::FormOfName(QStringLiteral("DVD keep")), -1);
    EXPECT_EQ(ViewModel::FormOfName(QString()), -1);
}
