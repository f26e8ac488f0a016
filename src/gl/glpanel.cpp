#include "gl/glpanel.h"

#include <QAbstractEventDispatcher>
#include <QMouseEvent>
#include <QTimer>
#include <QWindow>
#include <cmath>

uint16_t PFDFlagsFrom(TPFDFlags flags) {
    // Each member sets the descriptor flag of the same bit.
    return uint16_t(flags & 0x07FF);
}

uint16_t PFDPixelTypeFrom(TPFDPixelTypes types, uint16_t previous) {
    uint16_t result = previous;
    if (types & setOf(GLp_TYPE_RGBA)) result = 0;
    if (types & setOf(GLp_TYPE_COLORINDEX)) result = 1;
    return result;
}

int16_t PFDLayerTypeFrom(TPFDLayerTypes types, int16_t previous) {
    int16_t result = previous;
    if (types & setOf(GLL_MAIN_PLANE)) result = 0;
    if (types & setOf(GLL_OVERLAY_PLANE)) result = 1;
    if (types & setOf(GLL_UNDERLAY_PLANE)) result = -1;
    return result;
}

std::vector<PaletteEntry> PaletteFor(int colorBits, int redBits, int redShift, int greenBits, int greenShift,
                                     int blueBits, int blueShift) {
    std::vector<PaletteEntry> entries;
    if (colorBits <= 0 || colorBits > 16) return entries;
    const int count = 1 << colorBits;
    auto channel = [](int index, int bits, int shift) -> uint8_t {
        const int mask = uint8_t((1u << bits) - 1u); // computed in 8 bits: 8 bits give 255
        if (mask == 0) return 0;
        return uint8_t(((index >> shift) & mask) * 255 / mask);
    };
    entries.reserve(size_t(count));
    for (int i = 0; i < count; ++i)
        entries.push_back({channel(i, redBits, redShift), channel(i, greenBits, greenShift),
                           channel(i, blueBits, blueShift), 0});
    return entries;
}

QSurfaceFormat SurfaceFormatFor(uint16_t pfdFlags, uint32_t colorBits, uint32_t depthBits) {
    QSurfaceFormat format;
    format.setRenderableType(QSurfaceFormat::OpenGL);
    // Below 3.0 Qt gives a compatibility context, where fixed-function GL works.
    format.setVersion(2, 1);
    format.setProfile(QSurfaceFormat::CompatibilityProfile);
    format.setSwapBehavior((pfdFlags & 0x1) ? QSurfaceFormat::DoubleBuffer : QSurfaceFormat::SingleBuffer);
    format.setStereo((pfdFlags & 0x2) != 0);
    const int perChannel = int(std::min<uint32_t>(colorBits, 255) / 3);
    format.setRedBufferSize(perChannel);
    format.setGreenBufferSize(perChannel);
    format.setBlueBufferSize(perChannel);
    format.setDepthBufferSize(int(std::min<uint32_t>(depthBits, 255)));
    return format;
}

TGLPanel::TGLPanel(QWidget* owner)
    : QOpenGLWidget(owner), FPSTimer(new QTimer(this)), PixelTypes(setOf(GLp_TYPE_RGBA)),
      LayerTypes(setOf(GLL_MAIN_PLANE)),
      Flags(setOf(GLf_DOUBLEBUFFER) | setOf(GLf_DRAW_TO_WINDOW) | setOf(GLf_SUPPORT_OPENGL)) {
    PFDFlags = PFDFlagsFrom(Flags);
    PFDPixelType = PFDPixelTypeFrom(PixelTypes, 0);
    PFDLayerType = PFDLayerTypeFrom(LayerTypes, 0);
    setFormat(SurfaceFormatFor(PFDFlags, ColorBits, DepthBits));
    FPSTimer->setInterval(1000);
    connect(FPSTimer, &QTimer::timeout, this, &TGLPanel::FPSTimerTick);
    FPSTimer->start();
    // Once a turn of the event loop, after the handlers of the last one: before it waits for
    // events, or when it is woken or asked to go through what is pending without waiting.
    if (QAbstractEventDispatcher* loop = QAbstractEventDispatcher::instance(thread())) {
        connect(loop, &QAbstractEventDispatcher::aboutToBlock, this, &TGLPanel::showChanges);
        connect(loop, &QAbstractEventDispatcher::awake, this, &TGLPanel::showChanges);
    }
    setCursor(Qt::SizeAllCursor);
    // The framebuffer keeps its picture between frames, so a frame may show the last one again.
    setUpdateBehavior(QOpenGLWidget::PartialUpdate);
}

