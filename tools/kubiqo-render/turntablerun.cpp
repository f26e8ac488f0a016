/*
 * Draws the frames of a turning box and feeds them in order to an animation writer. WriteTurntable
 * does both in turn in the current context; WriteTurntableWithWorkers hands the drawing to
 * threads, while the calling thread alone uses the writer. Either way one framing is worked out
 * for all frames, the writer is opened with it, and writeOrDrop then fills and finishes the writer
 * or aborts it on failure. Workers and writing thread share a map of finished frames, counters and
 * flags under one mutex, and one condition variable announces their changes.
 */
#include "turntablerun.h"

#include "batchrun.h"
#include "offscreencontext.h"
#include "phasetimer.h"
#include "renderjob.h"
#include "renderoptions.h"
#include "stopsignals.h"

#include "picture/animationwriter.h"
#include "picture/kubiqoerror.h"
#include "picture/mytimer.h"
#include "picture/picturefiles.h"
#include "picture/videowriter.h"
#include "scene/glbmp.h"
#include "scene/rendertarget.h"
#include "scene/scenepicture.h"
#include "scene/turntablescene.h"
#include "shot/turntable.h"

#include <QCoreApplication>
#include <algorithm>
#include <condition_variable>
#include <cstring>
#include <map>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

namespace {

// A frame's rows, top row first, into one RGBA block.
class FrameRows : public PictureRowSink {
  public:
    FrameRows(std::vector<uint8_t>& pixels, int width, int height)
        : pixels(pixels), row(size_t(width) * 4) {
        pixels.resize(row * size_t(height));
    }
    bool bottomUp() const override { return false; }
    // Rows may come in several calls: `next` counts on from one to the other, so at a width of 100
    // (400 bytes a row) the third row goes to byte 800 whichever call brings it. Together the
    // calls must bring no more than `height` rows. The stride may be larger than a row; only the
    // row's own bytes are copied.
    void putRows(const uint8_t* rows, std::ptrdiff_t stride, int count) override {
        for (int i = 0; i < count; ++i, ++next)
            std::memcpy(pixels.data() + next * row, rows + std::ptrdiff_t(i) * stride, row);
    }

  private:
    std::vector<uint8_t>& pixels;
    size_t row;
    size_t next = 0;
};

// Every frame is drawn with one framing: the union of all of them when the box is fitted.
PictureRequest frameRequestOf(const JobDrawing& drawing) {
    PictureRequest request = drawing.request();
    request.crop = TurntableCropOf(drawing.shot(), request.size);
    return request;
}

AnimationSettings animationSettingsOf(const Shot& shot, const PictureRequest& request) {
    AnimationSettings settings;
    settings.width = request.size.width();
    settings.height = request.size.height();
    settings.frameRate = TurntableFrameRate(shot.Turntable);
    settings.frames = shot.Turntable.Frames;
    settings.transparent = shot.Output.Transparent;
    settings.quality = shot.Output.Quality;
    return settings;
}

// Being a KubiqoError, a stop leaves writeOrDrop like a failed write: the writer is aborted and
// the output path put before the text.
KubiqoError stoppedError() {
    return KubiqoError(QStringLiteral("Stopped: nothing was written"));
}

// Runs `write` on the open writer; on any failure drops what was written and says which output
// it was.
template <typename Write>
void writeOrDrop(AnimationWriter& writer, const RenderOptions& options, Write write) {
    // The writer must be open already: both callers open it outside, so a failing open is not
    // followed by abort(). Errors other than KubiqoError pass on unchanged.
    try {
        write();
    } catch (const KubiqoError& error) {
        writer.abort();
        const QString message = error.message();
        throw KubiqoError(message.contains(options.outputPath) ? message : options.outputPath + ": " + message);
    } catch (...) {
        writer.abort();
        throw;
    }
}

// The photos of one worker, built in its own context.
class WorkerPhotos : public JobPhotos {
  public:
    // `textures` keeps owning the picture behind the returned pointer. It holds unique_ptrs, so it
    // can grow without moving pictures handed out earlier.
    TGLBMP* slotTexture(size_t slot, const QString& path, const TextureUse& use) override {
        std::unique_ptr<TGLBMP> texture = LoadJobPhoto(slot, path, use.leastSide);
        if (!texture) return nullptr;
        texture->BuildTexture(use.withMipmaps);
        texture->FreeData();
        textures.push_back(std::move(texture));
        return textures.back().get();
    }
    const TGLBMP& wrapPicture(const QString& path) override {
        textures.push_back(LoadJobPhoto(0, path));
        return *textures.back();
    }

