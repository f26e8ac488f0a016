/*
 * Moves QImage pictures to and from routines that work on plain rows. Outgoing images are first
 * brought to a fixed byte layout, RGBA for exports and RGB for results and textures, then handed
 * over as a row pointer with a stride, because QImage pads its rows. The overloads that take a
 * path open an OutputFile and pass it to the overload that does the work. Row writers and encoders
 * get finish after their last row.
 */
#include "gl/qimagepictures.h"

#include "picture/codecfiles.h"
#include "picture/jpegcodec.h"
#include "picture/kubiqoerror.h"
#include "picture/picturefiles.h"
#include "picture/pngstream.h"
#include "picture/resultfiles.h"
#include "scene/glbmp.h"

#include <QByteArray>
#include <QImage>

namespace {

// A matching image is returned as a shared QImage, so its pixels are not copied.
QImage inFormat(const QImage& image, QImage::Format format) {
    return image.format() == format ? image : image.convertToFormat(format);
}

// The picture as RGBA rows for the encoders; an empty one means the conversion found no memory.
QImage rgbaOf(const QImage& image) {
    QImage rgba = inFormat(image, QImage::Format_RGBA8888);
    // A null input stays null through the conversion and ends here too, so callers can count on at
    // least one row.
    if (rgba.isNull()) throw KubiqoError(QStringLiteral("Out of memory"));
    return rgba;
}

} // namespace

bool LoadFromBitmap(PixelPicture& picture, const QImage& Bitmap) {
    const QImage rgb = inFormat(Bitmap, QImage::Format_RGB888);
    return picture.LoadFromRGB(rgb.constBits(), rgb.bytesPerLine(), rgb.width(), rgb.height());
}

bool GrabScreenToBitmap(TGLBMP& grabber, QImage& Bitmap) {
    if (!grabber.ReadViewport()) return false;
    const int Width = grabber.Width, Height = grabber.Height;
    QImage picture(Width, Height, QImage::Format_RGB888);
    // Bitmap is assigned only after the copy, so a failure leaves the caller's picture as it was.
    if (picture.isNull()) return false;
    const uint8_t* in = grabber.Pixels.data();
    for (int y = 0; y < Height; ++y) {
        uchar* out = picture.scanLine(Height - 1 - y);
        for (int x = 0; x < Width; ++x, in += 4, out += 3) {
            out[0] = in[0];
            out[1] = in[1];
            out[2] = in[2];
        }
    }
    Bitmap = std::move(picture);
    return true;
}

bool GrabViewToBitmap(QImage& Bitmap) {
    TGLBMP grabber;
    return GrabScreenToBitmap(grabber, Bitmap);
}

QImage DecodeJpegToImage(const QString& path) {
    QImage image;
    // The image can be allocated only when the decoder reports the size, so the callback creates
    // it and returns where the rows go. It captures the outer image by reference, which keeps the
    // buffer alive after the callback returns.
    DecodeJpegFile(path, JpegLayout::RGB, [&image](const JpegInfo& info) {
        image = QImage(info.width, info.height, QImage::Format_RGB888);
        if (image.isNull()) throw KubiqoError(QStringLiteral("Out of memory"));
        PreferHugePages(image.bits(), size_t(image.sizeInBytes()));
        return JpegTarget{image.bits(), std::ptrdiff_t(image.bytesPerLine())};
    });
    return image;
}

void SavePicture(const QImage& rgba, OutputFile& file, PictureFormat format, int quality, bool transparent) {
    const QImage picture = rgbaOf(rgba);
    const std::unique_ptr<PictureEncoder> encoder =
        MakePictureEncoder(file, format, picture.width(), picture.height(), quality, transparent);
    const std::ptrdiff_t stride = picture.bytesPerLine();
    // An encoder that wants the bottom row first gets the last scan line and a negative stride,
    // which walks upwards through the same memory without a flipped copy.
    if (encoder->bottomUp())
        encoder->putRows(picture.constScanLine(picture.height() - 1), -stride, picture.height());
    else
        encoder->putRows(picture.constBits(), stride, picture.height());
    encoder->finish();
}

void SavePicture(const QImage& rgba, const QString& path, PictureFormat format, int quality,
                 bool transparent) {
    OutputFile file(path);
    SavePicture(rgba, file, format, quality, transparent);
}

QByteArray EncodePngPicture(const QImage& rgba, bool transparent) {
    const QImage picture = rgbaOf(rgba);
    QByteArray bytes;
    PngRowWriter writer(bytes, picture.width(), picture.height(), transparent);
    writer.putRows(picture.constBits(), picture.bytesPerLine(), picture.height());
    writer.finish();
    return bytes;
}

void SaveResultJpeg(const QImage& rgb888, OutputFile& file, int quality) {
    const QImage image = inFormat(rgb888, QImage::Format_RGB888);
    SaveResultJpeg(
        JpegSource{image.constBits(), image.width(), image.height(), image.bytesPerLine(), 3, false}, file,
        quality);
}

void SaveResultJpeg(const QImage& rgb888, const QString& path, int quality) {
    OutputFile file(path);
    SaveResultJpeg(rgb888, file, quality);
}

void SaveResultBmp24(const QImage& rgb888, const QString& path) {
    OutputFile file(path);
    SaveResultBmp24(rgb888, file);
}

void SaveResultBmp24(const QImage& rgb888, OutputFile& file) {
    const QImage image = inFormat(rgb888, QImage::Format_RGB888);
    Bmp24RowWriter writer(file, image.width(), image.height());
    // The lowest row first: from the last scan line upwards.
    writer.putRows(image.constScanLine(image.height() - 1), -std::ptrdiff_t(image.bytesPerLine()),
                   image.height(), 3);
    writer.finish();
}
