#pragma once
// An animated GIF: one palette for the whole animation (a fixed one spread evenly over the
// colours, since the frames to come are not known yet), ordered dithering, which stays still
// where the picture does, and a transparent colour only for a transparent animation.
#include "picture/animationwriter.h"

#include <memory>
#include <vector>

class GifFileEncoder;
class OutputFile;

class GifAnimationWriter : public AnimationWriter {
  public:
    GifAnimationWriter();
    ~GifAnimationWriter() override;
    void open(const QString& path, const AnimationSettings& settings) override;
    void addFrame(const uint8_t* rgba, std::ptrdiff_t stride) override;
    void finish() override;
    void abort() noexcept override;

  private:
    AnimationSettings settings;
    std::unique_ptr<OutputFile> file;
    std::unique_ptr<GifFileEncoder> encoder;
    std::vector<uint8_t> indices;
    int framesDone = 0;
};

// The palette's index of a pixel at (x, y) after ordered dithering; alpha below half is the
// transparent index when `transparent`.
uint8_t GifAnimationIndexOf(const uint8_t* rgba, int x, int y, bool transparent);
// The palette's colour of an index, as RGB.
void GifAnimationColourOf(uint8_t index, uint8_t rgb[3]);
// The index of the transparent colour.
constexpr uint8_t GifAnimationTransparentIndex = 255;
