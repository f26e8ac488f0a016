#pragma once
// A drawn picture's rows gathered into whole frames of an animation: each frame goes to the
// writer as soon as its last row came, so one frame at most is held here.
#include "picture/animationwriter.h"
#include "picture/picturefiles.h"

#include <cstdint>
#include <vector>

class AnimationFrameRows : public PictureRowSink {
  public:
    // Frames of width x height RGBA pixels, top row first.
    AnimationFrameRows(AnimationWriter& writer, int width, int height);

    bool bottomUp() const override { return false; }
    // Rows beyond a frame's height start the next frame. Throws what the writer throws.
    void putRows(const uint8_t* rows, std::ptrdiff_t stride, int count) override;
    // Frames handed to the writer so far.
    int framesWritten() const { return written; }

  private:
    AnimationWriter& writer;
    size_t rowBytes;
    int height;
    std::vector<uint8_t> frame;
    int rowsHeld = 0;
    int written = 0;
};
