#include "renderjob.h"

#include "offscreencontext.h"
#include "phasetimer.h"
#include "renderoptions.h"
#include "scene/rendertarget.h"
#include "stopsignals.h"
#include "turntablerun.h"

#include "model/viewmodel.h"
#include "picture/backgroundrows.h"
#include "picture/codecfiles.h"
#include "picture/kubiqoerror.h"
#include "picture/picturefiles.h"
#include "picture/pixelblock.h"
#include "project/projectfile.h"
#include "project/projectview.h"
#include "scene/bookfaces.h"
#include "scene/glbmp.h"
#include "scene/mysimplegl.h"
#include "scene/photokinds.h"
#include "scene/scenedraw.h"
#include "scene/scenepicture.h"
#include "scene/spinefinder.h"
#include "shot/shotphotos.h"
#include "shot/shotview.h"

#include <GL/gl.h>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <future>
#include <memory>
#include <optional>

#ifdef Q_OS_UNIX
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace {

// Front, side, top, back, right and bottom; the last three may stay empty (the front, the side
// and the top show there).
constexpr size_t SlotCount = 6, BackSlotIndex = 3, RightSlotIndex = 4, BottomSlotIndex = 5;
using SlotTextures = std::array<std::unique_ptr<TGLBMP>, SlotCount>;
using SlotPointers = std::array<TGLBMP*, SlotCount>;

// Opens a name whose bytes Qt cannot spell (not valid UTF-8) as the system spells it.
bool openNativeName(QFile& file, const QByteArray& name) {
#ifdef Q_OS_UNIX
    const int fd = ::open(name.constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    struct stat status;
    if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode) ||
        !file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        return false;
    }
    return true;
#else
    (void)file;
    (void)name;
    return false;
#endif
}

Shot readProject(const RenderOptions& options) {
    Shot record;
    try {
        if (QFile::encodeName(options.projectPath) == options.projectName) {
            record = LoadProjectShot(options.projectPath);
        } else {
            QFile file;
            if (!openNativeName(file, options.projectName))
                throw KubiqoError("Cannot open file " + options.projectPath);
            record = LoadProjectShot(file, options.projectPath);
        }
    } catch (const KubiqoError& error) {
        throw RenderFailure{ExitProjectUnreadable, error.message()};
    }
    PrintPhotoNotes(LocateProjectPhotos(record, options.projectPath));
    return record;
}

// A slot shows its photo as the window loads it, or its placeholder when the project names none
// (the back, right and bottom none: the front, side and top show there).
// leastSide > 0: a JPEG photo is decoded no larger than a picture that small needs.
std::unique_ptr<TGLBMP> loadSlot(size_t slot, const QString& path, int leastSide = 0) {
    auto texture = std::make_unique<TGLBMP>();
    if (path.isEmpty()) {
        if (slot == BackSlotIndex || slot == RightSlotIndex || slot == BottomSlotIndex) return nullptr;
        LoadSlotPlaceholder(*texture, int(slot));
        return texture;
    }
    QString detail;
    try {
        detail = PhotoPrecheck(path);
        if (detail.isEmpty() && LoadPhotoFile(*texture, path, leastSide) && texture->hasPixels())
            return texture;
    } catch (const KubiqoError& error) {
        detail = error.message();
    }
    throw RenderFailure{ExitPhotoUnreadable, "Cannot load the photo " + path +
                                                 (detail.isEmpty() ? QString() : " (" + detail + ")")};
}

// The picture's size: the output's, or the project's result size.
QSize pictureSizeOf(const ShotOutput& output, const ViewModel& view) {
    return output.Width > 0 ? QSize(output.Width, output.Height) : QSize(view.resultWidth(), view.resultHeight());
}

