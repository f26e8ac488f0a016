/*
 * Reads a project file into a record, hands such a record to the view model, and makes the plain
 * pictures that stand in for missing photos. Loading by path opens the file and passes it to the
 * overload for an open file, which decodes the bytes and refuses a newer version. Loading never
 * touches the view model, so a file that fails leaves the view as it was.
 */
#include "app/projectview.h"

#include "app/photokinds.h"
#include "app/projectfile.h"
#include "common/kubiqoerror.h"
#include "gl/glbmp.h"
#include "model/viewmodel.h"

#include <QColor>
#include <QFile>
#include <QFileInfo>
#include <algorithm>

void ApplyProjectToView(const ProjectRecord& r, ViewModel& view) {
    view.setSizeClass(r.SizeClass);
    view.setFogPreset(ViewModel::fogPresetOf(r.FogPreset));
    view.selectForm(r.ShapeForm);
    view.setBackgroundColor(uint32_t(r.BackgroundColor));
    view.setResultSize(r.ResultWidth, r.ResultHeight);
    view.setFieldWidth(r.FieldWidth);
    view.setFieldHeight(r.FieldHeight);
    view.setThickness(r.Thickness);
    view.setDepth(r.Depth);
    view.setVerticalShift(r.VerticalShift);
    view.setHorizontalShift(r.HorizontalShift);
    view.setTurn(r.Turn);
    view.setEyeAngle(r.EyeAngle);
    view.setAngles(r.SideAngle, r.TiltAngle);
}

QImage SlotPlaceholder(int slot) {
    struct Placeholder {
        int width, height;
        QColor color;
    };
    static const Placeholder placeholders[4] = {{140, 100, QColor(255, 185, 151)},
                                                {20, 100, QColor(150, 203, 203)},
                                                {100, 20, QColor(168, 255, 168)},
                                                {140, 100, QColor(214, 200, 236)}};
    // Out-of-range slots are pulled to the nearest entry: -1 gives the 140x100 picture of slot 0,
    // 7 that of slot 3.
    const Placeholder& p = placeholders[std::clamp(slot, 0, 3)];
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
    // readAll has no failure result of its own, so the error state is checked before the bytes are
    // decoded.
    if (file.error() != QFileDevice::NoError) throw KubiqoError("Cannot open file " + path);
    const ProjectRecord record = DecodeProject(bytes);
    // For a newer version the decoder stops after value 1, so the record holds mostly defaults and
    // must not reach the caller.
    if (record.Version > ProjectFileVersion)
        throw KubiqoError(QStringLiteral("File version is higher than than the program's. Get an update."));
    return record;
}

bool IsSourcePhotoName(const QString& fileName) {
    return IsPhotoName(fileName);
}
