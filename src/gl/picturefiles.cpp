#include "gl/picturefiles.h"

#include "common/kubiqoerror.h"
#include "gl/codecfiles.h"
#include "gl/glbmp.h"
#include "gl/jpegcodec.h"
#include "gl/resultfiles.h"

#include <QImage>
#include <QImageWriter>
#include <QSaveFile>
#include <cstring>

namespace {

// Qt's PNG writer keeps alpha exactly as given (straight) and writes an 8-bit RGB file for a
// picture without alpha. The file is flushed and checked before it replaces anything: a full
// disk must not leave an empty file behind a reported success.
void savePng(const QImage& picture, const QString& path) {
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) throw KubiqoError(CannotCreateFileText(path));
    QImageWriter writer(&file, "png");
    if (!writer.write(picture) || !file.flush() || file.error() != QFileDevice::NoError) {
        file.cancelWriting();
        throw KubiqoError(CannotCreateFileText(path));
    }
    if (!file.commit()) throw KubiqoError(CannotCreateFileText(path));
}

// The writers of the texture object take its own pixel layout: bottom row first.
void toTexturePixels(const QImage& rgba, TGLBMP& picture, bool keepAlpha) {
    picture.AllocatePixels(rgba.width(), rgba.height());
    const size_t row = size_t(rgba.width()) * 4;
    for (int y = 0; y < rgba.height(); ++y)
        std::memcpy(picture.Pixels.data() + size_t(rgba.height() - 1 - y) * row, rgba.constScanLine(y), row);
    if (!keepAlpha) picture.FillAlpha(255);
}

} // namespace

const std::array<PictureFormatInfo, 5>& PictureFormats() {
    static const std::array<PictureFormatInfo, 5> formats = {{
        {PictureFormat::Png, "png", "PNG", true},
        {PictureFormat::Jpeg, "jpg", "JPEG", false},
        {PictureFormat::Bmp, "bmp", "BMP", false},
        {PictureFormat::Tga, "tga", "TGA", true},
        {PictureFormat::Gif, "gif", "GIF", false},
    }};
    return formats;
}

const PictureFormatInfo& PictureFormatOf(PictureFormat format) {
    for (const PictureFormatInfo& info : PictureFormats())
        if (info.format == format) return info;
    return PictureFormats()[0];
}

std::optional<PictureFormat> PictureFormatFromExtension(const QString& extension) {
    for (const PictureFormatInfo& info : PictureFormats())
        if (extension.compare(QLatin1String(info.extension), Qt::CaseInsensitive) == 0) return info.format;
    return std::nullopt;
}

void SavePicture(const QImage& rgba, const QString& path, PictureFormat format, int quality,
                 bool transparent) {
    const QImage picture =
        rgba.format() == QImage::Format_RGBA8888 ? rgba : rgba.convertToFormat(QImage::Format_RGBA8888);
    if (picture.isNull()) throw KubiqoError(QStringLiteral("Out of memory"));
    const bool keepAlpha = transparent && PictureFormatOf(format).keepsAlpha;
    switch (format) {
    case PictureFormat::Png:
        // The same pixels seen without alpha: no copy of a large picture.
        savePng(keepAlpha ? picture
                          : QImage(picture.constBits(), picture.width(), picture.height(),
                                   picture.bytesPerLine(), QImage::Format_RGBX8888),
                path);
        break;
    case PictureFormat::Jpeg:
        EncodeJpeg(path,
                   JpegSource{picture.constBits(), picture.width(), picture.height(), picture.bytesPerLine(),
                              4, false},
                   quality);
        break;
    case PictureFormat::Bmp:
        SaveResultBmp24(picture.convertToFormat(QImage::Format_RGB888), path);
        break;
    case PictureFormat::Tga:
    case PictureFormat::Gif: {
        TGLBMP texture;
        toTexturePixels(picture, texture, keepAlpha);
        const bool saved = format == PictureFormat::Tga ? texture.SaveTGA(path) : texture.SaveGIF(path);
        if (!saved) throw KubiqoError(CannotCreateFileText(path));
        break;
    }
    }
}
