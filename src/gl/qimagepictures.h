#pragma once
// The picture routines for QImage, the window's picture type: each converts and hands the rows to
// the routine that works on plain rows, which kubiqo-render uses without Qt's GUI library.
#include "picture/picturefiles.h"

#include <QByteArray>
#include <QString>

class OutputFile;
class PixelPicture;
class QImage;
class TGLBMP;

// Takes a 24-bit picture (any other format is converted first); alpha becomes 255.
bool LoadFromBitmap(PixelPicture& picture, const QImage& Bitmap);
// The current viewport into Bitmap as a 24-bit picture, top row first as on screen, read through
// the picture's pixels; false when the viewport has none.
bool GrabScreenToBitmap(TGLBMP& picture, QImage& Bitmap);

// Writes an RGBA picture (QImage::Format_RGBA8888, straight colour, top row first) as
// MakePictureEncoder does. The file appears under its name only when complete. Throws
// KubiqoError ("Cannot create file <path>" or the encoder's text) when it cannot be written.
void SavePicture(const QImage& rgba, const QString& path, PictureFormat format, int quality,
                 bool transparent);
void SavePicture(const QImage& rgba, OutputFile& file, PictureFormat format, int quality, bool transparent);

// The bytes of the PNG file SavePicture writes for the picture, in memory (for the clipboard).
QByteArray EncodePngPicture(const QImage& rgba, bool transparent);

// A baseline JPEG file; the encoder gets the low 8 bits of quality (300 gives 44).
void SaveResultJpeg(const QImage& rgb888, const QString& path, int quality);
void SaveResultJpeg(const QImage& rgb888, OutputFile& file, int quality);

// A standard uncompressed 24-bit BMP file: rows bottom-up, blue-green-red, each row padded
// to a multiple of 4 bytes.
void SaveResultBmp24(const QImage& rgb888, const QString& path);
void SaveResultBmp24(const QImage& rgb888, OutputFile& file);

// A JPEG file as a 24-bit picture (QImage::Format_RGB888, top row first).
QImage DecodeJpegToImage(const QString& path);

// Copies the current GL viewport into Bitmap (24-bit, top row first); false when it has no pixels.
bool GrabViewToBitmap(QImage& Bitmap);
