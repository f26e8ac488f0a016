#pragma once
// The files of the "Write" command: the view as a JPEG or a 24-bit BMP file. Both appear
// under their name only once complete; both throw KubiqoError("Cannot create file <path>")
// when the file cannot be created and KubiqoError("Stream write error") when it cannot be
// written, and then keep the file that was there.
#include <QString>

class OutputFile;
class QImage;
struct JpegSource;

// A baseline JPEG file; the encoder gets the low 8 bits of quality (300 gives 44).
void SaveResultJpeg(const QImage& rgb888, const QString& path, int quality);
void SaveResultJpeg(const QImage& rgb888, OutputFile& file, int quality);
// The same from rows the caller lays out (a framebuffer's RGBX rows, bottom-up, need no copy).
void SaveResultJpeg(const JpegSource& pixels, OutputFile& file, int quality);

// A standard uncompressed 24-bit BMP file: rows bottom-up, blue-green-red, each row padded
// to a multiple of 4 bytes.
void SaveResultBmp24(const QImage& rgb888, const QString& path);
void SaveResultBmp24(const QImage& rgb888, OutputFile& file);