TGLPanel::~TGLPanel() = default;

void TGLPanel::SetGLFlags(TPFDFlags value) {
    if (value == Flags) return;
    Flags = value;
    PFDFlags = PFDFlagsFrom(Flags);
    FormatChanged = true;
}

void TGLPanel::SetGLPixelType(TPFDPixelTypes value) {
    if (value == PixelTypes) return;
    PixelTypes = value;
    PFDPixelType = PFDPixelTypeFrom(PixelTypes, PFDPixelType);
    FormatChanged = true;
}

void TGLPanel::SetGLLayerType(TPFDLayerTypes value) {
    if (value == LayerTypes) return;
    LayerTypes = value;
    PFDLayerType = PFDLayerTypeFrom(LayerTypes, PFDLayerType);
    FormatChanged = true;
}

void TGLPanel::initializeGL() {
    NeedInit = false;
    FrameLost = true;
    emit OnGLInit();
    if (!hadContext) {
        hadContext = true;
        emit OnGLPrep();
    } else {
        emit OnGLReinit();
    }
}

void TGLPanel::resizeGL(int w, int h) {
    FrameLost = true;
    FrameCount = 0;
    FPSTimer->stop();
    emit OnResize(w, h);
    FPSTimer->start();
}

bool TGLPanel::hasFrame() const {
    return !FrameLost && DrawnSize == size() * devicePixelRatio();
}

void TGLPanel::paintGL() {
    FrameAsked = false;
    if (!Holding || !hasFrame()) {
        const QSize drawing = size() * devicePixelRatio();
        // Taken before the draw: what the draw itself changes shows in the next frame.
        if (FrameState) DrawnState = FrameState();
        emit OnGLDraw();
        FrameLost = false;
        DrawnSize = drawing;
    }
    // The widget swaps (composes) the frame after paintGL returns.
    ++FrameCount;
    ++totalFrames;
}

void TGLPanel::WatchFrameState(std::function<QByteArray()> source) {
    FrameState = std::move(source);
    DrawnState.clear();
    showChanges();
}

void TGLPanel::showChanges() {
    // A view not yet shown draws its first frame when the window shows it; a held one shows its
    // last picture until it is released.
    if (!Running || Holding || !FrameState || NeedInit || !isVisible()) return;
    // Nothing is painted in a covered or minimised window; uncovered, it is painted whole anyway.
    const QWindow* shownIn = window()->windowHandle();
    if (!shownIn || !shownIn->isExposed()) return;
    if (hasFrame() && FrameState() == DrawnState) return;
    // Asked again before the frame came, it is still the one frame.
    if (!FrameAsked) ++askedFrames;
    FrameAsked = true;
    update();
}

void TGLPanel::Render() {
    // A synchronous repaint draws the frame before this returns.
    if (isVisible()) repaint();
}

void TGLPanel::SetRunning(bool Value) {
    Running = Value;
    showChanges();
}

void TGLPanel::HoldFrame(bool Value) {
    Holding = Value;
    showChanges();
}

void TGLPanel::FPSTimerTick() {
    emit OnShowFPS(int(FrameCount));
    FrameCount = 0;
}

void TGLPanel::mousePressEvent(QMouseEvent* event) {
    const QPoint p = event->position().toPoint();
    emit mouseDown(p.x(), p.y());
}

void TGLPanel::mouseMoveEvent(QMouseEvent* event) {
    const QPoint p = event->position().toPoint();
    emit mouseMove(p.x(), p.y());
}

void TGLPanel::mouseReleaseEvent(QMouseEvent*) {
    emit mouseUp();
}
