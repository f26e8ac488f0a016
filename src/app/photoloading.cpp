#include "app/photoloading.h"

#include "app/mainbox.h"
#include "gl/glbmp.h"

#include <QEventLoop>
#include <QGuiApplication>
#include <atomic>
#include <thread>

DecodedPhoto::DecodedPhoto() = default;
DecodedPhoto::~DecodedPhoto() = default;
DecodedPhoto::DecodedPhoto(DecodedPhoto&&) noexcept = default;
DecodedPhoto& DecodedPhoto::operator=(DecodedPhoto&&) noexcept = default;

void DecodePhoto(DecodedPhoto& photo) {
    try {
        auto picture = std::make_unique<TGLBMP>();
        if (!picture->LoadFromFile(photo.path) || !picture->hasPixels()) return;
        const QSize size =
            ThumbnailSize(photo.control.width(), photo.control.height(), picture->Width, picture->Height);
        // Sampled, not a smooth scale of the whole block: the same picture at a fraction of the cost.
        photo.thumb = ThumbnailOf(*picture, std::max(1, size.width()), std::max(1, size.height()));
        photo.picture = std::move(picture);
        photo.loaded = true;
    } catch (...) {
        photo.error = std::current_exception();
    }
}

namespace {
class BusyCursor {
  public:
    BusyCursor() { QGuiApplication::setOverrideCursor(Qt::WaitCursor); }
    ~BusyCursor() { QGuiApplication::restoreOverrideCursor(); }
    BusyCursor(const BusyCursor&) = delete;
    BusyCursor& operator=(const BusyCursor&) = delete;
};

// Every started thread is waited for, whatever way the caller leaves.
class Workers {
  public:
    ~Workers() {
        for (std::thread& thread : threads)
            thread.join();
    }
    std::vector<std::thread> threads;
};
} // namespace

void DecodePhotosWhilePainting(const std::vector<DecodedPhoto*>& photos) {
    if (photos.empty()) return;
    QEventLoop loop;
    std::atomic<int> remaining{int(photos.size())};
    {
        Workers workers;
        for (DecodedPhoto* photo : photos) {
            workers.threads.emplace_back([photo, &remaining, &loop] {
                DecodePhoto(*photo);
                if (--remaining == 0)
                    QMetaObject::invokeMethod(&loop, &QEventLoop::quit, Qt::QueuedConnection);
            });
        }
        const BusyCursor busy;
        // The loop also ends when the application quits; then the threads are simply waited for.
        while (remaining.load() > 0)
            if (loop.exec(QEventLoop::ExcludeUserInputEvents) != 0) break;
    }
}
