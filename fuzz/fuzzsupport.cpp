#include "fuzzsupport.h"

#include "picture/kubiqoerror.h"
#include "picture/pixelpicture.h"

#include <QCoreApplication>
#include <QDir>
#include <QGuiApplication>
#include <QTemporaryDir>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>

namespace {
std::unique_ptr<QCoreApplication> application;
std::unique_ptr<QTemporaryDir> scratch;

QString scratchParent() {
    // Every run writes a file: a RAM disk keeps that cheap.
    return QDir(QStringLiteral("/dev/shm")).exists() ? QStringLiteral("/dev/shm") : QDir::tempPath();
}
} // namespace

void StartFuzzing(FuzzApplication kind) {
    if (application) return;
    static int argc = 1;
    static char name[] = "fuzz";
    static char* argv[] = {name, nullptr};
    if (kind == FuzzApplication::Gui) {
        // No display is needed: nothing is shown.
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
        application = std::make_unique<QGuiApplication>(argc, argv);
    } else {
        application = std::make_unique<QCoreApplication>(argc, argv);
    }
    scratch = std::make_unique<QTemporaryDir>(scratchParent() + QStringLiteral("/kubiqo-fuzz-XXXXXX"));
    if (!scratch->isValid()) {
        std::fprintf(stderr, "Cannot make a scratch folder\n");
        std::abort();
    }
    // Leave no folder behind when libFuzzer ends the process with exit(). The application is
    // never destroyed: at that point Qt's own globals may already be gone.
    std::atexit([] {
        scratch.reset();
        static_cast<void>(application.release());
    });
}

QString ScratchPath(const QString& name) {
    return scratch->filePath(name);
}

void WriteScratchFile(const QString& path, const uint8_t* data, size_t size) {
    const QByteArray native = QFile::encodeName(path);
    std::FILE* file = std::fopen(native.constData(), "wb");
    const bool written = file && (size == 0 || std::fwrite(data, 1, size, file) == size);
    if (file && std::fclose(file) != 0) std::abort();
    if (!written) std::abort();
}

namespace {
// The reader a photo of this extension goes through, its transparency shown over white.
bool loadAsPhoto(PixelPicture& picture, const QString& extension, const QString& path) {
    constexpr auto overWhite = PixelPicture::Transparency::OverWhite;
    if (extension == QLatin1String(".png")) return picture.LoadPNG(path, overWhite);
    if (extension == QLatin1String(".bmp")) return picture.LoadBMP(path, overWhite);
    if (extension == QLatin1String(".gif")) return picture.LoadGIF(path, overWhite);
    if (extension == QLatin1String(".tga")) return picture.LoadTGA(path, overWhite);
    return picture.LoadJPG(path);
}

// A refusal (false or KubiqoError) is a correct answer; a picture must have all its bytes, and
// photos are opaque.
void checkReader(const std::function<bool(PixelPicture&)>& load, bool opaque) {
    PixelPicture picture;
    try {
        if (load(picture) && picture.hasPixels()) {
            // What the program does next with a picture: every byte is read.
            if (picture.Pixels.size() != size_t(picture.Width) * size_t(picture.Height) * 4u) std::abort();
            volatile uint8_t sum = 0;
            for (size_t i = 0; i < picture.Pixels.size(); ++i) {
                sum = uint8_t(sum + picture.Pixels[i]);
                if (opaque && i % 4 == 3 && picture.Pixels[i] != 255) std::abort();
            }
        }
    } catch (const KubiqoError& error) {
        if (error.message().isEmpty()) std::abort(); // the user must be told something
    }
}
} // namespace

void FuzzPictureReader(const char* extension, const uint8_t* data, size_t size) {
    StartFuzzing();
    static const QString path = ScratchPath(QStringLiteral("input") + QLatin1String(extension));
    WriteScratchFile(path, data, size);
    checkReader([](PixelPicture& picture) { return picture.LoadFromFile(path); }, false);
    // The same bytes as a photo: the transparency over white (a JPEG reads the same both ways).
    if (QLatin1String(extension) != QLatin1String(".jpg"))
        checkReader(
            [extension](PixelPicture& picture) {
                return loadAsPhoto(picture, QLatin1String(extension), path);
            },
            true);
}
