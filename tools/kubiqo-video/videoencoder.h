#pragma once
// One video file encoded frame by frame from RGBA pixels: MP4 with H.264 (yuv420p, its index at
// the start so that it plays while it loads) or WebM with VP9 (yuva420p when it keeps alpha).
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>

struct VideoSettings {
    int width = 0, height = 0; // even
    double frameRate = 25;
    bool webm = false;
    bool alpha = false; // WebM only
    int quality = 70;   // 1..100
};

class VideoError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

class VideoEncoder {
  public:
    // Opens `path` for writing. Throws VideoError.
    VideoEncoder(const std::string& path, const VideoSettings& settings);
    ~VideoEncoder();
    VideoEncoder(const VideoEncoder&) = delete;
    VideoEncoder& operator=(const VideoEncoder&) = delete;
    // The next frame, width * height * 4 bytes, top row first. Throws VideoError.
    void addFrame(const uint8_t* rgba);
    // Flushes the encoder and ends the file. Throws VideoError.
    void finish();

  private:
    struct State;
    std::unique_ptr<State> state;
};
