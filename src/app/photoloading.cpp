#include "app/photoloading.h"

#include "app/mainbox.h"
#include "common/busycursor.h"
#include "gl/glpanel.h"
#include "picture/jpegcodec.h"
#include "scene/glbmp.h"
#include "scene/photokinds.h"

#include <QEventLoop>
#include <QGuiApplication>
#include <QImageReader>
#include <QScopeGuard>
#include <QTimer>
#include <atomic>
#include <thread>

DecodedPhoto::DecodedPhoto() = default;
DecodedPhoto::~DecodedPhoto() = default;
DecodedPhoto::DecodedPhoto(DecodedPhoto&&) noexcept = default;
DecodedPhoto& DecodedPhoto::operator=(DecodedPhoto&&) noexcept = default;

void DecodePhoto(DecodedPhoto& photo) {
    try {
        auto picture = std::make_unique<TGLBMP>();
        if (!LoadPhotoFile(*picture, photo.path) || !picture->hasPixels()) return;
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

QSize AnnouncedPhotoSize(const QString& path) {
    // Qt's reader gives a JPEG's size as stored; the photo comes out turned by its orientation.
    if (PhotoKindOf(path) == PhotoKind::Jpeg) {
        const JpegInfo info = ReadJpegInfo(path);
        return info.width > 0 && info.height > 0 ? QSize(info.width, info.height) : QSize();
    }
    return QImageReader(path).size();
}

void ReserveTextureFor(DecodedPhoto& photo, const TGLBMP& current) {
    const QSize announced = AnnouncedPhotoSize(photo.path);
    if (!announced.isValid()) return;
    if (current.TextureName > 0 && current.TextureWidth == announced.width() &&
        current.TextureHeight == announced.height())
        return;
    auto texture = std::make_unique<TGLBMP>();
    texture->ReserveTexture(announced.width(), announced.height());
    if (texture->TextureName > 0) photo.texture = std::move(texture);
}

namespace {
// Until a frame has been timed: about what composing a window takes with a software driver.
constexpr int AssumedFrameLatencyMs = 20;
} // namespace

// While the photos decode nothing the view shows can change (the slots change once all are in,
// user input waits), so a frame shows the last picture again rather than drawing the scene, which
// with large textures would take the cores from the decoders.
HeldFrames::HeldFrames(TGLPanel* panel, int intervalMs)
    : view(panel), frameMs(intervalMs), wasHolding(panel && panel->isHoldingFrame()),
      paced(panel && panel->isRunning()), frameLatencyMs(AssumedFrameLatencyMs) {
    if (!view) return;
    view->HoldFrame(true);
    if (!paced) return;
    view->SetRunning(false);
    timer.setSingleShot(true);
    timer.setTimerType(Qt::PreciseTimer);
    QObject::connect(&timer, &QTimer::timeout, view, [this] {
        sinceAsked.start();
        view->update();
    });
    // Any frame shown (also one the window asked for) starts the wait for the next; the timer is
    // the context, so nothing is called once it is gone.
    QObject::connect(view, &QOpenGLWidget::frameSwapped, &timer, [this] {
        if (sinceAsked.isValid()) frameLatencyMs = int(std::min<qint64>(sinceAsked.elapsed(), frameMs / 2));
        sinceAsked.invalidate();
        askAfterFrameShown();
    });
    askAfterFrameShown();
}

HeldFrames::~HeldFrames() {
    if (!view) return;
    view->HoldFrame(wasHolding);
    // A window closed meanwhile stays stopped.
    if (paced && view->isVisible()) view->SetRunning(true);
}

void HeldFrames::askAfterFrameShown() {
    timer.start(std::max(0, frameMs - frameLatencyMs));
}

namespace {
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

void DecodePhotosWhilePainting(const std::vector<DecodedPhoto*>& photos, TGLPanel* view, const GLStep& glStep,
                               int frameMs) {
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
        const HeldFrames frames(view, frameMs);
        // The first step runs at once (no frame is due yet), each further one after a frame has been
        // shown (queued: once the frame is out, not inside its composition), so that frames come
        // between the steps; a view that shows no frames needs no gaps, and gets them all at once.
        QMetaObject::Connection afterFrame;
        const auto stopSteps = qScopeGuard([&] { QObject::disconnect(afterFrame); });
        if (glStep && frames.pacesFrames()) {
            if (glStep())
                afterFrame = QObject::connect(
                    view, &QOpenGLWidget::frameSwapped, &loop,
                    [&] {
                        if (!glStep()) QObject::disconnect(afterFrame);
                    },
                    Qt::QueuedConnection);
        } else if (glStep) {
            while (glStep()) {
            }
        }
        // The loop also ends when the application quits; then the threads are simply waited for.
        while (remaining.load() > 0)
            if (loop.exec(QEventLoop::ExcludeUserInputEvents) != 0) break;
    }
}
