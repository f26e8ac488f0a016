#pragma once
// Writing an animation frame by frame, as the frames are drawn: none is held longer than it
// takes to encode it. Animated WebP (libwebp's WebPAnimEncoder), GIF (giflib, one palette for
// the whole animation) and numbered PNG frames are written here; MP4 and WebM by the program
// kubiqo-video (see videowriter.h), which this program feeds. Every writer puts its file (or
// frames) in place only in finish(): until then the old file stays, and abort() or a failure
// leaves nothing behind.
#include <QString>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>

enum class AnimationFormat { PngFrames, Gif, Webp, Mp4, Webm };

// The format an output name asks for: a name holding %04d is PNG frames, else its extension
// (.mp4, .webm, .webp, .gif; any case); nullopt when it names none of them.
std::optional<AnimationFormat> AnimationFormatOfName(const QString& name);
// The placeholder that numbers PNG frames.
inline const char* AnimationFrameNumber() {
    return "%04d";
}
// The name of frame `frame` of a PNG frame sequence: the placeholder replaced by its number,
// counted from 0 and given at least four digits.
QString AnimationFrameName(const QString& pattern, int frame);
// Whether the format needs even sizes (H.264 and VP9 store colour for 2x2 pixels).
bool AnimationNeedsEvenSize(AnimationFormat format);
// Whether the format keeps a transparent picture's alpha.
bool AnimationKeepsAlpha(AnimationFormat format);

struct AnimationSettings {
    int width = 0, height = 0;
    double frameRate = 25; // frames per second
    int frames = 0;        // how many will come
    bool transparent = false;
    int quality = 70; // 1..100: lossy quality; 100 is lossless where the format has it (WebP)
};

class AnimationWriter {
  public:
    virtual ~AnimationWriter() = default;
    // Starts the animation for `path`. Throws KubiqoError ("Cannot create file ..." and the like).
    virtual void open(const QString& path, const AnimationSettings& settings) = 0;
    // The next frame: width x height RGBA pixels, straight colour, top row first, each row
    // `stride` bytes after the one before. Throws KubiqoError ("Stream write error" for a full
    // disk, the encoder's text otherwise).
    virtual void addFrame(const uint8_t* rgba, std::ptrdiff_t stride) = 0;
    // After the last frame: completes the file and puts it in place. Throws KubiqoError.
    virtual void finish() = 0;
    // Drops what was written: no file and no temporary file stay, an old file keeps its
    // content. Also what a writer dropped before finish() does.
    virtual void abort() noexcept = 0;
};

// A writer of PNG frames, GIF or WebP; the video formats need VideoAnimationWriter.
std::unique_ptr<AnimationWriter> MakeAnimationWriter(AnimationFormat format);