  private:
    std::vector<std::unique_ptr<TGLBMP>> textures;
};

} // namespace

std::unique_ptr<AnimationWriter> MakeTurntableWriter(const RenderOptions& options) {
    const AnimationFormat format = options.animation.value_or(AnimationFormat::PngFrames);
    if (format != AnimationFormat::Mp4 && format != AnimationFormat::Webm) return MakeAnimationWriter(format);
    const QString program =
        FindVideoProgram(QCoreApplication::instance() ? QCoreApplication::applicationDirPath() : QString());
    // Both callers make the writer first, so a missing program ends the run before any frame is
    // drawn.
    if (program.isEmpty()) throw RenderFailure{ExitNotWritten, VideoProgramMissingText()};
    return std::make_unique<VideoAnimationWriter>(program, format);
}

void WriteTurntable(const JobDrawing& drawing, const RenderOptions& options, PhaseTimer& timer,
                    bool stopOnSignal) {
    const Shot& shot = drawing.shot();
    const std::unique_ptr<AnimationWriter> writer = MakeTurntableWriter(options);
    const PictureRequest request = frameRequestOf(drawing);
    timer.phaseDone("framing");
    writer->open(options.outputPath, animationSettingsOf(shot, request));
    writeOrDrop(*writer, options, [&] {
        std::vector<uint8_t> pixels;
        for (int frame = 0; frame < shot.Turntable.Frames; ++frame) {
            if (stopOnSignal && StopRequested()) throw stoppedError();
            FrameRows rows(pixels, request.size.width(), request.size.height());
            drawing.draw(TurntableSceneOf(shot, frame), request, rows);
            writer->addFrame(pixels.data(), std::ptrdiff_t(request.size.width()) * 4);
        }
        // Inside writeOrDrop as well, so that a failure while ending the file also aborts the
        // writer.
        writer->finish();
    });
    timer.phaseDone("frames");
}

