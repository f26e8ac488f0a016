#pragma once
// A framebuffer object of a given size with colour and depth, optionally multisampled, to draw
// into without a window; the picture is read back as RGBA rows, bottom row first.
#include "picture/pixelblock.h"

#include <QString>
#include <cstdint>
#include <functional>
#include <memory>
#include <stdexcept>

// The size or sample count asked for is beyond what the GL implementation can render.
class RenderLimitError : public std::runtime_error {
  public:
    explicit RenderLimitError(const QString& text) : std::runtime_error(text.toStdString()), message(text) {}
    QString message;
};

// The largest picture and sample count a framebuffer object of the current context can have.
struct RenderLimits {
    int maxWidth = 0, maxHeight = 0;
    int maxSamples = 0; // 0: no multisampling
};
// Needs a current context.
RenderLimits QueryRenderLimits();

class RenderTarget {
  public:
    using ProcResolver = std::function<void*(const char*)>;
    // Needs a current context. Throws RenderLimitError when the size or sample count is beyond
    // the implementation's limits, KubiqoError when framebuffer objects are missing.
    RenderTarget(const ProcResolver& resolve, int width, int height, int samples);
    ~RenderTarget();
    RenderTarget(const RenderTarget&) = delete;
    RenderTarget& operator=(const RenderTarget&) = delete;

    // Makes the target the one drawn into.
    void bind();
    // Resolves multisampling and reads the picture into `rgba` (width x height x 4, bottom row first).
    void readPixels(std::vector<uint8_t>& rgba);
    void readPixels(PixelBlock& rgba);
    // The same for the part (x, y, w, h) of the target, x and y from its bottom left corner: a
    // picture drawn in parts may use less than the whole target for its last parts.
    void readPixels(std::vector<uint8_t>& rgba, int x, int y, int w, int h);

    int targetWidth() const { return width; }
    int targetHeight() const { return height; }

  private:
    // Resolves and reads the part (x, y, w, h) into `out`, which holds w x h x 4 bytes.
    void readInto(uint8_t* out, int x, int y, int w, int h);
    struct Functions;
    std::unique_ptr<Functions> gl;
    int width, height, samples;
    unsigned drawFramebuffer = 0, resolveFramebuffer = 0;
    unsigned renderbuffers[4] = {0, 0, 0, 0};
    int renderbufferCount = 0;

    unsigned makeFramebuffer(int sampleCount);
};
