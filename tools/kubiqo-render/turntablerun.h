#pragma once
// kubiqo-render --turntable: the frames of a turntable drawn and written as they come, by one
// context or by several workers, each with a context of its own.
#include <memory>

class AnimationWriter;
class JobDrawing;
class PhaseTimer;
struct RenderOptions;
struct Shot;

// The writer of the turntable's output. Throws RenderFailure when MP4 or WebM is asked for and
// kubiqo-video is not there.
std::unique_ptr<AnimationWriter> MakeTurntableWriter(const RenderOptions& options);

// Draws every frame of the drawing's shot in the current context and writes each as it is
// drawn. With `stopOnSignal`, a stop asked for (stopsignals.h) ends it after the frame being
// drawn. On any failure nothing is left: no file, no temporary, an old file unchanged. Throws
// RenderFailure, RenderLimitError and KubiqoError.
void WriteTurntable(const JobDrawing& drawing, const RenderOptions& options, PhaseTimer& timer,
                    bool stopOnSignal);

// A single run's turntable drawn by options.jobs workers, each loading the photos into a
// context of its own; the frames are written in order as they come, only a few held waiting for
// the one before them. A stop asked for ends it as above.
void WriteTurntableWithWorkers(const Shot& shot, const RenderOptions& options, PhaseTimer& timer);
