/*
 * Hands copied bands from the calling thread to one worker thread, which passes them to the target
 * in the order they came. One mutex guards the queue, the spare buffers and the flags, and one
 * condition variable wakes both sides. A failure in the target is stored by the worker and
 * rethrown to the caller by the next putRows() or drain(), so drain() must be called before
 * destruction to learn of a late one.
 */
#include "picture/backgroundrows.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>

// At least one band may wait, since with a limit of 0 putRows() would wait for ever. The thread is
// the last member, so it starts when all it uses exists.
BackgroundRows::BackgroundRows(PictureRowSink& target, int waitingBands, std::function<void()> whileWaiting)
    : target(target), waitingBands(size_t(std::max(1, waitingBands))), whileWaiting(std::move(whileWaiting)),
      thread([this] { work(); }) {}

BackgroundRows::~BackgroundRows() {
    {
        std::lock_guard<std::mutex> lock(mutex);
        stopping = true;
    }
    changed.notify_all();
    thread.join();
}

template <class Ready> void BackgroundRows::waitUntil(std::unique_lock<std::mutex>& lock, Ready ready) {
    while (!ready()) {
        if (!whileWaiting) {
            changed.wait(lock);
            continue;
        }
        if (changed.wait_for(lock, std::chrono::milliseconds(10), ready)) break;
        // The callback runs unlocked, so the worker can take and finish bands meanwhile.
        lock.unlock();
        whileWaiting();
        lock.lock();
    }
}

void BackgroundRows::rethrowFailure() {
    if (failure) std::rethrow_exception(failure);
}

void BackgroundRows::putRows(const uint8_t* rows, std::ptrdiff_t stride, int count) {
    Band band;
    {
        std::unique_lock<std::mutex> lock(mutex);
        waitUntil(lock, [this] { return failure || waiting.size() < waitingBands; });
        rethrowFailure();
        if (!spare.empty()) {
            band = std::move(spare.back());
            spare.pop_back();
        }
    }
    // Copied outside the lock: the thread goes on with the band before.
    const size_t rowBytes = size_t(std::abs(stride));
    band.bytes.resize(rowBytes * size_t(count));
    for (int y = 0; y < count; ++y)
        std::memcpy(band.bytes.data() + size_t(y) * rowBytes, rows + y * stride, rowBytes);
    // The copied rows lie one after another in the order given, so a stride of -400 becomes 400
    // here.
    band.stride = std::ptrdiff_t(rowBytes);
    band.count = count;
    {
        std::lock_guard<std::mutex> lock(mutex);
        waiting.push_back(std::move(band));
    }
    changed.notify_all();
}

void BackgroundRows::drain() {
    std::unique_lock<std::mutex> lock(mutex);
    // An empty queue is not enough: the band being encoded has already left it.
    waitUntil(lock, [this] { return failure || (waiting.empty() && !busy); });
    rethrowFailure();
}

void BackgroundRows::work() {
    std::unique_lock<std::mutex> lock(mutex);
    for (;;) {
        changed.wait(lock, [this] { return stopping || !waiting.empty(); });
        if (stopping) return;
        Band band = std::move(waiting.front());
        waiting.pop_front();
        busy = true;
        lock.unlock();
        std::exception_ptr thrown;
        try {
            target.putRows(band.bytes.data(), band.stride, band.count);
        } catch (...) {
            thrown = std::current_exception();
        }
        lock.lock();
        busy = false;
        if (thrown) {
            failure = thrown;
            // Later bands must not reach a target that has failed.
            waiting.clear();
        } else {
            spare.push_back(std::move(band));
        }
        changed.notify_all();
        if (failure) {
            // Nothing more is encoded; wait to be stopped.
            changed.wait(lock, [this] { return stopping; });
            return;
        }
    }
}
