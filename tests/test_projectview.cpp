// The view values computed from a project without a window must be the ones the window
// arrives at when it opens the same project.
#include "app/projectfile.h"
#include "app/projectview.h"
#include "app/scenedraw.h"
#include "common/kubiqoerror.h"
#include "support/formfixture.h"

#include <QScrollBar>

namespace {

class ProjectViewTest : public FormTest {};

// A record that starts from the defaults and changes what a case names.
ProjectRecord recordWith(const std::function<void(ProjectRecord&)>& change) {
    ProjectRecord record;
    change(record);
    return record;
}

void expectSameView(const SceneView& window, const SceneView& computed) {
    // Bit-exact: the renderer must feed the draw routine the same floats as the window.
    EXPECT_EQ(window.EyeAngle, computed.EyeAngle);
    EXPECT_EQ(window.Depth, computed.Depth);
    EXPECT_EQ(window.VerticalShift, computed.VerticalShift);
    EXPECT_EQ(window.HorizontalShift, computed.HorizontalShift);
    EXPECT_EQ(window.SideAngle, computed.SideAngle);
    EXPECT_EQ(window.TiltAngle, computed.TiltAngle);
    EXPECT_EQ(window.Turn, computed.Turn);
    EXPECT_EQ(window.HalfWidth, computed.HalfWidth);
    EXPECT_EQ(window.HalfHeight, computed.HalfHeight);
    EXPECT_EQ(window.HalfThick, computed.HalfThick);
    EXPECT_EQ(window.FogPreset, computed.FogPreset);
    EXPECT_EQ(window.BackRed, computed.BackRed);
    EXPECT_EQ(window.BackGreen, computed.BackGreen);
    EXPECT_EQ(window.BackBlue, computed.BackBlue);
}

} // namespace

TEST_F(ProjectViewTest, FormTableIsTheWindowsTable) {
    const auto& forms = ShapeForms();
    for (size_t i = 0; i < forms.size(); ++i) {
        SCOPED_TRACE(i);
        const TModeData& expected = form->Modes[i];
        const TModeData& actual = forms[i];
        EXPECT_EQ(actual.Name, expected.Name);
        EXPECT_EQ(std::vector<int>({actual.WidthScale, actual.HeightScale, actual.ThickScale,
                                    actual.DepthStart, actual.VerticalStart, actual.HorizontalStart,
                                    actual.SideStart, actual.TiltStart, actual.TurnStart, actual.EyeStart}),
                  std::vector<int>({expected.WidthScale, expected.HeightScale, expected.ThickScale,
                                    expected.DepthStart, expected.VerticalStart, expected.HorizontalStart,
                                    expected.SideStart, expected.TiltStart, expected.TurnStart,
                                    expected.EyeStart}));
    }
}

TEST_F(ProjectViewTest, ViewAndResultSizeMatchTheWindowAfterOpeningTheRecord) {
    const struct {
        const char* name;
        ProjectRecord record;
    } cases[] = {
        {"defaults", ProjectRecord()},
        {"top view box at the extremes", recordWith([](ProjectRecord& r) {
             r.ShapeForm = 0;
             r.FieldWidth = 1;
             r.FieldHeight = 100;
             r.Thickness = 37;
         })},
        {"book, odd extents", recordWith([](ProjectRecord& r) {
             r.ShapeForm = 8;
             r.FieldWidth = 33;
             r.FieldHeight = 77;
             r.Thickness = 99;
             r.Turn = 155;
             r.EyeAngle = 17;
             r.SideAngle = 12.345f;
             r.TiltAngle = -400.5f;
         })},
        {"values beyond every control", recordWith([](ProjectRecord& r) {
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
         })},
        {"depth and eye below their range", recordWith([](ProjectRecord& r) {
             r.Depth = 0;
             r.EyeAngle = -4;
             r.Turn = -2000;
         })},
        {"form out of range keeps the start-up form", recordWith([](ProjectRecord& r) {
             r.ShapeForm = 12;
             r.FieldWidth = 80;
             r.Thickness = 90;
         })},
        {"negative form", recordWith([](ProjectRecord& r) { r.ShapeForm = -1; })},
        {"fog presets", recordWith([](ProjectRecord& r) { r.FogPreset = 3; })},
        {"fog out of range keeps fog on", recordWith([](ProjectRecord& r) { r.FogPreset = 7; })},
        {"fog -1", recordWith([](ProjectRecord& r) { r.FogPreset = -1; })},
        {"colour and class without a selection", recordWith([](ProjectRecord& r) {
             r.BackgroundColor = 0x00A1B2C3;
             r.SizeClass = 9;
             r.ResultWidth = 99;
             r.ResultHeight = 250;
         })},
        {"medium class", recordWith([](ProjectRecord& r) {
             r.SizeClass = 1;
             r.ResultWidth = 450;
             r.ResultHeight = 501;
         })},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        form->applyProjectRecord(c.record);
        expectSameView(form->sceneView(), SceneViewFromProject(c.record, ShapeForms()));
        EXPECT_EQ(ResultSizeFromProject(c.record),
                  QSize(form->tbImageWidth->value(), form->tbImageHeight->value()));
    }
    for (int shape = 0; shape < 10; ++shape) {
        SCOPED_TRACE(shape);
        const ProjectRecord record = recordWith([shape](ProjectRecord& r) {
            r.ShapeForm = shape;
            r.FieldWidth = 41 + shape;
            r.FieldHeight = 93 - shape;
            r.Thickness = 7 * shape + 3;
        });
        form->applyProjectRecord(record);
        expectSameView(form->sceneView(), SceneViewFromProject(record, ShapeForms()));
    }
}

TEST_F(ProjectViewTest, WorkedExampleOfTheExtents) {
    ProjectRecord record;
    record.ShapeForm = 3;
    record.FieldWidth = record.FieldHeight = 50;
    const SceneView view = SceneViewFromProject(record, ShapeForms());
    EXPECT_FLOAT_EQ(view.HalfWidth, 1.001f);
    EXPECT_FLOAT_EQ(view.HalfHeight, 1.001f);
    EXPECT_FLOAT_EQ(view.HalfThick, 0.001f);
    EXPECT_TRUE(view.DrawBackground);
}

TEST_F(ProjectViewTest, PlaceholdersAreTheWindowsThumbnails) {
    form->applyProjectRecord(ProjectRecord()); // no photos: every slot on its placeholder
    const QImage thumbs[3] = {form->FrontThumb, form->SideThumb, form->TopThumb};
    for (int slot = 0; slot < 3; ++slot) {
        SCOPED_TRACE(slot);
        const QImage placeholder = SlotPlaceholder(slot);
        EXPECT_EQ(placeholder.format(), thumbs[slot].format());
        EXPECT_EQ(placeholder, thumbs[slot]);
    }
}

TEST_F(ProjectViewTest, LoadProjectRecordGivesTheProgramsMessages) {
    ProjectRecord saved;
    saved.FrontImageFile = "/photos/front.jpg";
    saved.Turn = 300;
    const QByteArray good = EncodeProject(saved);
    QByteArray newer = good;
    newer[1] = 12;
    QByteArray wrongTag = good;
    wrongTag[0] = 0x06;

    const QString dir = temp.path();
    EXPECT_EQ(LoadProjectRecord(writeFile(dir + "/good.kbq", good)), saved);
    const struct {
        QString path;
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
            LoadProjectRecord(f.path);
            ADD_FAILURE() << "no error";
        } catch (const KubiqoError& error) {
            EXPECT_EQ(error.message(), f.message);
        }
    }
}
