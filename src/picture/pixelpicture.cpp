#include "picture/pixelpicture.h"

#include "picture/kubiqoerror.h"
#include "picture/scaledown.h"

#include <QFileInfo>
#include <algorithm>
#include <cstring>

QString FileExtension(const QString& FileName) {
    const QString name = QFileInfo(FileName).fileName();
    const int dot = name.lastIndexOf('.');
    return dot < 0 ? QString() : name.mid(dot);
}

PixelPicture::PixelPicture(const QString& FileName) {
    if (!FileName.isEmpty()) LoadFromFile(FileName);
}

void PixelPicture::FreeData() {
    Pixels.clear();
}

void PixelPicture::AllocatePixels(int width, int height) {
    // The block given back here is the one taken again below when the size stays (PixelBlock
    // keeps it), so a picture of the same size costs no fresh pages.
    FreeData();
    Width = width;
    Height = height;
    if (width <= 0 || height <= 0) return;
    const uint64_t bytes = uint64_t(width) * uint64_t(height) * 4u;
    // Far beyond any picture a texture can hold; refuse before asking the allocator.
    if (bytes > (uint64_t(1) << 34)) throw KubiqoError(QStringLiteral("Out of memory"));
    try {
        // Not zero-filled: every caller overwrites the whole block.
        Pixels.resize(size_t(bytes));
    } catch (const std::bad_alloc&) {
        throw KubiqoError(QStringLiteral("Out of memory"));
    }
}

void PixelPicture::SwapRedBlue() {
    uint8_t* p = Pixels.data();
    const size_t count = Pixels.size() / 4;
    for (size_t i = 0; i < count; ++i, p += 4)
        std::swap(p[0], p[2]);
}

void PixelPicture::FillAlpha(uint8_t Value) {
    uint8_t* p = Pixels.data();
    const size_t count = Pixels.size() / 4;
    for (size_t i = 0; i < count; ++i, p += 4)
        p[3] = Value;
}

void PixelPicture::ExpandRGB(const uint8_t* Source, int SourceStride, bool Swap) {
    uint8_t* out = Pixels.data();
    for (int y = 0; y < Height; ++y) {
        const uint8_t* in = Source + std::ptrdiff_t(y) * SourceStride;
        for (int x = 0; x < Width; ++x, in += 3, out += 4) {
            if (Swap) {
                out[0] = in[2];
                out[1] = in[1];
                out[2] = in[0];
            } else {
                out[0] = in[0];
                out[1] = in[1];
                out[2] = in[2];
            }
        }
    }
}

void PixelPicture::SetQuality(int Value) {
    if (Value > 100) Value = 100;
    if (Value < 1) Value = 1;
    Quality = Value;
}

bool PixelPicture::LoadFromFile(const QString& FileName) {
    if (!QFileInfo(FileName).isFile()) return false;
    FreeData();
    const QString ext = FileExtension(FileName).toLower();
    if (ext == ".bmp") return LoadBMP(FileName);
    if (ext == ".jpg") return LoadJPG(FileName);
    if (ext == ".png") return LoadPNG(FileName);
    if (ext == ".tga") return LoadTGA(FileName);
    if (ext == ".gif") return LoadGIF(FileName);
    return false;
}

bool PixelPicture::SaveToFile(const QString& FileName) {
    const QString ext = FileExtension(FileName).toLower();
    if (ext == ".bmp") return SaveBMP(FileName);
    if (ext == ".jpg") return SaveJPG(FileName);
    if (ext == ".png") return SavePNG(FileName);
    if (ext == ".gif") return SaveGIF(FileName);
    if (ext == ".tga") return SaveTGA(FileName);
    return false;
}

bool PixelPicture::LoadFromRGB(const uint8_t* TopRow, std::ptrdiff_t Stride, int NewWidth, int NewHeight) {
    AllocatePixels(NewWidth, NewHeight);
    if (!hasPixels()) return true;
    // The rows come top-down; ours run bottom-up. Walk the source from its last row with a
    // negative stride so ExpandRGB sees bottom-up rows.
    ExpandRGB(TopRow + (NewHeight - 1) * Stride, -int(Stride), false);
    FillAlpha(255);
    return true;
}