void WriteTurntableWithWorkers(const Shot& shot, const RenderOptions& options, PhaseTimer& timer) {
    const int frames = shot.Turntable.Frames;
    // No more workers than frames: 8 jobs for 5 frames start 5. std::clamp needs its lower bound
    // not above the upper one, so there must be at least one frame.
    const int workerCount = std::clamp(options.jobs, 1, frames);
    // Frames drawn ahead of the one being written: enough that no worker waits for the writer
    // while it takes a frame, few enough that little is held.
    const int ahead = 2 * workerCount;
    const std::unique_ptr<AnimationWriter> writer = MakeTurntableWriter(options);

    // Guards the variables below, up to `stopping`. `request` and `drawnShot` are set once and not
    // changed afterwards, so they are read without the lock once they are known to be set.
    std::mutex mutex;
    std::condition_variable changed;
    std::optional<PictureRequest> request; // set by the first worker ready to draw
    std::optional<Shot> drawnShot;
    std::map<int, std::vector<uint8_t>> ready;
    int next = 0, written = 0, running = workerCount;
    std::optional<RenderFailure> failure;
    bool stopping = false;

    // Keeps the first failure only. `stopping` then makes the other workers leave at their next
    // wait.
    const auto fail = [&](RenderFailure problem) {
        const std::lock_guard<std::mutex> lock(mutex);
        if (!failure) failure = std::move(problem);
        stopping = true;
        changed.notify_all();
    };
    const auto work = [&] {
        try {
            QString reason;
            std::unique_ptr<OffscreenContext> context = CreateSurfacelessContext(reason);
            if (!context) throw RenderFailure{ExitNotWritten, "No OpenGL context: " + reason};
            // Declared after the context and so destroyed before it: the textures go while their
            // context still exists.
            WorkerPhotos photos;
            const JobDrawing drawing(shot, options, *context, photos);
            PictureRequest mine;
            {
                // The lock is held while the framing is worked out, so other workers that become
                // ready wait here and then copy the result instead of repeating it.
                std::unique_lock<std::mutex> lock(mutex);
                if (!request) {
                    // The union framing is worked out once, by the first worker ready.
                    request = frameRequestOf(drawing);
                    drawnShot = drawing.shot();
                    changed.notify_all();
                }
                mine = *request;
            }
            std::vector<uint8_t> pixels;
            for (;;) {
                int frame;
                {
                    std::unique_lock<std::mutex> lock(mutex);
                    // With 4 workers `ahead` is 8: once frames 0 to 2 are written, frames up to 10
                    // may be taken and frame 11 waits. The frame the writer needs next is always
                    // within this window, so the two sides cannot block each other.
                    changed.wait(lock, [&] { return stopping || next >= frames || next < written + ahead; });
                    if (stopping || next >= frames) break;
                    frame = next++;
                }
                FrameRows rows(pixels, mine.size.width(), mine.size.height());
                drawing.draw(TurntableSceneOf(*drawnShot, frame), mine, rows);
                const std::lock_guard<std::mutex> lock(mutex);
                ready.emplace(frame, std::move(pixels));
                // The buffer now belongs to `ready`; the next FrameRows sizes a new one.
                pixels = {};
                changed.notify_all();
            }
        } catch (const RenderFailure& problem) {
            fail(problem);
        } catch (const RenderLimitError& error) {
            fail({ExitBeyondLimit, error.message});
        } catch (const KubiqoError& error) {
            fail({ExitNotWritten, error.message()});
        } catch (const std::bad_alloc&) {
            fail({ExitNotWritten, QStringLiteral("Out of memory")});
        }
        // Reached after a normal end and after each caught error alike. waitFor relies on
        // `running` to notice that no worker is left to bring what it waits for.
        const std::lock_guard<std::mutex> lock(mutex);
        --running;
        changed.notify_all();
    };

    ShareRendererThreads(workerCount);
    // The scene's frame timer drives the window's redraws; on a worker thread (no event loop)
    // it cannot start, which is no failure here.
    TMyTimer::setFailureReport([](const char*, const char*) {});
    std::vector<std::thread> workers;
    for (int i = 0; i < workerCount; ++i)
        workers.emplace_back(work);
    // The threads use this function's locals by reference, and destroying a std::thread that was
    // not joined ends the process, so every way out after the start passes here. Clearing the list
    // makes a second call harmless, as when the first wait fails and the catch below calls it
    // again.
    const auto stopAll = [&] {
        {
            const std::lock_guard<std::mutex> lock(mutex);
            stopping = true;
            changed.notify_all();
        }
        for (std::thread& worker : workers)
            worker.join();
        workers.clear();
    };
    // Waits for what `done` says, a failure or a stop; true when `done` came.
    const auto waitFor = [&](std::unique_lock<std::mutex>& lock, auto done) {
        for (;;) {
            if (failure || (running == 0 && !done())) return false;
            if (done()) return true;
            if (StopRequested()) return false;
            // A signal only sets a flag and does not notify the condition variable, so the wait
            // ends every 100 ms to look at StopRequested().
            changed.wait_for(lock, std::chrono::milliseconds(100));
        }
    };
    try {
        {
            std::unique_lock<std::mutex> lock(mutex);
            if (!waitFor(lock, [&] { return request.has_value(); })) {
                // stopAll locks the same mutex, which would block for ever if it were still held
                // here.
                lock.unlock();
                stopAll();
                if (failure) throw *failure;
                throw stoppedError();
            }
        }
        writer->open(options.outputPath, animationSettingsOf(*drawnShot, *request));
        writeOrDrop(*writer, options, [&] {
            // Only this thread changes `written`, so it may read it here without the lock.
            for (; written < frames;) {
                std::vector<uint8_t> pixels;
                {
                    std::unique_lock<std::mutex> lock(mutex);
                    if (!waitFor(lock, [&] { return ready.count(written) > 0; })) {
                        if (failure) throw *failure;
                        throw stoppedError();
                    }
                    pixels = std::move(ready[written]);
                    ready.erase(written);
                }
                // Written without the lock, so workers can go on storing and taking frames. Only
                // the raised count afterwards lets them take one frame further.
                writer->addFrame(pixels.data(), std::ptrdiff_t(request->size.width()) * 4);
                const std::lock_guard<std::mutex> lock(mutex);
                ++written;
                changed.notify_all();
            }
            writer->finish();
        });
    } catch (...) {
        stopAll();
        throw;
    }
    stopAll();
    timer.phaseDone("frames");
}
