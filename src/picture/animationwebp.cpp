/*
 * Feeds RGBA frames to libwebp's animation encoder and writes the assembled animation through an
 * OutputFile. The settings given to open() decide how each later frame is imported and compressed,
 * so open() must come before addFrame() and finish(). The count of frames added is the only clock:
 * start times and the end of the animation are both worked out from it. The file gets its bytes in
 * finish(), and abort(), which the destructor also runs, drops encoder and file.
 */
#include "picture/animationwebp.h"

#include "picture/codecfiles.h"
#include "picture/kubiqoerror.h"

#include <cmath>
#include <webp/encode.h>
#include <webp/mux.h>

namespace {
QString webpErrorText(const WebPAnimEncoder* encoder) {
    // WebPAnimEncoderGetError takes a non-const pointer, hence the cast. A null encoder or an
    // empty message ends in the plain word "failed".
    const char* text = encoder ? WebPAnimEncoderGetError(const_cast<WebPAnimEncoder*>(encoder)) : nullptr;
    return QStringLiteral("WebP encoder: ") + (text && *text ? QString::fromLatin1(text) : QStringLiteral("failed"));
}

// A picture for the encoder, freed however it ends.
struct Picture {
    // Copying is deleted because two copies would free the same pixel buffer.
    WebPPicture picture;
    Picture() { WebPPictureInit(&picture); }
    ~Picture() { WebPPictureFree(&picture); }
    Picture(const Picture&) = delete;
    Picture& operator=(const Picture&) = delete;
};
} // namespace

void WebpAnimationWriter::EncoderDeleter::operator()(WebPAnimEncoder* encoder) const {
    WebPAnimEncoderDelete(encoder);
}

WebpAnimationWriter::WebpAnimationWriter() = default;

WebpAnimationWriter::~WebpAnimationWriter() {
    abort();
}

// Milliseconds from the start, rounded from the frame's index rather than summed from rounded
// durations, so the error does not build up: at 30 frames a second frames 1, 2 and 3 start at 33,
// 67 and 100.
int WebpAnimationWriter::timestampOf(int frame) const {
    return int(std::lround(double(frame) * 1000.0 / settings.frameRate));
}

void WebpAnimationWriter::open(const QString& path, const AnimationSettings& wanted) {
    if (wanted.width > WEBP_MAX_DIMENSION || wanted.height > WEBP_MAX_DIMENSION)
        throw KubiqoError(QStringLiteral("A WebP picture can be at most %1 pixels a side").arg(WEBP_MAX_DIMENSION));
    settings = wanted;
    file = std::make_unique<OutputFile>(path);
    WebPAnimEncoderOptions options;
    if (!WebPAnimEncoderOptionsInit(&options)) throw KubiqoError(QStringLiteral("WebP encoder: wrong library version"));
    options.anim_params.loop_count = 0; // for ever
    options.anim_params.bgcolor = settings.transparent ? 0x00000000 : 0xFFFFFFFF;
    // A lossy frame laid over the one before blends its partly covered pixels over their own
    // old values (libwebp leaves such a pixel in a block that changed): a soft shadow would grow
    // darker frame by frame. Transparent lossy frames are each whole, blended over nothing.
    if (settings.transparent && settings.quality < 100) {
        options.kmin = 0;
        // A kmax of 1 makes every frame a key frame; 0 would turn key frames off instead.
        options.kmax = 1;
    }
    encoder.reset(WebPAnimEncoderNew(settings.width, settings.height, &options));
    if (!encoder) throw KubiqoError(QStringLiteral("Out of memory"));
}

void WebpAnimationWriter::addFrame(const uint8_t* rgba, std::ptrdiff_t stride) {
    WebPConfig config;
    if (!WebPConfigInit(&config)) throw KubiqoError(QStringLiteral("WebP encoder: wrong library version"));
    config.lossless = settings.quality >= 100 ? 1 : 0;
    // In lossless mode this number sets the effort spent on compression, not a loss of detail.
    config.quality = settings.quality >= 100 ? 75.0f : float(settings.quality);
    // The alpha kept exactly: the shadow's soft edge is in it.
    config.alpha_quality = 100;
    if (stride < 0) throw KubiqoError(QStringLiteral("WebP encoder: rows must come top first"));
    Picture frame;
    // Must be set before the import, which otherwise converts the pixels to YUV.
    frame.picture.use_argb = 1;
    frame.picture.width = settings.width;
    frame.picture.height = settings.height;
    // The RGBX import ignores the fourth byte, so an opaque animation stays opaque whatever the
    // rows hold there.
    const bool imported = settings.transparent
                              ? WebPPictureImportRGBA(&frame.picture, rgba, int(stride))
                              : WebPPictureImportRGBX(&frame.picture, rgba, int(stride));
    if (!imported) throw KubiqoError(QStringLiteral("Out of memory"));
    if (!WebPAnimEncoderAdd(encoder.get(), &frame.picture, timestampOf(framesDone), &config))
        throw KubiqoError(webpErrorText(encoder.get()));
    ++framesDone;
}

void WebpAnimationWriter::finish() {
    // A null frame ends the input, and its timestamp gives the last frame its duration: after 3
    // frames at 25 a second it is 120, so the frame that began at 80 lasts 40 ms.
    if (!WebPAnimEncoderAdd(encoder.get(), nullptr, timestampOf(framesDone), nullptr))
        throw KubiqoError(webpErrorText(encoder.get()));
    WebPData data;
    WebPDataInit(&data);
    if (!WebPAnimEncoderAssemble(encoder.get(), &data)) throw KubiqoError(webpErrorText(encoder.get()));
    // The result is kept rather than thrown on at once, so that the assembled data is freed on
    // failure too.
    const bool written = file->write(data.bytes, data.size);
    WebPDataClear(&data);
    encoder.reset();
    if (!written || !file->commit()) throw KubiqoError(file->errorText());
    file.reset();
}

void WebpAnimationWriter::abort() noexcept {
    encoder.reset();
    file.reset();
}
