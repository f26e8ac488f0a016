#pragma once
// Photos are decoded off the user-interface thread, side by side, while the window goes on
// painting. The texture upload stays with the caller, on the GL thread.
#include <QElapsedTimer>
#include <QImage>
#include <QSize>
#include <QString>
#include <QTimer>
#include <exception>
#include <functional>
#include <memory>
#include <vector>

class TGLBMP;
class TGLPanel;

// One photo for a slot: what to decode, and what came of it.
struct DecodedPhoto {
    QString path;
    QSize control; // the slot's thumbnail control, measured on the GUI thread
    std::unique_ptr<TGLBMP> picture;
    QImage thumb;
    bool loaded = false;      // a picture with pixels and its thumbnail
    std::exception_ptr error; // what stopped the decoder, for the caller to raise
    // Made on the GL thread while the photo decodes: a texture of the size the file announces,
    // for the photo to be copied into. None when the slot's texture has that size already.
    std::unique_ptr<TGLBMP> texture;

    DecodedPhoto();
    ~DecodedPhoto();
    DecodedPhoto(DecodedPhoto&&) noexcept;
    DecodedPhoto& operator=(DecodedPhoto&&) noexcept;
};

// Decodes the photo and makes its thumbnail; errors are kept in the photo, not thrown.
void DecodePhoto(DecodedPhoto& photo);

// The size of the picture a photo file announces before it is decoded, as the photo will be shown
// (a JPEG turned by its Exif orientation); invalid when it announces none.
QSize AnnouncedPhotoSize(const QString& path);

// With the GL context current: gives the photo a texture of the size its file announces, so that
// the driver allocates (and the system clears) its copy while the photo decodes, unless the slot's
// texture `current` has that size (it is overwritten in place then) or the file announces none.
void ReserveTextureFor(DecodedPhoto& photo, const TGLBMP& current);

// A piece of work for the GL thread while photos decode; false when nothing is left to do.
using GLStep = std::function<bool()>;

// The time between two frames of a running view while photos load. Every frame composes the
// whole window again (with a software GL driver that takes as much CPU time as decoding a few
// megapixels), so frames come no more often than keeps the window alive to the eye.
constexpr int PhotoLoadFrameMs = 90;

// While it lives, the view holds its frame (each frame shows the last picture again unless the
// framebuffer lost it), and a running view shows a frame every intervalMs instead of as fast as
// it can: the next one is asked for early enough, after the last one shown, that it is out
// intervalMs after it (the time a frame takes to come out is measured as they come). The view's
// running state and hold are given back at the end.
class HeldFrames {
  public:
    HeldFrames(TGLPanel* view, int intervalMs);
    ~HeldFrames();
    HeldFrames(const HeldFrames&) = delete;
    HeldFrames& operator=(const HeldFrames&) = delete;

    // Whether frames keep coming on the pacing timer (the view was running).
    bool pacesFrames() const { return paced; }

  private:
    void askAfterFrameShown();

    TGLPanel* view;
    int frameMs;
    bool wasHolding;
    bool paced;
    QTimer timer;
    QElapsedTimer sinceAsked;
    int frameLatencyMs;
};

// Decodes the photos on threads of their own and returns when all are done. Meanwhile the
// event loop runs without user input (clicks and keys wait until the photos are in), so the
// view keeps showing frames (see HeldFrames), under a busy cursor, which leaves the cores to the
// decoders. `glStep` runs on this thread meanwhile: one step at once, then one after each frame
// shown, so that frames come between the steps, or all steps at once when the view shows no
// frames.
void DecodePhotosWhilePainting(const std::vector<DecodedPhoto*>& photos, TGLPanel* view,
                               const GLStep& glStep = {}, int frameMs = PhotoLoadFrameMs);