// EGL without a display: the one context kubiqo-render draws in.
std::unique_ptr<OffscreenContext> openContext(std::unique_ptr<QCoreApplication>& app, int& argc,
                                              char** argv) {
    QString reason;
    std::unique_ptr<OffscreenContext> context = CreateSurfacelessContext(reason);
    if (!context) throw RenderFailure{ExitNotWritten, "No OpenGL context: " + reason};
    app = std::make_unique<QCoreApplication>(argc, argv);
    return context;
}

std::unique_ptr<OutputFile> openOutput(const RenderOptions& options) {
    if (options.toStandardOutput) return std::make_unique<OutputFile>(OutputFile::StandardOutput);
    return std::make_unique<OutputFile>(options.outputName);
}

// Passes the rows on to the encoder and keeps the time it takes them.
class TimedRows : public PictureRowSink {
  public:
    explicit TimedRows(PictureEncoder& encoder) : encoder(encoder) {}
    bool bottomUp() const override { return encoder.bottomUp(); }
    void putRows(const uint8_t* rows, std::ptrdiff_t stride, int count) override {
        QElapsedTimer clock;
        clock.start();
        encoder.putRows(rows, stride, count);
        milliseconds += double(clock.nsecsElapsed()) / 1e6;
    }
    double milliseconds = 0;

  private:
    PictureEncoder& encoder;
};

// Draws as the window's Export does, into the encoder of the output's format. The window draws
// continuously, and a frame that used an angle of a full turn or more sets it back to 0 for the
// frames after: the picture kept is such a later frame.
void drawAndWrite(const JobDrawing& drawing, const RenderOptions& options, PhaseTimer& timer) {
    const ShotOutput& output = drawing.shot().Output;
    const PictureRequest& request = drawing.request();
    const std::unique_ptr<OutputFile> file = openOutput(options);
    try {
        const PictureFormat format = PictureFormatFromExtension(output.Format).value_or(PictureFormat::Png);
        const std::unique_ptr<PictureEncoder> encoder = MakePictureEncoder(
            *file, format, request.size.width(), request.size.height(), output.Quality, output.Transparent);
        // Bands are encoded on a thread of their own while the next ones are drawn.
        TimedRows timed(*encoder);
        {
            BackgroundRows rows(timed, 2);
            drawing.draw(SceneOfShot(drawing.shot()), request, rows);
            rows.drain();
        }
        // Drawing includes waiting for the encoder to take the last rows; how long it worked
        // alongside is a phase of its own, outside the sum.
        timer.phaseDone("draw");
        encoder->finish();
        timer.phaseDone("encode");
        timer.phaseTook("rows-encoded-alongside", timed.milliseconds);
    } catch (const KubiqoError& error) {
        // Say which output could not be written.
        if (file->writeFailed()) throw KubiqoError(options.outputPath + ": " + error.message());
        throw;
    }
}

// The single run's photos: decoded side by side while the GL context is made, each uploaded as
// soon as it is asked for; its memory goes back at once, as nothing else will need its pixels.
class SingleRunPhotos : public JobPhotos {
  public:
    // leastSide > 0: the photos are drawn no larger than that (LeastPhotoSideOf). The wrap cover
    // is read whole: its spine's edges are in its own pixels.
    SingleRunPhotos(const JobPhotoPaths& paths, PhaseTimer& timer, int leastSide) : timer(timer) {
        for (size_t slot = 0; slot < SlotCount; ++slot) {
            decoding[slot] = std::async(std::launch::async, loadSlot, slot,
                                        paths.fromWrap[slot] ? QString() : paths.photo[slot], leastSide);
        }
        if (!paths.wrap.isEmpty()) wrapDecoding = std::async(std::launch::async, loadSlot, 0, paths.wrap, 0);
    }

    TGLBMP* slotTexture(size_t slot, const QString&, const TextureUse& use) override {
        // A failure is reported for the first slot that failed, as in slot order.
        textures[slot] = decoding[slot].get();
        decodeWait += timer.lap();
        if (!textures[slot]) return nullptr;
        textures[slot]->BuildTexture(use.withMipmaps);
        // Only the texture is drawn from now on. The photo's memory goes back to the system at
        // once, so the driver's copy of the next photo takes pages that are already in use
        // instead of fresh ones.
        textures[slot]->FreeData();
        PixelBlock::releaseSpare();
        upload += timer.lap();
        return textures[slot].get();
    }

