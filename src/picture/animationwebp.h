#pragma once
// An animated WebP through libwebp's WebPAnimEncoder: lossy at the quality asked, lossless at
// 100; the alpha of a transparent animation is kept whole, so a soft shadow stays partly
// transparent. The encoder keeps the compressed frames until finish() writes the file.
#include "picture/animationwriter.h"

#include <memory>

struct WebPAnimEncoder;
class OutputFile;

class WebpAnimationWriter : public AnimationWriter {
  public:
    WebpAnimationWriter();
    ~WebpAnimationWriter() override;
    void open(const QString& path, const AnimationSettings& settings) override;
    void addFrame(const uint8_t* rgba, std::ptrdiff_t stride) override;
    void finish() override;
    void abort() noexcept override;

  private:
    struct EncoderDeleter {
        void operator()(WebPAnimEncoder* encoder) const;
    };
    int timestampOf(int frame) const;
    AnimationSettings settings;
    std::unique_ptr<OutputFile> file;
    std::unique_ptr<WebPAnimEncoder, EncoderDeleter> encoder;
    int framesDone = 0;
};
