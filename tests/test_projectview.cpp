// What a project shows, without a window: the view values opening it gives, the placeholders
// and the project reader's messages.
#include "model/viewmodel.h"
#include "picture/kubiqoerror.h"
#include "project/projectfile.h"
#include "project/projectview.h"
#include "shot/shotview.h"
#include "support/testsupport.h"

#include <QColor>
#include <QTemporaryDir>
#include <functional>
#include <gtest/gtest.h>

namespace {
// A record that starts from the defaults and changes what a case names.
Shot recordWith(const std::function<void(Shot&)>& change) {
    Shot record;
    change(record);
    return record;
}

// Filled by position in the case tables, so the order of the members is part of every expected
// row: form, three extents, depth, two shifts, turn, eye, size class, result width and height,
// fog.
struct Expected {
    int form, width, height, thickness, depth, vertical, horizontal, turn, eye;
    int sizeClass, resultWidth, resultHeight;
    uint8_t fog;
};

// Lists the getters in the member order of Expected. Most members share the type int, so two
// swapped getters would compile and only show up as wrong numbers.
Expected of(const ViewModel& v) {
    return {v.formIndex(),     v.fieldWidth(),      v.fieldHeight(), v.thickness(), v.depth(),
            v.verticalShift(), v.horizontalShift(), v.turn(),        v.eyeAngle(),  v.sizeClass(),
            v.resultWidth(),   v.resultHeight(),    v.fogPreset()};
}

// EXPECT_EQ needs this operator. A member added to Expected but not to both ties would go
// uncompared.
bool operator==(const Expected& a, const Expected& b) {
    return std::tie(a.form, a.width, a.height, a.thickness, a.depth, a.vertical, a.horizontal, a.turn, a.eye,
                    a.sizeClass, a.resultWidth, a.resultHeight, a.fog) ==
           std::tie(b.form, b.width, b.height, b.thickness, b.depth, b.vertical, b.horizontal, b.turn, b.eye,
                    b.sizeClass, b.resultWidth, b.resultHeight, b.fog);
}

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// Expected. The fog is cast to int because a uint8_t would be streamed as a character.
void PrintTo(const Expected& e, std::ostream* out) {
    *out << "form " << e.form << " extents " << e.width << "/" << e.height << "/" << e.thickness << " depth "
         << e.depth << " shifts " << e.vertical << "/" << e.horizontal << " turn " << e.turn << " eye "
         << e.eye << " class " << e.sizeClass << " result " << e.resultWidth << "x" << e.resultHeight
         << " fog " << int(e.fog);
}
} // namespace