    const TGLBMP& wrapPicture(const QString&) override {
        wrap = wrapDecoding.get();
        decodeWait += timer.lap();
        return *wrap;
    }

    void texturesBuilt() override {
        glFinish();
        timer.phaseTook("decode", decodeWait);
        timer.phaseTook("upload", upload + timer.lap());
    }

  private:
    PhaseTimer& timer;
    std::array<std::future<std::unique_ptr<TGLBMP>>, SlotCount> decoding;
    std::future<std::unique_ptr<TGLBMP>> wrapDecoding;
    SlotTextures textures;
    std::unique_ptr<TGLBMP> wrap;
    double decodeWait = 0, upload = 0;
};

int render(const RenderOptions& options, int& argc, char** argv) {
    PhaseTimer timer;
    // Declared first so that the textures go before the context that owns them.
    std::unique_ptr<QCoreApplication> app;
    std::unique_ptr<OffscreenContext> context;

    const Shot shot = JobShot(readProject(options), options);
    timer.phaseDone("read-project");
    // A turntable stops after the frame being drawn, and leaves nothing behind.
    std::optional<StopSignals> stopSignals;
    if (shot.Turntable.on()) stopSignals.emplace();
    if (shot.Turntable.on() && options.jobs > 1) {
        app = std::make_unique<QCoreApplication>(argc, argv);
        WriteTurntableWithWorkers(shot, options, timer);
    } else {
        // A thumbnail is small whatever its sampling.
        SingleRunPhotos photos(PhotoPathsOf(shot), timer,
                               options.thumbnail > 0 ? options.thumbnail : LeastPhotoSideOf(shot));
        context = openContext(app, argc, argv);
        timer.phaseDone("context");
        const JobDrawing drawing(shot, options, *context, photos);
        if (shot.Turntable.on())
            WriteTurntable(drawing, options, timer, true);
        else
            drawAndWrite(drawing, options, timer);
    }
    // The picture is out, so the process ends here: the system takes back the driver's threads,
    // the textures and the memory at once, ~20 ms sooner than taking them apart one by one.
    std::fflush(nullptr);
    std::_Exit(ExitWritten);
}

void printError(const QString& message) {
    std::fprintf(stderr, "kubiqo-render: %s\n", qPrintable(message));
}

} // namespace

void PrintPhotoNotes(const QStringList& notes, const QString& prefix) {
    for (const QString& note : notes)
        std::fprintf(stderr, "kubiqo-render: %snote: %s\n", qPrintable(prefix), qPrintable(note));
}

std::unique_ptr<TGLBMP> LoadJobPhoto(size_t slot, const QString& path, int leastSide) {
    return loadSlot(slot, path, leastSide);
}

Shot JobShot(Shot shot, const RenderOptions& options) {
    shot.Look = options.look;
    if (!options.wrapPath.isEmpty()) GiveWrapCover(shot, options.wrapPath);
    if (!options.backPath.isEmpty()) {
        shot.Additions.BackImageFile = options.backPath;
        shot.Additions.BackImageRelative.clear();
    }
    if (options.round) shot.Additions.EdgeRounding = *options.round;
    if (options.book) shot.Additions.Book = *options.book;
    if (!options.rightPath.isEmpty()) {
        shot.Additions.RightImageFile = options.rightPath;
        shot.Additions.RightImageRelative.clear();
    }
    if (!options.bottomPath.isEmpty()) {
        shot.Additions.BottomImageFile = options.bottomPath;
        shot.Additions.BottomImageRelative.clear();
    }
    shot.Additions.PageEdges = shot.Additions.PageEdges || options.pages;
    ShotOutput& output = shot.Output;
    output.Width = options.size ? options.size->width() : 0;
    output.Height = options.size ? options.size->height() : 0;
    output.Samples = options.samples;
    output.Format = options.format.mid(1);
    output.Quality = options.quality;
    output.Transparent = options.transparent;
    output.Frame = options.frame;
    shot.Turntable = options.turntable;
    return shot;
}

