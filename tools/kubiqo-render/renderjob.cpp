#include "renderjob.h"

#include "gl/rendertarget.h"
#include "offscreencontext.h"
#include "phasetimer.h"
#include "renderoptions.h"

#include "app/photokinds.h"
#include "app/projectfile.h"
#include "app/projectview.h"
#include "app/scenedraw.h"
#include "common/kubiqoerror.h"
#include "gl/codecfiles.h"
#include "gl/glbmp.h"
#include "gl/jpegcodec.h"
#include "gl/mysimplegl.h"
#include "gl/pixelblock.h"
#include "gl/resultfiles.h"
#include "gl/straightalpha.h"
#include "model/viewmodel.h"

#include <GL/gl.h>
#include <QBuffer>
#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QImageWriter>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <future>
#include <memory>

#ifdef Q_OS_UNIX
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace {

// Ends the run with an exit status and a message.
struct RenderFailure {
    int exitCode;
    QString message;
};

using SlotTextures = std::array<std::unique_ptr<TGLBMP>, 3>;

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

ProjectRecord readProject(const RenderOptions& options) {
    try {
        if (QFile::encodeName(options.projectPath) == options.projectName)
            return LoadProjectRecord(options.projectPath);
        QFile file;
        if (!openNativeName(file, options.projectName))
            throw KubiqoError("Cannot open file " + options.projectPath);
        return LoadProjectRecord(file, options.projectPath);
    } catch (const KubiqoError& error) {
        throw RenderFailure{ExitProjectUnreadable, error.message()};
    }
}

// A slot shows its photo as the window loads it, or its placeholder when the project names none.
std::unique_ptr<TGLBMP> loadSlot(int slot, const QString& path) {
    auto texture = std::make_unique<TGLBMP>();
    if (path.isEmpty()) {
        texture->LoadFromBitmap(SlotPlaceholder(slot));
        return texture;
    }
    QString detail;
    try {
        detail = PhotoPrecheck(path);
        if (detail.isEmpty() && LoadPhotoFile(*texture, path) && texture->hasPixels()) return texture;
    } catch (const KubiqoError& error) {
        detail = error.message();
    }
    throw RenderFailure{ExitPhotoUnreadable, "Cannot load the photo " + path +
                                                 (detail.isEmpty() ? QString() : " (" + detail + ")")};
}

bool haveDisplay() {
    return !qEnvironmentVariableIsEmpty("DISPLAY") || !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY") ||
           !qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM");
}

// EGL without a display first; a display's context only where that is not available. The
// application object fits the context: a GUI one only when a display is used.
std::unique_ptr<OffscreenContext> openContext(std::unique_ptr<QCoreApplication>& app, int& argc,
                                              char** argv) {
    QString surfacelessReason;
    std::unique_ptr<OffscreenContext> context = CreateSurfacelessContext(surfacelessReason);
    if (context) {
        app = std::make_unique<QCoreApplication>(argc, argv);
        return context;
    }
    if (!haveDisplay())
        throw RenderFailure{ExitNotWritten,
                            "No OpenGL context: " + surfacelessReason + ", and there is no display"};
    app = std::make_unique<QGuiApplication>(argc, argv);
    QString displayReason;
    context = CreateDisplayContext(displayReason);
    if (!context)
        throw RenderFailure{ExitNotWritten, "No OpenGL context: " + surfacelessReason + "; " + displayReason};
    return context;
}

// The picture as a 24-bit image, top row first, for the result writer.
QImage toRgb888(const TGLBMP& picture) {
    QImage image(picture.Width, picture.Height, QImage::Format_RGB888);
    if (image.isNull()) throw KubiqoError(QStringLiteral("Out of memory"));
    const uint8_t* in = picture.Pixels.data();
    for (int y = 0; y < picture.Height; ++y) {
        uchar* out = image.scanLine(picture.Height - 1 - y);
        for (int x = 0; x < picture.Width; ++x, in += 4, out += 3) {
            out[0] = in[0];
            out[1] = in[1];
            out[2] = in[2];
        }
    }
    return image;
}

// The picture writers of the program drop alpha from PNG files: a transparent one is written here.
void writeTransparentPng(const TGLBMP& picture, OutputFile& file) {
    const QImage bottomUp(picture.Pixels.data(), picture.Width, picture.Height, picture.Width * 4,
                          QImage::Format_RGBA8888);
    QByteArray encoded;
    QBuffer buffer(&encoded);
    buffer.open(QIODevice::WriteOnly);
    if (!QImageWriter(&buffer, "png").write(bottomUp.mirrored(false, true)))
        throw KubiqoError(QStringLiteral("Out of memory"));
    if (!file.write(encoded.constData(), size_t(encoded.size())) || !file.commit())
        throw KubiqoError(file.errorText());
}

std::unique_ptr<OutputFile> openOutput(const RenderOptions& options) {
    if (options.toStandardOutput) return std::make_unique<OutputFile>(OutputFile::StandardOutput);
    return std::make_unique<OutputFile>(options.outputName);
}

void writePicture(TGLBMP& picture, const RenderOptions& options) {
    const std::unique_ptr<OutputFile> file = openOutput(options);
    try {
        if (options.format == ".jpg")
            // Straight from the framebuffer's rows: the encoder takes RGBX bottom-up as well.
            SaveResultJpeg(JpegSource{picture.Pixels.data(), picture.Width, picture.Height,
                                      std::ptrdiff_t(picture.Width) * 4, 4, true},
                           *file, options.quality);
        else if (options.format == ".bmp")
            SaveResultBmp24(toRgb888(picture), *file);
        else if (options.transparent)
            writeTransparentPng(picture, *file);
        else if (!picture.SaveToOutput(*file, options.format))
            throw KubiqoError(file->errorText());
    } catch (const KubiqoError& error) {
        // Say which output could not be written.
        if (file->writeFailed()) throw KubiqoError(options.outputPath + ": " + error.message());
        throw;
    }
}

// Draws as the window's view does: its scene state, fog, projection and textures, then the
// one draw routine. The window draws continuously, and a frame that used an angle of a full
// turn or more sets it back to 0 for the frames after: the picture kept is such a later frame.
void drawLikeTheView(ViewModel view, const SlotTextures& textures, int width, int height, bool background) {
    TSimpleGL scene;
    scene.InitGL();
    InitSceneFog(view.fogPreset());
    scene.SetProjection(width, height);
    const SceneTextures faces{textures[0].get(), textures[1].get(), textures[2].get()};
    DrawScene(view.scene(), faces, background);
    if (view.wrapFullTurns()) DrawScene(view.scene(), faces, background);
    glFinish();
}

int render(const RenderOptions& options, int& argc, char** argv) {
    PhaseTimer timer;
    // Declared first so that the textures go before the context that owns them.
    std::unique_ptr<QCoreApplication> app;
    std::unique_ptr<OffscreenContext> context;

    const ProjectRecord record = readProject(options);
    ViewModel view;
    ApplyProjectToView(record, view);
    view.setLook(options.look);
    const QSize size = options.size.value_or(QSize(view.resultWidth(), view.resultHeight()));
    timer.phaseDone("read-project");

    // The photos decode side by side while the GL context is made; each is uploaded as soon as
    // it is there. A failure is reported for the first slot that failed, as in slot order.
    const QString paths[3] = {record.FrontImageFile, record.SideImageFile, record.TopImageFile};
    std::array<std::future<std::unique_ptr<TGLBMP>>, 3> decoding;
    for (int slot = 0; slot < 3; ++slot)
        decoding[size_t(slot)] = std::async(std::launch::async, loadSlot, slot, paths[slot]);

    context = openContext(app, argc, argv);
    timer.phaseDone("context");

    RenderTarget target([&](const char* name) { return context->procAddress(name); }, size.width(),
                        size.height(), options.samples);
    target.bind();
    timer.phaseDone("framebuffer");

    SlotTextures textures;
    double decodeWait = 0, upload = 0;
    for (size_t slot = 0; slot < 3; ++slot) {
        textures[slot] = decoding[slot].get();
        decodeWait += timer.lap();
        textures[slot]->BuildTexture();
        // Only the texture is drawn from now on. The photo's memory goes back to the system at
        // once, so the driver's copy of the next photo takes pages that are already in use
        // instead of fresh ones.
        textures[slot]->FreeData();
        PixelBlock::releaseSpare();
        upload += timer.lap();
    }
    glFinish();
    timer.phaseTook("decode", decodeWait);
    timer.phaseTook("upload", upload + timer.lap());

    drawLikeTheView(view, textures, size.width(), size.height(), !options.transparent);
    timer.phaseDone("draw");

    TGLBMP picture;
    picture.AllocatePixels(size.width(), size.height());
    target.readPixels(picture.Pixels);
    // Only a transparent render keeps the framebuffer's alpha, and its files want straight
    // colour; every other picture is opaque.
    if (options.transparent)
        UnpremultiplyRGBA(picture.Pixels.data(), picture.Pixels.size() / 4);
    else
        picture.FillAlpha(255);
    timer.phaseDone("readback");

    writePicture(picture, options);
    timer.phaseDone("encode");
    // The picture is out, so the process ends here: the system takes back the driver's threads,
    // the textures and the memory at once, ~20 ms sooner than taking them apart one by one.
    std::fflush(nullptr);
    std::_Exit(ExitWritten);
}

void printError(const QString& message) {
    std::fprintf(stderr, "kubiqo-render: %s\n", qPrintable(message));
}

} // namespace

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
