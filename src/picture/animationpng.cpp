/*
 * Writes each frame to its own hidden PNG and lets finish() rename them all. The list of hidden
 * names ties the steps together: its length numbers the next frame, its order gives finish() the
 * final names, and abort() deletes what it still lists.
 */
#include "picture/animationpng.h"

#include "picture/codecfiles.h"
#include "picture/kubiqoerror.h"
#include "picture/pngstream.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cstdio>

namespace {
// Where a frame is written until all are: a hidden name in its folder.
QString hiddenNameOf(const QString& name) {
    const QFileInfo info(name);
    return info.dir().filePath(QStringLiteral(".") + info.fileName() + QStringLiteral(".part"));
}
} // namespace

PngFramesWriter::~PngFramesWriter() {
    abort();
}

void PngFramesWriter::open(const QString& name, const AnimationSettings& wanted) {
    // Without the placeholder the frames' names would have no place for a number to tell them
    // apart.
    if (!name.contains(QLatin1String(AnimationFrameNumber())))
        throw KubiqoError(QStringLiteral("PNG frames need %1 in the output name, where the frame's number goes: %2")
                              .arg(QLatin1String(AnimationFrameNumber()), name));
    pattern = name;
    settings = wanted;
}

void PngFramesWriter::addFrame(const uint8_t* rgba, std::ptrdiff_t stride) {
    const QString hidden = hiddenNameOf(AnimationFrameName(pattern, int(written.size())));
    // Known before the first byte, so that a failure removes it.
    written << hidden;
    OutputFile file(hidden);
    PngRowWriter png(file, settings.width, settings.height, true);
    png.putRows(rgba, stride, settings.height);
    png.finish();
}

void PngFramesWriter::finish() {
    for (int frame = 0; frame < written.size(); ++frame) {
        const QString name = AnimationFrameName(pattern, frame);
        if (std::rename(QFile::encodeName(written[frame]).constData(), QFile::encodeName(name).constData()) != 0) {
            abort();
            throw KubiqoError(CannotCreateFileText(name));
        }
        // Emptied rather than removed, so positions still match frame numbers and a later abort()
        // skips frames already in place.
        written[frame].clear();
    }
    written.clear();
}

void PngFramesWriter::abort() noexcept {
    // Also runs from the destructor, where a finished animation has left the list empty.
    for (const QString& hidden : written)
        if (!hidden.isEmpty()) QFile::remove(hidden);
    written.clear();
}
