#pragma once
// MP4 (H.264) and WebM (VP9) through the program kubiqo-video, which links the video libraries
// so that this program need not (they bring the X libraries with them on Debian). It is started
// with an argument vector, never through a shell, reads the frames as raw RGBA on its standard
// input and writes a temporary file beside the target, which is renamed into place once it
// ended well.
#include "picture/animationwriter.h"

#include <QStringList>
#include <sys/types.h>

// Where kubiqo-video is: beside the program running (`ownFolder`), else on PATH; empty when it
// is in neither.
QString FindVideoProgram(const QString& ownFolder);
// The message for a video asked for without kubiqo-video.
QString VideoProgramMissingText();

class VideoAnimationWriter : public AnimationWriter {
  public:
    VideoAnimationWriter(const QString& program, AnimationFormat format);
    ~VideoAnimationWriter() override;
    void open(const QString& path, const AnimationSettings& settings) override;
    void addFrame(const uint8_t* rgba, std::ptrdiff_t stride) override;
    void finish() override;
    void abort() noexcept override;

  private:
    // Waits for the program; its exit status, or -1 when a signal ended it.
    int waitForProgram() noexcept;
    QString program;
    AnimationFormat format;
    AnimationSettings settings;
    QString target, temporary;
    pid_t child = -1;
    int input = -1; // the program's standard input
};
