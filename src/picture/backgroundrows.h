#pragma once
// Rows passed on to another sink on a thread of its own, band by band: the next band is drawn
// while this one is encoded, and the caller never waits for the encoder unless it falls behind.
#include "picture/picturefiles.h"
#include "picture/pixelblock.h"

#include <condition_variable>
#include <deque>
#include <exception>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

class BackgroundRows : public PictureRowSink {
  public:
    // At most `waitingBands` bands wait for the encoder; past that putRows() waits, calling
    // `whileWaiting` (when set) every few milliseconds: the window paints there. It may throw.
    BackgroundRows(PictureRowSink& target, int waitingBands = 2, std::function<void()> whileWaiting = {});
    // Stops the thread; bands still waiting are dropped.
    ~BackgroundRows() override;
    BackgroundRows(const BackgroundRows&) = delete;
    BackgroundRows& operator=(const BackgroundRows&) = delete;

    bool bottomUp() const override { return target.bottomUp(); }
    // Copies the band and returns; throws what the target threw for an earlier band.
    void putRows(const uint8_t* rows, std::ptrdiff_t stride, int count) override;
    // Waits until the target has every band; throws what it threw.
    void drain();

  private:
    struct Band {
        PixelBlock bytes; // large ones on huge pages: fresh small pages cost more than the copy
        std::ptrdiff_t stride = 0;
        int count = 0;
    };
    void work();
    // Waits, with the lock held, until `ready` holds, calling whileWaiting between short waits.
    template <class Ready> void waitUntil(std::unique_lock<std::mutex>& lock, Ready ready);
    void rethrowFailure();

    PictureRowSink& target;
    const size_t waitingBands;
    const std::function<void()> whileWaiting;
    std::mutex mutex;
    std::condition_variable changed;
    std::deque<Band> waiting;
    std::vector<Band> spare; // buffers of encoded bands, to fill again without new pages
    bool busy = false;       // the thread is encoding a band
    bool stopping = false;
    std::exception_ptr failure;
    std::thread thread;
};
