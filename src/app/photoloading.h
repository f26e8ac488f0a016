#pragma once
// Photos are decoded off the user-interface thread, side by side, while the window goes on
// painting. The texture upload stays with the caller, on the GL thread.
#include <QImage>
#include <QSize>
#include <QString>
#include <exception>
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

    DecodedPhoto();
    ~DecodedPhoto();
    DecodedPhoto(DecodedPhoto&&) noexcept;
    DecodedPhoto& operator=(DecodedPhoto&&) noexcept;
};

// Decodes the photo and makes its thumbnail; errors are kept in the photo, not thrown.
void DecodePhoto(DecodedPhoto& photo);

// How often a running view shows a frame while photos load.
constexpr int PhotoLoadFrameMs = 50;

// Decodes the photos on threads of their own and returns when all are done. Meanwhile the
// event loop runs without user input (clicks and keys wait until the photos are in), so the
// view keeps showing frames, under a busy cursor: a running view one every PhotoLoadFrameMs
// rather than as fast as it can, each showing the last picture again (the view's frame is held)
// unless the framebuffer lost it, which leaves the cores to the decoders.
void DecodePhotosWhilePainting(const std::vector<DecodedPhoto*>& photos, TGLPanel* view);
