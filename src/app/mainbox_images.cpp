// The source photos: choosing them, their thumbnails and their face textures.
#include "app/formwidgets.h"
#include "app/mainbox.h"
#include "app/photoloading.h"
#include "common/rounding.h"
#include "gl/glpanel.h"
#include "gl/qimagepictures.h"
#include "picture/jpegcodec.h"
#include "picture/kubiqoerror.h"
#include "platform/prompts.h"
#include "platform/services.h"
#include "project/projectview.h"
#include "scene/glbmp.h"
#include "scene/photokinds.h"

#include <QAction>
#include <QDir>
#include <QFileInfo>
#include <QScopeGuard>

namespace {
int roundedQuotient(int64_t numerator, int64_t denominator) {
    return roundHalfEvenInt(double(numerator) / double(denominator));
}
} // namespace

QSize ThumbnailSize(int controlWidth, int controlHeight, int pictureWidth, int pictureHeight) {
    const double rx = double(pictureWidth) / controlWidth;
    const double ry = double(pictureHeight) / controlHeight;
    if (ry >= rx)
        return {roundedQuotient(int64_t(pictureWidth) * controlHeight, pictureHeight), controlHeight};
    return {controlWidth, roundedQuotient(int64_t(pictureHeight) * controlWidth, pictureWidth)};
}

QImage ThumbnailOf(const TGLBMP& picture, int width, int height) {
    // Each thumbnail pixel averages a grid of up to 8 x 8 samples spread over its area of the
    // photo: close to a full box filter, without reading all of a large photo.
    QImage thumb(width, height, QImage::Format_RGB888);
    const int sourceWidth = picture.Width, sourceHeight = picture.Height;
    const uint8_t* pixels = picture.Pixels.data();
    for (int ty = 0; ty < height; ++ty) {
        const int y0 = int(int64_t(ty) * sourceHeight / height);
        const int y1 = std::max(y0 + 1, int(int64_t(ty + 1) * sourceHeight / height));
        const int yStep = std::max(1, (y1 - y0) / 8);
        uchar* out = thumb.scanLine(ty);
        for (int tx = 0; tx < width; ++tx, out += 3) {
            const int x0 = int(int64_t(tx) * sourceWidth / width);
            const int x1 = std::max(x0 + 1, int(int64_t(tx + 1) * sourceWidth / width));
            const int xStep = std::max(1, (x1 - x0) / 8);
            uint32_t sum[3] = {0, 0, 0}, count = 0;
            for (int y = y0 + yStep / 2; y < y1; y += yStep) {
                // Our rows run bottom-up; the thumbnail's top-down.
                const uint8_t* row = pixels + size_t(sourceHeight - 1 - y) * size_t(sourceWidth) * 4;
                for (int x = x0 + xStep / 2; x < x1; x += xStep, ++count)
                    for (int c = 0; c < 3; ++c)
                        sum[c] += row[size_t(x) * 4 + size_t(c)];
            }
            for (int c = 0; c < 3; ++c)
                out[c] = uchar((sum[c] + count / 2) / std::max(count, 1u));
        }
    }
    return thumb;
}

QImage TForm1::placeholderFor(int Slot) {
    return SlotPlaceholder(Slot);
}

bool TForm1::makeViewCurrent() {
    if (!GLPanel1->isInitialised() || !GLPanel1->context()) return false;
    GLPanel1->makeCurrent();
    return true;
}

QString& TForm1::slotPath(int slot) {
    QString* paths[] = {&Edited.FrontImageFile,
                        &Edited.SideImageFile,
                        &Edited.TopImageFile,
                        &Edited.Additions.BackImageFile,
                        &Edited.Additions.RightImageFile,
                        &Edited.Additions.BottomImageFile};
    return *paths[std::clamp(slot, 0, SlotCount - 1)];
}

TGLBMP* TForm1::slotTexture(int slot) const {
    TGLBMP* textures[] = {FrontTexture.get(), SideTexture.get(),  TopTexture.get(),
                          BackTexture.get(),  RightTexture.get(), BottomTexture.get()};
    return textures[std::clamp(slot, 0, SlotCount - 1)];
}

QImage& TForm1::slotThumb(int slot) {
    QImage* thumbs[] = {&FrontThumb, &SideThumb, &TopThumb, &BackThumb, &RightThumb, &BottomThumb};
    return *thumbs[std::clamp(slot, 0, SlotCount - 1)];
}

ImageView* TForm1::slotView(int slot) const {
    ImageView* views[] = {imFront, imSide, imTop, imBack, imRight, imBottom};
    return views[std::clamp(slot, 0, SlotCount - 1)];
}

void TForm1::setThumb(int Slot, const QImage& picture) {
    slotThumb(Slot) = picture;
    slotView(Slot)->setPicture(picture);
    // A bound book's pages show the top photo, but never its placeholder.
    if (Slot == TopSlot) view.setPagesPhoto(picture != placeholderFor(TopSlot));
}