int LeastPhotoSideOf(const Shot& shot) {
    if (!shot.Look.SmoothTextures) return 0;
    const QSize size = pictureSizeOf(shot.Output, ViewOfShot(shot));
    return std::max(size.width(), size.height());
}

JobPhotoPaths PhotoPathsOf(const Shot& shot) {
    JobPhotoPaths paths;
    paths.photo[0] = shot.FrontImageFile;
    paths.photo[1] = shot.SideImageFile;
    paths.photo[2] = shot.TopImageFile;
    paths.photo[BackSlotIndex] = shot.Additions.BackImageFile;
    paths.photo[RightSlotIndex] = shot.Additions.RightImageFile;
    paths.photo[BottomSlotIndex] = shot.Additions.BottomImageFile;
    paths.wrap = shot.Additions.WrapCoverFile;
    for (size_t slot : {size_t(0), size_t(1), BackSlotIndex})
        paths.fromWrap[slot] = SlotShowsWrapCover(shot, int(slot));
    return paths;
}

struct JobDrawing::Parts {
    Shot drawn;
    PictureRequest request;
    PictureRenderHooks hooks;
    SlotPointers textures{};
    SlotTextures pieces; // a wrap cover's, this job's own
    TGLBMP pages;
    bool pageEdges = false;
};

JobDrawing::JobDrawing(const Shot& shot, const RenderOptions& options, OffscreenContext& context,
                       JobPhotos& photos)
    : parts(std::make_unique<Parts>()) {
    ViewModel view = ViewOfShot(shot);
    const ShotOutput& output = shot.Output;
    QSize size = pictureSizeOf(shot.Output, view);
    if (shot.Turntable.on() && options.animation && AnimationNeedsEvenSize(*options.animation) &&
        (size.width() % 2 || size.height() % 2)) {
        const QSize even(size.width() + size.width() % 2, size.height() + size.height() % 2);
        PrintPhotoNotes({QStringLiteral("a video needs an even width and height: %1x%2 made %3x%4")
                             .arg(size.width())
                             .arg(size.height())
                             .arg(even.width())
                             .arg(even.height())});
        size = even;
    }

    // Beyond the limits no output is touched.
    PictureRequest& request = parts->request;
    request = PictureRequest{size, output.Samples, output.Transparent, output.Frame, std::nullopt};
    CheckPictureRequest(request, QueryRenderLimits());
    parts->hooks.resolve = [&context](const char* name) { return context.procAddress(name); };

    JobPhotoPaths paths = PhotoPathsOf(shot);
    const TextureUse use{shot.Look.SmoothTextures, LeastPhotoSideOf(shot)};
    SlotPointers& textures = parts->textures;
    for (size_t slot = 0; slot < SlotCount; ++slot)
        if (!paths.fromWrap[slot])
            textures[slot] = photos.slotTexture(slot, paths.photo[slot], use);
    if (!paths.wrap.isEmpty()) {
        SlotTextures& pieces = parts->pieces;
        const TGLBMP& wrap = photos.wrapPicture(paths.wrap);
        const SceneValues box = view.scene();
        // --spine first, then the edges the project's own cover was cut at, then the spine's
        // edges found in the picture, or where the box's proportions put them.
        SpineEdges spine = options.spinePixels > 0 ? CentredSpine(wrap.Width, options.spinePixels)
                           : shot.Additions.WrapSpineRight > 0
                               ? SpineEdges{shot.Additions.WrapSpineLeft, shot.Additions.WrapSpineRight}
                               : StartingSpine(wrap, box.HalfWidth * 2, box.HalfThick * 2);
        for (size_t slot : {size_t(0), size_t(1), BackSlotIndex})
            pieces[slot] = std::make_unique<TGLBMP>();
        try {
            SplitWrapCover(wrap, spine, *pieces[BackSlotIndex], *pieces[1], *pieces[0]);
        } catch (const KubiqoError& error) {
            throw RenderFailure{ExitPhotoUnreadable, paths.wrap + ": " + error.message()};
        }
        for (size_t slot : {size_t(0), size_t(1), BackSlotIndex}) {
            if (!paths.fromWrap[slot]) continue;
            pieces[slot]->BuildTexture(shot.Look.SmoothTextures);
            pieces[slot]->FreeData();
            textures[slot] = pieces[slot].get();
            paths.photo[slot] = paths.wrap;
        }
    }
    photos.texturesBuilt();

    // As the window's "Fit to photos": the proportions of the photos the project names (a slot
    // without one shows its placeholder, which has none to give).
    if (options.fit) {
        const auto aspectOf = [&](size_t slot) {
            const TGLBMP& photo = *textures[slot];
            return paths.photo[slot].isEmpty() || photo.Height <= 0 ? 0.0
                                                                    : double(photo.Width) / photo.Height;
        };
        view.fitToPhotos(aspectOf(0), aspectOf(1), aspectOf(2));
    }
    Shot& drawn = parts->drawn;
    drawn = shot;
    drawn.FieldWidth = view.fieldWidth();
    drawn.FieldHeight = view.fieldHeight();
    drawn.Thickness = view.thickness();
    // A bound book's pages show paper where they have no photo of their own.
    const SceneValues scene = SceneOfShot(drawn);
    parts->pageEdges = scene.PageEdges || scene.Binding != BookBinding::None;
    if (parts->pageEdges) {
        MakePageEdgesPicture(parts->pages);
        parts->pages.BuildTexture();
    }
}

