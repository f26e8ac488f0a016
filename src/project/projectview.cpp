/*
 * Turns a project file's bytes into a checked record, and supplies the one-colour picture a slot
 * shows without a photo. The path overload opens the file and hands it to the overload for an open
 * file, which reads, decodes and refuses newer versions.
 */
#include "project/projectview.h"

#include "model/viewmodel.h"
#include "picture/kubiqoerror.h"
#include "project/projectfile.h"
#include "scene/glbmp.h"
#include "scene/photokinds.h"

#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <iterator>

SlotPlaceholderPicture SlotPlaceholderOf(int slot) {
    // Front, side, top, back, then right and bottom as the side and the top.
    static const SlotPlaceholderPicture placeholders[6] = {
        {140, 100, {255, 185, 151}}, {20, 100, {150, 203, 203}}, {100, 20, {168, 255, 168}},
        {140, 100, {214, 200, 236}}, {20, 100, {150, 203, 203}}, {100, 20, {168, 255, 168}}};
    // Out-of-range slots take the nearest end: -1 gives slot 0's picture, 9 gives slot 5's.
    return placeholders[std::clamp(slot, 0, 5)];
}

std::vector<uint8_t> SlotPlaceholderPicture::rgbRows() const {
    std::vector<uint8_t> rows(size_t(width) * size_t(height) * 3);
    for (size_t i = 0; i < rows.size(); i += 3)
        std::copy(std::begin(rgb), std::end(rgb), rows.begin() + std::ptrdiff_t(i));
    return rows;
}

void LoadSlotPlaceholder(TGLBMP& texture, int slot) {
    const SlotPlaceholderPicture placeholder = SlotPlaceholderOf(slot);
    // The stride is width * 3 because rgbRows leaves no padding between rows.
    const std::vector<uint8_t> rows = placeholder.rgbRows();
    texture.LoadFromRGB(rows.data(), placeholder.width * 3, placeholder.width, placeholder.height);
}

Shot LoadProjectShot(const QString& path) {
    QFile file(path);
    if (!QFileInfo(path).isFile() || !file.open(QIODevice::ReadOnly))
        throw KubiqoError("Cannot open file " + path);
    return LoadProjectShot(file, path);
}

Shot LoadProjectShot(QFile& file, const QString& path) {
    const QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError) throw KubiqoError("Cannot open file " + path);
    // Without an additionsProblem argument, a damaged additions block is dropped silently and the
    // 21 values still load.
    const Shot record = DecodeProject(bytes);
    // For a newer version DecodeProject stops after value 1, so the record holds only defaults and
    // must not be returned.
    if (record.Version > ProjectFileVersion)
        throw KubiqoError(QStringLiteral("File version is higher than than the program's. Get an update."));
    return record;
}

bool IsSourcePhotoName(const QString& fileName) {
    return IsPhotoName(fileName);
}