void TForm1::resetSlotToPlaceholder(int Slot) {
    setThumb(Slot, placeholderFor(Slot));
    TGLBMP* texture = slotTexture(Slot);
    LoadFromBitmap(*texture, slotThumb(Slot));
    if (makeViewCurrent()) texture->BuildTexture();
}

void TForm1::ImageSelectClick(QObject* Sender) {
    int slot = -1;
    if (Sender == imFront || Sender == Selectfrontimage1)
        slot = 0;
    else if (Sender == imSide || Sender == Selectsideimage1)
        slot = 1;
    else if (Sender == imTop || Sender == Selecttopimage1)
        slot = 2;
    else if (Sender == imBack || Sender == Selectbackimage1)
        slot = BackSlot;
    else if (Sender == imRight || Sender == Selectrightimage1)
        slot = RightSlot;
    else if (Sender == imBottom || Sender == Selectbottomimage1)
        slot = BottomSlot;
    if (slot >= 0) LoadSourceImage(slot, false);
}

bool TForm1::LoadImageToBitmap(const QString& FileName, QImage& Bitmap) {
    if (!QFileInfo(FileName).isFile()) return false;
    const QString ext = FileExtension(FileName).toLower();
    if (ext == ".jpg") {
        Bitmap = DecodeJpegToImage(FileName);
        return true;
    }
    if (ext == ".bmp") {
        // The texture object's reader, with its checks against damaged and hostile files.
        TGLBMP decoded;
        if (!decoded.LoadBMP(FileName) || !decoded.hasPixels()) return false;
        const QImage bottomUp(decoded.Pixels.data(), decoded.Width, decoded.Height, decoded.Width * 4,
                              QImage::Format_RGBA8888);
        Bitmap = bottomUp.mirrored(false, true).convertToFormat(QImage::Format_RGB888);
        return true;
    }
    return false;
}

bool TForm1::LoadSourceImage(int Slot, bool Silent) {
    if (Slot < 0 || Slot >= SlotCount) return false;
    QString path = slotPath(Slot);
    if (!Silent) {
        FileDialogRequest request;
        request.title = QStringLiteral("Select image");
        request.filter = PhotoDialogFilter();
        request.fileName = path;
        if (request.fileName.isEmpty()) request.initialFolder = DataFolder;
        const QString chosen = prompts().openFile(this, request);
        if (chosen.isEmpty()) return false;
        path = chosen;
        DataFolder = QDir::toNativeSeparators(QFileInfo(path).absolutePath());
        if (!DataFolder.endsWith(QDir::separator())) DataFolder += QDir::separator();
        // The chosen file loads as any other; a refusal is named and explained.
        return loadPhotoReporting(Slot, path);
    }
    return loadPhotoFrom(Slot, path);
}

bool TForm1::loadPhotoFrom(int Slot, const QString& path) {
    if (Slot < 0 || Slot >= SlotCount) return false;
    // The photo is decoded once, into a picture object of its own, off the GUI thread; the slot
    // changes only when everything has worked, so a damaged file leaves thumbnail, texture and
    // path as they were.
    if (!IsSourcePhotoName(path) || !QFileInfo(path).isFile()) return false;
    DecodedPhoto photo;
    photo.path = path;
    photo.control = slotView(Slot)->size();
    DecodePhotosWhilePainting({&photo}, GLPanel1, textureReservations({{Slot, &photo}}), photoLoadFrameMs);
    return installPhoto(Slot, photo);
}

std::function<bool()> TForm1::textureReservations(std::vector<std::pair<int, DecodedPhoto*>> photos) {
    return [this, photos = std::move(photos), next = size_t(0)]() mutable {
        if (next >= photos.size()) return false;
        const auto [slot, photo] = photos[next++];
        if (makeViewCurrent()) ReserveTextureFor(*photo, *slotTexture(slot));
        return next < photos.size();
    };
}

bool TForm1::installPhoto(int Slot, DecodedPhoto& photo) {
    // The texture made while the photo decoded goes in every case, in the view's context (after a
    // success it holds the slot's old texture).
    const auto dropTexture = qScopeGuard([&] {
        if (!photo.texture) return;
        if (!makeViewCurrent()) photo.texture->ForgetTexture();
        photo.texture.reset();
    });
    if (photo.error) std::rethrow_exception(photo.error);
    if (!photo.loaded) return false;
    TGLBMP& texture = *slotTexture(Slot);
    // The old pixels go with the decoded object; a next photo of their size reuses their block.
    texture.Pixels.swap(photo.picture->Pixels);
    texture.Width = photo.picture->Width;
    texture.Height = photo.picture->Height;
    photo.picture.reset();
    if (makeViewCurrent()) {
        if (photo.texture) SwapTextures(texture, *photo.texture);
        texture.BuildTexture();
    }
    setThumb(Slot, photo.thumb);
    slotPath(Slot) = photo.path;
    return true;
}
