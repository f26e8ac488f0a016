#pragma once
// An animation as numbered PNG files (RGBA), one a frame: each is written under a hidden name
// beside its own and all are renamed into place once the last one is complete.
#include "picture/animationwriter.h"

#include <QStringList>

class PngFramesWriter : public AnimationWriter {
  public:
    ~PngFramesWriter() override;
    void open(const QString& pattern, const AnimationSettings& settings) override;
    void addFrame(const uint8_t* rgba, std::ptrdiff_t stride) override;
    void finish() override;
    void abort() noexcept override;

  private:
    QString pattern;
    AnimationSettings settings;
    QStringList written; // the hidden names of the frames done
};
