#include "app/projectview.h"

#include "app/projectfile.h"
#include "common/kubiqoerror.h"
#include "gl/glbmp.h"

#include <QColor>
#include <QFile>
#include <QFileInfo>
#include <algorithm>

namespace {
// The ranges of the controls that hold the view values; a project value outside is clamped.
constexpr int ExtentMin = 1, ExtentMax = 100;
constexpr int DepthMin = 2, DepthMax = 80;
constexpr int ShiftMin = -300, ShiftMax = 300;
constexpr int TurnMin = -1800, TurnMax = 1800;
constexpr int EyeMin = 0, EyeMax = 60;
constexpr int FogPresetCount = 4;
// The fog list left without a selection hands this preset on: fog stays on in the last mode.
constexpr uint8_t NoFogSelection = 255;

// position / maximum x (2 x scale) / 100 + 0.001, in extended precision, stored as single.
float halfExtent(int position, int scale) {
    const int clamped = std::clamp(position, ExtentMin, ExtentMax);
    const long double value =
        (long double)clamped / (long double)ExtentMax * (2.0L * scale) / 100.0L + 0.001L;
    return float(value);
}

int resultMaximum(int sizeClass) {
    switch (sizeClass) {
    case 0:
        return 300;
    case 1:
        return 500;
    case 2:
        return 800;
    default:
        return 100;
    }
}
} // namespace

const std::array<TModeData, 10>& ShapeForms() {
    static const std::array<TModeData, 10> forms = {{
        {QStringLiteral("Top view vertical box"), 70, 100, 30, 25, 0, 0, 36, 0, 0, 40},
        {QStringLiteral("Side view vertical box"), 70, 100, 30, 31, -2, 0, 28, -2, 0, 28},
        {QStringLiteral("Front view vertical box"), 70, 100, 30, 31, 0, 0, 28, 0, 0, 0},
        {QStringLiteral("vertical rotated image"), 100, 100, 0, 30, 2, 0, 30, -30, 0, 3},
        {QStringLiteral("horizontal rotated image"), 100, 70, 0, 27, 0, 9, 30, -30, 0, 3},
        {QStringLiteral("CD jewel box"), 80, 4, 80, 28, -1, -6, 31, 16, 0, 12},
        {QStringLiteral("Pizza box"), 80, 11, 80, 27, 0, -7, 30, 14, 0, 20},
        {QStringLiteral("Shoes box"), 40, 26, 80, 21, 4, -16, 34, 6, 0, 20},
        {QStringLiteral("Hard cover book"), 78, 107, 18, 32, 0, 0, 24, -25, 0, 8},
        {QStringLiteral("Soft cover book"), 78, 107, 10, 34, 0, 0, 33, -25, 0, 0},
    }};
    return forms;
}

SceneView SceneViewFromProject(const ProjectRecord& r, const std::array<TModeData, 10>& modes) {
    // A form outside the list is ignored by the window, which keeps the form it had: the start-up one.
    const bool validForm = r.ShapeForm >= 0 && r.ShapeForm < int(modes.size());
    const TModeData& mode = modes[size_t(validForm ? r.ShapeForm : StartupShapeForm)];

    SceneView view;
    view.Depth = float(std::clamp(r.Depth, DepthMin, DepthMax));
    view.VerticalShift = float(std::clamp(r.VerticalShift, ShiftMin, ShiftMax));
    view.Turn = float(std::clamp(r.Turn, TurnMin, TurnMax));
    view.HorizontalShift = float(std::clamp(r.HorizontalShift, ShiftMin, ShiftMax));
    view.HalfHeight = halfExtent(r.FieldHeight, mode.HeightScale);
    view.HalfThick = halfExtent(r.Thickness, mode.ThickScale);
    view.HalfWidth = halfExtent(r.FieldWidth, mode.WidthScale);
    view.EyeAngle = std::clamp(r.EyeAngle, EyeMin, EyeMax);
    view.SideAngle = r.SideAngle;
    view.TiltAngle = r.TiltAngle;
    view.FogPreset = r.FogPreset >= 0 && r.FogPreset < FogPresetCount ? uint8_t(r.FogPreset) : NoFogSelection;
    const uint32_t rgb = uint32_t(r.BackgroundColor);
    view.BackRed = float(rgb & 0xFF) / 255.0f;
    view.BackGreen = float((rgb >> 8) & 0xFF) / 255.0f;
    view.BackBlue = float((rgb >> 16) & 0xFF) / 255.0f;
    return view;
}

QSize ResultSizeFromProject(const ProjectRecord& r) {
    const int maximum = resultMaximum(r.SizeClass);
    return {std::clamp(r.ResultWidth, 1, maximum), std::clamp(r.ResultHeight, 1, maximum)};
}

QImage SlotPlaceholder(int slot) {
    struct Placeholder {
        int width, height;
        QColor color;
    };
    static const Placeholder placeholders[3] = {{140, 100, QColor(255, 185, 151)},
                                                {20, 100, QColor(150, 203, 203)},
                                                {100, 20, QColor(168, 255, 168)}};
    const Placeholder& p = placeholders[std::clamp(slot, 0, 2)];
    QImage picture(p.width, p.height, QImage::Format_RGB888);
    picture.fill(p.color);
    return picture;
}

ProjectRecord LoadProjectRecord(const QString& path) {
    QFile file(path);
    if (!QFileInfo(path).isFile() || !file.open(QIODevice::ReadOnly))
        throw KubiqoError("Cannot open file " + path);
    return LoadProjectRecord(file, path);
}

ProjectRecord LoadProjectRecord(QFile& file, const QString& path) {
    const QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError) throw KubiqoError("Cannot open file " + path);
    const ProjectRecord record = DecodeProject(bytes);
    if (record.Version > ProjectFileVersion)
        throw KubiqoError(QStringLiteral("File version is higher than than the program's. Get an update."));
    return record;
}

bool IsSourcePhotoName(const QString& fileName) {
    const QString ext = FileExtension(fileName).toLower();
    return ext == ".jpg" || ext == ".bmp";
}