// Each record goes through ApplyShotToView into a view of its own, and the clamped values are read
// back with of(). The angles and the colour are compared with the record itself, since they are
// expected to pass through unchanged.
TEST(ProjectView, OpeningARecordClampsEveryValueAsTheControlsDo) {
    const struct {
        const char* name;
        Shot record;
        Expected expected;
    } cases[] = {
        {"defaults", Shot(), {3, 50, 50, 50, 30, 0, 0, 0, 30, 2, 10, 10, 0}},
        {"values beyond every control",
         recordWith([](Shot& r) {
             // Form 6 is valid and stays; the numbers after it end at the nearest limit, such as
             // width 500 at 100, height -5 at 1, depth 200 at 80 and turn 99999 at 1800. With size
             // class 0 the result width 5000 stops at 300.
             r.ShapeForm = 6;
             r.FieldWidth = 500;
             r.FieldHeight = -5;
             r.Thickness = 0;
             r.Depth = 200;
             r.VerticalShift = -999;
             r.HorizontalShift = 301;
             r.Turn = 99999;
             r.EyeAngle = 99;
             r.SizeClass = 0;
             r.ResultWidth = 5000;
             r.ResultHeight = -3;
         }),
         {6, 100, 1, 1, 80, -300, 300, 1800, 60, 0, 300, 1, 0}},
        {"depth, eye and turn below their range",
         recordWith([](Shot& r) {
             // The lower ends differ by value: depth 0 rises to 2, eye -4 to 0, and turn -2000 to
             // -1800.
             r.Depth = 0;
             r.EyeAngle = -4;
             r.Turn = -2000;
         }),
         {3, 50, 50, 50, 2, 0, 0, -1800, 0, 2, 10, 10, 0}},
        {"fog out of range keeps fog on",
         recordWith([](Shot& r) { r.FogPreset = 7; }),
         {3, 50, 50, 50, 30, 0, 0, 0, 30, 2, 10, 10, 255}},
        {"fog -1",
         recordWith([](Shot& r) { r.FogPreset = -1; }),
         {3, 50, 50, 50, 30, 0, 0, 0, 30, 2, 10, 10, 255}},
        {"class without a selection",
         recordWith([](Shot& r) {
             // Class 9 matches no selection and reads back as -1. The result limit is then 100, so
             // 99 stays and 250 becomes 100. Fog 3 is in range and is kept.
             r.FogPreset = 3;
             r.SizeClass = 9;
             r.ResultWidth = 99;
             r.ResultHeight = 250;
         }),
         {3, 50, 50, 50, 30, 0, 0, 0, 30, -1, 99, 100, 3}},
        {"medium class",
         recordWith([](Shot& r) {
             // The result limit follows the class: for class 1 it is 500, so 450 stays and 501
             // loses one.
             r.SizeClass = 1;
             r.ResultWidth = 450;
             r.ResultHeight = 501;
         }),
         {3, 50, 50, 50, 30, 0, 0, 0, 30, 1, 450, 500, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ViewModel view;
        ApplyShotToView(c.record, view);
        EXPECT_EQ(of(view), c.expected);
        EXPECT_EQ(view.sideAngle(), c.record.SideAngle);
        EXPECT_EQ(view.tiltAngle(), c.record.TiltAngle);
        // The record holds the colour as a signed int, so the comparison is on its bit pattern.
        EXPECT_EQ(view.backgroundColor(), uint32_t(c.record.BackgroundColor));
    }
}

TEST(ProjectView, AFormOutsideTheListKeepsTheOneInEffect) {
    // One below the list, the first index past its end, and one further out.
    for (int form : {-1, ViewModel::FormCount, ViewModel::FormCount + 2}) {
        SCOPED_TRACE(form);
        ViewModel fresh;
        ApplyShotToView(recordWith([form](Shot& r) { r.ShapeForm = form; }), fresh);
        EXPECT_EQ(fresh.formIndex(), ViewModel::StartupForm);

        ViewModel used;
        // Selecting form 8 first tells keeping the current form apart from falling back to the
        // startup form.
        used.selectForm(8);
        ApplyShotToView(recordWith([form](Shot& r) {
                            r.ShapeForm = form;
                            r.FieldWidth = 80;
                        }),
                        used);
        EXPECT_EQ(used.formIndex(), 8);
        // The refused form does not stop the other values: width 80 is applied to form 8, 0.8 x
        // 1.56 + 0.001 = 1.249.
        EXPECT_FLOAT_EQ(used.halfWidth(), 1.249f) << "80 % of 2 x 78, plus 0.001";
    }
}

TEST(ProjectView, ExtentsComeFromTheRecordsFormAndAnglesStayAsStored) {
    ViewModel view;
    ApplyShotToView(recordWith([](Shot& r) {
                        r.ShapeForm = 0;
                        r.FieldWidth = 1;
                        r.FieldHeight = 100;
                        r.Thickness = 37;
                        r.SideAngle = 12.345f;
                        // More than a full turn, so any wrapping or clamping of the angle would
                        // show.
                        r.TiltAngle = -400.5f;
                    }),
                    view);
    // Percentages of form 0's own extents plus 0.001: 1 % of 1.4, 100 % of 2 and 37 % of 0.6.
    EXPECT_FLOAT_EQ(view.halfWidth(), 0.015f);
    EXPECT_FLOAT_EQ(view.halfHeight(), 2.001f);
    EXPECT_FLOAT_EQ(view.halfThick(), 0.223f);
    EXPECT_EQ(view.sideAngle(), 12.345f) << "the form's start angles give way to the project's";
    EXPECT_EQ(view.tiltAngle(), -400.5f);
}

TEST(ProjectView, PlaceholdersHaveTheirSizesAndColours) {
    const struct {
        QSize size;
        QColor color;
    } expected[] = {{{140, 100}, QColor(255, 185, 151)},
                    {{20, 100}, QColor(150, 203, 203)},
                    {{100, 20}, QColor(168, 255, 168)}};
    for (int slot = 0; slot < 3; ++slot) {
        SCOPED_TRACE(slot);
        const QImage placeholder = SlotPlaceholder(slot);
        EXPECT_EQ(placeholder.format(), QImage::Format_RGB888);
        EXPECT_EQ(placeholder.size(), expected[slot].size);
        EXPECT_EQ(placeholder.pixelColor(0, 0), expected[slot].color);
        // Checking the opposite corner as well catches an image that is only partly filled.
        EXPECT_EQ(placeholder.pixelColor(placeholder.width() - 1, placeholder.height() - 1),
                  expected[slot].color);
    }
}

TEST(ProjectView, LoadProjectShotGivesTheProgramsMessages) {
    Shot saved;
    saved.FrontImageFile = "/photos/front.jpg";
    saved.Turn = 300;
    const QByteArray good = EncodeProject(saved);
    QByteArray newer = good;
    // Byte 0 is the tag and byte 1 the version. DecodeProject returns a record for version 12
    // instead of throwing, so the refusal expected below comes from LoadProjectShot.
    newer[1] = 12;
    QByteArray wrongTag = good;
    // A short-string tag where the version's integer tag belongs.
    wrongTag[0] = 0x06;

    QTemporaryDir temp;
    const QString dir = temp.path();
    EXPECT_EQ(LoadProjectShot(writeFile(dir + "/good.kbq", good)), saved);
    const struct {
        QString path;
        // The files are written while this table is initialised. Cutting three bytes lands inside
        // the last angle, because the record has no additions; a cut within an additions block
        // would be reported rather than thrown.
        QString message;
    } failures[] = {
        {dir + "/missing.kbq", "Cannot open file " + dir + "/missing.kbq"},
        {dir, "Cannot open file " + dir},
        {writeFile(dir + "/short.kbq", good.left(good.size() - 3)), "Stream read error"},
        {writeFile(dir + "/tag.kbq", wrongTag), "Invalid property value"},
        {writeFile(dir + "/newer.kbq", newer),
         "File version is higher than than the program's. Get an update."},
    };
    for (const auto& f : failures) {
        SCOPED_TRACE(f.path.toStdString());
        try {
            LoadProjectShot(f.path);
            // Reached only when the load returns normally; the failure is recorded and the
            // remaining cases still run.
            ADD_FAILURE() << "no error";
        } catch (const KubiqoError& error) {
            EXPECT_EQ(error.message(), f.message);
        }
    }
}
