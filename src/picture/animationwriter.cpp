/*
 * Maps an output name to an animation format, answers what that format can hold, and creates the
 * writer for it. The name alone decides; no file is opened for it.
 */
#include "picture/animationwriter.h"

#include "picture/animationgif.h"
#include "picture/animationpng.h"
#include "picture/animationwebp.h"
#include "picture/kubiqoerror.h"

#include <QFileInfo>

std::optional<AnimationFormat> AnimationFormatOfName(const QString& name) {
    // Tested before the extension, so "shot%04d.gif" means PNG frames, not a GIF.
    if (name.contains(QLatin1String(AnimationFrameNumber()))) return AnimationFormat::PngFrames;
    const QString extension = QFileInfo(name).suffix().toLower();
    if (extension == QLatin1String("mp4")) return AnimationFormat::Mp4;
    if (extension == QLatin1String("webm")) return AnimationFormat::Webm;
    if (extension == QLatin1String("webp")) return AnimationFormat::Webp;
    if (extension == QLatin1String("gif")) return AnimationFormat::Gif;
    return std::nullopt;
}

QString AnimationFrameName(const QString& pattern, int frame) {
    QString name = pattern;
    // Works on a copy, as replace() edits in place, and fills in each placeholder: frame 7 gives
    // 0007, frame 12345 keeps all five digits.
    return name.replace(QLatin1String(AnimationFrameNumber()), QStringLiteral("%1").arg(frame, 4, 10, QChar('0')));
}

bool AnimationNeedsEvenSize(AnimationFormat format) {
    return format == AnimationFormat::Mp4 || format == AnimationFormat::Webm;
}

bool AnimationKeepsAlpha(AnimationFormat format) {
    return format != AnimationFormat::Mp4;
}

std::unique_ptr<AnimationWriter> MakeAnimationWriter(AnimationFormat format) {
    switch (format) {
    case AnimationFormat::PngFrames:
        return std::make_unique<PngFramesWriter>();
    case AnimationFormat::Gif:
        return std::make_unique<GifAnimationWriter>();
    case AnimationFormat::Webp:
        return std::make_unique<WebpAnimationWriter>();
    case AnimationFormat::Mp4:
    case AnimationFormat::Webm:
        break;
    }
    // Reached by the video formats, which leave the switch without a writer.
    throw KubiqoError(QStringLiteral("MP4 and WebM are written by kubiqo-video"));
}
