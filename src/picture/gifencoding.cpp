/*
 * Drives giflib's encoder so that its output lands in an OutputFile and its failures become
 * KubiqoError. giflib hands its bytes to a write callback, which finds the file through the Sink
 * in UserData and notes there when a write fails. That note is looked at before giflib's own error
 * code, since the file's message names the real cause. The file is committed only after the
 * encoder has closed, because closing writes the end of the GIF.
 */
#include "picture/gifencoding.h"

#include "picture/codecfiles.h"
#include "picture/kubiqoerror.h"

#include <gif_lib.h>
#include <memory>

namespace {

struct Sink {
    OutputFile* file;
    bool writeFailed;
};

int onWrite(GifFileType* gif, const GifByteType* data, int length) {
    auto* sink = static_cast<Sink*>(gif->UserData);
    if (length > 0 && !sink->file->write(data, size_t(length))) {
        sink->writeFailed = true;
        // A count short of the length asked for tells giflib that the write failed.
        return 0;
    }
    return length;
}

// Closes an encoder that an error left open; the normal path closes it itself.
struct EncoderCloser {
    void operator()(GifFileType* gif) const {
        int error = 0;
        EGifCloseFile(gif, &error);
    }
};
using Encoder = std::unique_ptr<GifFileType, EncoderCloser>;

} // namespace

QString GifErrorText(int code) {
    const char* text = GifErrorString(code);
    return text ? QString::fromLatin1(text) : QStringLiteral("GIF error %1").arg(code);
}

void CheckGif(const GifFileType* gif, int result) {
    if (result == GIF_ERROR) throw KubiqoError(GifErrorText(gif->Error));
}

void EncodeGifFile(OutputFile& file, const std::function<void(GifFileType*)>& encode) {
    // Declared before the encoder and so destroyed after it: closing the encoder can still call
    // onWrite with this address.
    Sink sink{&file, false};
    int error = 0;
    Encoder gif(EGifOpen(&sink, onWrite, &error));
    if (!gif) throw KubiqoError(GifErrorText(error));
    try {
        encode(gif.get());
    } catch (const KubiqoError&) {
        if (sink.writeFailed) throw KubiqoError(file.errorText());
        throw;
    }
    // release() gives up ownership first, so the closer does not close the same encoder again.
    const int closed = EGifCloseFile(gif.release(), &error);
    if (sink.writeFailed) throw KubiqoError(file.errorText());
    if (closed == GIF_ERROR) throw KubiqoError(GifErrorText(error));
    if (!file.commit()) throw KubiqoError(file.errorText());
}

int GifFileEncoder::onWrite(GifFileType* gif, const GifByteType* data, int length) {
    auto* sink = static_cast<Sink*>(gif->UserData);
    if (length > 0 && !sink->file->write(data, size_t(length))) {
        sink->writeFailed = true;
        return 0;
    }
    return length;
}

GifFileEncoder::GifFileEncoder(OutputFile& file) : sink{&file, false} {
    int error = 0;
    encoder = EGifOpen(&sink, onWrite, &error);
    if (!encoder) throw KubiqoError(GifErrorText(error));
}

GifFileEncoder::~GifFileEncoder() {
    int error = 0;
    if (encoder) EGifCloseFile(encoder, &error);
}

void GifFileEncoder::check(int result) const {
    if (result != GIF_ERROR) return;
    if (sink.writeFailed) throw KubiqoError(sink.file->errorText());
    throw KubiqoError(GifErrorText(encoder->Error));
}

void GifFileEncoder::finish() {
    int error = 0;
    const int closed = EGifCloseFile(encoder, &error);
    // The encoder is gone whether or not closing succeeded; null keeps the destructor from closing
    // it twice.
    encoder = nullptr;
    if (sink.writeFailed) throw KubiqoError(sink.file->errorText());
    if (closed == GIF_ERROR) throw KubiqoError(GifErrorText(error));
    if (!sink.file->commit()) throw KubiqoError(sink.file->errorText());
}