JobDrawing::~JobDrawing() = default;

const Shot& JobDrawing::shot() const {
    return parts->drawn;
}

const PictureRequest& JobDrawing::request() const {
    return parts->request;
}

void JobDrawing::draw(const SceneValues& drawn, const PictureRequest& request, PictureRowSink& rows) const {
    TSimpleGL scene;
    scene.InitGL();
    // A fog selection outside the list keeps the fog mode last set: in a context that drew an
    // earlier job, start from the mode a fresh context has.
    glFogi(GL_FOG_MODE, GL_EXP);
    InitSceneFog(drawn.FogPreset);
    const SlotPointers& textures = parts->textures;
    SceneTextures faces{textures[0], textures[1], textures[2], textures[BackSlotIndex]};
    faces.Right = textures[RightSlotIndex];
    faces.Bottom = textures[BottomSlotIndex];
    if ((drawn.PageEdges || drawn.Binding != BookBinding::None) && parts->pageEdges) faces.Pages = &parts->pages;
    RenderScenePicture(drawn, faces, request, parts->hooks, rows);
}

void RenderJobPicture(const Shot& shot, const RenderOptions& options, OffscreenContext& context,
                      JobPhotos& photos, PhaseTimer& timer) {
    const JobDrawing drawing(shot, options, context, photos);
    // A batch's Ctrl+C lets the jobs being drawn end: a turntable too.
    if (shot.Turntable.on()) {
        WriteTurntable(drawing, options, timer, false);
        return;
    }
    drawAndWrite(drawing, options, timer);
}

int RunRender(const RenderOptions& options, int& argc, char** argv) {
    try {
        return render(options, argc, argv);
    } catch (const RenderFailure& failure) {
        printError(failure.message);
        return failure.exitCode;
    } catch (const RenderLimitError& error) {
        printError(error.message);
        return ExitBeyondLimit;
    } catch (const KubiqoError& error) {
        printError(error.message());
        return ExitNotWritten;
    } catch (const std::bad_alloc&) {
        printError(QStringLiteral("Out of memory"));
        return ExitNotWritten;
    }
}
