#pragma once
// The view: owns the GL context, raises initialise / prepare (once per context) and draw (every
// frame) for its owner, counts frames per second and, while it runs, draws a new frame whenever
// what its owner shows has changed.
#include <QByteArray>
#include <QOpenGLWidget>
#include <QSize>
#include <QSurfaceFormat>
#include <cstdint>
#include <functional>
#include <vector>

class QTimer;

enum TPFDPixelType { GLp_TYPE_RGBA, GLp_TYPE_COLORINDEX };
enum TPFDLayerType { GLL_MAIN_PLANE, GLL_OVERLAY_PLANE, GLL_UNDERLAY_PLANE };
enum TPFDFlag {
    GLf_DOUBLEBUFFER,
    GLf_STEREO,
    GLf_DRAW_TO_WINDOW,
    GLf_DRAW_TO_BITMAP,
    GLf_SUPPORT_GDI,
    GLf_SUPPORT_OPENGL,
    GLf_GENERIC_FORMAT,
    GLf_NEED_PALETTE,
    GLf_NEED_SYSTEM_PALETTE,
    GLf_SWAP_EXCHANGE,
    GLf_SWAP_COPY
};

// Sets held as bit masks, member i at bit i.
using TPFDFlags = uint16_t;
using TPFDPixelTypes = uint8_t;
using TPFDLayerTypes = uint8_t;
constexpr uint16_t setOf(int member) {
    return uint16_t(1u << member);
}

// Descriptor values derived from the sets.
uint16_t PFDFlagsFrom(TPFDFlags flags);
uint16_t PFDPixelTypeFrom(TPFDPixelTypes types, uint16_t previous);
int16_t PFDLayerTypeFrom(TPFDLayerTypes types, int16_t previous);

struct PaletteEntry {
    uint8_t red, green, blue, flags;
};
// Logical palette of a palette-based format; a channel with zero bits gives 0 for that channel.
std::vector<PaletteEntry> PaletteFor(int colorBits, int redBits, int redShift, int greenBits, int greenShift,
                                     int blueBits, int blueShift);

// The surface format the descriptor values ask for (compatibility profile, fixed-function GL).
QSurfaceFormat SurfaceFormatFor(uint16_t pfdFlags, uint32_t colorBits, uint32_t depthBits);

class TGLPanel : public QOpenGLWidget {
    Q_OBJECT
  public:
    explicit TGLPanel(QWidget* owner = nullptr);
    ~TGLPanel() override;

    TPFDFlags GLFlags() const { return Flags; }
    void SetGLFlags(TPFDFlags value);
    TPFDPixelTypes GLPixelType() const { return PixelTypes; }
    void SetGLPixelType(TPFDPixelTypes value);
    TPFDLayerTypes GLLayerType() const { return LayerTypes; }
    void SetGLLayerType(TPFDLayerTypes value);
    uint32_t GLColorBits() const { return ColorBits; }
    void SetGLColorBits(uint32_t value) { ColorBits = value; }
    uint32_t GLDepthBits() const { return DepthBits; }
    void SetGLDepthBits(uint32_t value) { DepthBits = value; }

    // Draws one frame now.
    void Render();
    // Everything the owner's frame shows (its draw reads nothing else), as bytes: the same bytes,
    // the same picture. Before every turn of the event loop a running view compares them with
    // those of the frame last drawn and draws a new frame when they differ; otherwise it rests.
    // So every handler runs between two frames and each change shows in the next frame, without
    // anyone asking for it. Without a source the view draws only when asked (update, Render) or
    // when the window needs it (shown, resized, uncovered).
    void WatchFrameState(std::function<QByteArray()> source);
    // The render loop runs while true.
    void SetRunning(bool Value);
    bool isRunning() const { return Running; }
    // While held, a frame shows the last picture again instead of asking the owner for a new
    // one (OnGLDraw), and changes draw no frame; a frame the framebuffer lost (new size, new
    // context) is drawn all the same. Released, the view shows what changed meanwhile.
    void HoldFrame(bool Value);
    bool isHoldingFrame() const { return Holding; }
    // The framebuffer still holds the last frame drawn, at the view's current size.
    bool hasFrame() const;
    bool isInitialised() const { return !NeedInit; }
    uint32_t frameCount() const { return FrameCount; }
    uint64_t framesDrawn() const { return totalFrames; }
    // Frames the view asked for because what it shows changed (see WatchFrameState); a frame the
    // window system asks for (the window shown, uncovered) is not among them.
    uint64_t framesAsked() const { return askedFrames; }

    uint16_t PFDFlags = 0;
    uint16_t PFDPixelType = 0;
    int16_t PFDLayerType = 0;
    bool FormatChanged = false;

  signals:
    void OnGLInit();
    void OnGLPrep();
    // A new GL context replaced the first one: textures must be rebuilt.
    void OnGLReinit();
    void OnGLDraw();
    void OnResize(int width, int height);
    void OnShowFPS(int fps);
    void mouseDown(int x, int y);
    void mouseMove(int x, int y);
    void mouseUp();

  protected:
    void initializeGL() override;
    void resizeGL(int w, int h) override;
    void paintGL() override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

  private:
    void FPSTimerTick();
    // Asks for a frame when the frame state differs from the one last drawn (see WatchFrameState).
    void showChanges();
    QTimer* FPSTimer;
    std::function<QByteArray()> FrameState;
    QByteArray DrawnState; // the frame state of the frame last drawn
    bool NeedInit = true;
    bool Running = true;
    TPFDPixelTypes PixelTypes;
    TPFDLayerTypes LayerTypes;
    TPFDFlags Flags;
    uint32_t ColorBits = 24;
    uint32_t DepthBits = 32;
    uint32_t FrameCount = 0;
    uint64_t totalFrames = 0;
    uint64_t askedFrames = 0;
    bool FrameAsked = false; // a frame was asked for and not yet drawn
    bool hadContext = false;
    bool Holding = false;
    bool FrameLost = true;
    QSize DrawnSize; // the framebuffer's size when the last frame was drawn
};
