/*
 * Encodes RGBA pictures into a video file with FFmpeg's libraries: libswscale converts them to YUV
 * 4:2:0, libavcodec compresses them and libavformat writes the packets into the container. The
 * constructor prepares all three and writes the header, addFrame sends one picture through them,
 * and finish drains the encoder and completes the file, so it comes last and only once. The
 * handles live in State, which frees them on every way out. Failing library calls become
 * VideoError through check.
 */
#include "videoencoder.h"

#include <algorithm>
#include <cmath>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/imgutils.h>
#include <libavutil/opt.h>
#include <libswscale/swscale.h>
}

namespace {
std::string errorText(int code) {
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(code, text, sizeof text);
    return text;
}

void check(int result, const char* what) {
    if (result < 0) throw VideoError(std::string(what) + ": " + errorText(result));
}

// The constant rate factor for a quality of 1..100: 100 the best the codec has short of
// lossless, 70 a good everyday file.
int rateFactorOf(int quality, int worst) {
    // Half a step for each point of quality: 100 gives 10, 70 gives 25, and 1 gives 60, which the
    // H.264 limit of 51 cuts down.
    const int factor = int(std::lround(10 + (100 - quality) * 0.5));
    return std::clamp(factor, 0, worst);
}

// x264 keeps every frame of its look-ahead, its B-frames and the frames its threads encode side
// by side in memory: with the medium preset a 4K video needs over a gigabyte, a full HD one
// nearly half. A turntable turns steadily, so a short look-ahead costs little; above full HD
// one reference frame and slices of one frame for the threads keep it to about 250 MB.
const char* x264MemoryLimits(int width, int height) {
    // Only the number of pixels counts, so 1080x1920 is still within the limit and 1920x1088 is
    // above it.
    if (int64_t(width) * height <= int64_t(1920) * 1080) return "rc-lookahead=10:sync-lookahead=0";
    return "rc-lookahead=0:sync-lookahead=0:bframes=0:ref=1:sliced-threads=1";
}
} // namespace

struct VideoEncoder::State {
    VideoSettings settings;
    AVFormatContext* format = nullptr;
    AVCodecContext* codec = nullptr;
    AVStream* stream = nullptr;
    SwsContext* scale = nullptr;
    AVFrame* frame = nullptr;
    AVPacket* packet = nullptr;
    int64_t next = 0;
    bool headerWritten = false, opened = false;

    // Also runs when the constructor throws halfway, since `state` is already a complete member by
    // then. The free functions accept null, so handles not yet made do no harm. The file is closed
    // before the format context that holds `pb` goes.
    ~State() {
        av_packet_free(&packet);
        av_frame_free(&frame);
        sws_freeContext(scale);
        avcodec_free_context(&codec);
        if (format) {
            if (opened) avio_closep(&format->pb);
            avformat_free_context(format);
        }
    }

    // Sends a frame (nullptr: the end) and writes every packet the encoder has ready.
    void encode(AVFrame* input) {
        // Each call takes out packets until the encoder wants more input, so the next send finds
        // it ready to accept a frame.
        check(avcodec_send_frame(codec, input), "encoding");
        for (;;) {
            const int received = avcodec_receive_packet(codec, packet);
            // EAGAIN: more input is needed, which is normal for the first frames, as the encoder
            // looks ahead. EOF: everything is out after the final nullptr.
            if (received == AVERROR(EAGAIN) || received == AVERROR_EOF) return;
            check(received, "encoding");
            // Frames are counted in the codec's time base, but the muxer may choose its own: at 25
            // frames a second, frame 3 is 3/25 s, which is 120 in WebM's milliseconds.
            av_packet_rescale_ts(packet, codec->time_base, stream->time_base);
            packet->stream_index = stream->index;
            check(av_interleaved_write_frame(format, packet), "writing");
        }
    }
};

VideoEncoder::VideoEncoder(const std::string& path, const VideoSettings& settings) : state(new State) {
    State& s = *state;
    s.settings = settings;
    const char* container = settings.webm ? "webm" : "mp4";
    check(avformat_alloc_output_context2(&s.format, nullptr, container, path.c_str()), "output");
    const AVCodec* codec = avcodec_find_encoder_by_name(settings.webm ? "libvpx-vp9" : "libx264");
    if (!codec) throw VideoError(std::string("no ") + (settings.webm ? "VP9" : "H.264") + " encoder in libavcodec");
    s.stream = avformat_new_stream(s.format, nullptr);
    s.codec = avcodec_alloc_context3(codec);
    if (!s.stream || !s.codec) throw VideoError("out of memory");
    // The rate as a fraction: 29.97 becomes 2997/100 and the time base 100/2997, so each frame
    // lasts exactly one tick and `pts` can simply count frames.
    const AVRational rate = av_d2q(settings.frameRate, 100000);
    s.codec->width = settings.width;
    s.codec->height = settings.height;
    s.codec->time_base = av_inv_q(rate);
    s.codec->framerate = rate;
    s.codec->gop_size = 250;
    const AVPixelFormat pixels = settings.webm && settings.alpha ? AV_PIX_FMT_YUVA420P : AV_PIX_FMT_YUV420P;
    s.codec->pix_fmt = pixels;
    s.codec->color_range = AVCOL_RANGE_MPEG;
    s.codec->colorspace = AVCOL_SPC_BT709;
    s.codec->color_primaries = AVCOL_PRI_BT709;
    s.codec->color_trc = AVCOL_TRC_BT709;
    // Such containers keep the codec's parameters in the file header rather than in the stream.
    // The flag must be set before the encoder is opened.
    if (s.format->oformat->flags & AVFMT_GLOBALHEADER) s.codec->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    AVDictionary* options = nullptr;
    if (settings.webm) {
        av_dict_set_int(&options, "crf", rateFactorOf(settings.quality, 63), 0);
        // With a bit rate of 0, VP9 takes crf as constant quality; otherwise the rate would limit
        // it.
        av_dict_set(&options, "b", "0", 0);
        av_dict_set(&options, "row-mt", "1", 0);
        av_dict_set(&options, "deadline", "good", 0);
        av_dict_set(&options, "cpu-used", "4", 0);
    } else {
        av_dict_set_int(&options, "crf", rateFactorOf(settings.quality, 51), 0);
        av_dict_set(&options, "preset", "medium", 0);
        av_dict_set(&options, "profile", "high", 0);
        av_dict_set(&options, "x264-params", x264MemoryLimits(settings.width, settings.height), 0);
    }
    // The result is kept and checked only after the dictionary is freed, as check may throw. The
    // muxer's options below are handled the same way.
    const int opened = avcodec_open2(s.codec, codec, &options);
    av_dict_free(&options);
    check(opened, "encoder");
    // Only after opening, when the encoder has filled in its extra data.
    check(avcodec_parameters_from_context(s.stream->codecpar, s.codec), "encoder");
    s.stream->time_base = s.codec->time_base;
    s.stream->avg_frame_rate = rate;

    s.frame = av_frame_alloc();
    s.packet = av_packet_alloc();
    if (!s.frame || !s.packet) throw VideoError("out of memory");
    s.frame->format = pixels;
    s.frame->width = settings.width;
    s.frame->height = settings.height;
    // Allocates by the format and size set just above, so those come first.
    check(av_frame_get_buffer(s.frame, 0), "frame");
    s.scale = sws_getContext(settings.width, settings.height, AV_PIX_FMT_RGBA, settings.width, settings.height,
                             pixels, SWS_BICUBIC | SWS_ACCURATE_RND | SWS_FULL_CHR_H_INT, nullptr, nullptr, nullptr);
    if (!s.scale) throw VideoError("no conversion from RGBA");
    // Limited range, BT.709, as the file says.
    const int* coefficients = sws_getCoefficients(SWS_CS_ITU709);
    // The 1 marks the RGB source as full range, the 0 the YUV result as limited. Brightness stays
    // at 0; contrast and saturation are 1.0 in 16.16 fixed point.
    sws_setColorspaceDetails(s.scale, coefficients, 1, coefficients, 0, 0, 1 << 16, 1 << 16);

    check(avio_open(&s.format->pb, path.c_str(), AVIO_FLAG_WRITE), "cannot create the file");
    // From here on State's destructor has a file to close.
    s.opened = true;
    AVDictionary* muxing = nullptr;
    // The index at the start: the video plays while it loads.
    if (!settings.webm) av_dict_set(&muxing, "movflags", "+faststart", 0);
    const int written = avformat_write_header(s.format, &muxing);
    av_dict_free(&muxing);
    check(written, "writing");
    s.headerWritten = true;
}

VideoEncoder::~VideoEncoder() = default;

void VideoEncoder::addFrame(const uint8_t* rgba) {
    State& s = *state;
    // The encoder may still hold the previous picture's buffer for its look-ahead. This gives the
    // frame a buffer of its own in that case, so the conversion does not overwrite a picture
    // waiting to be encoded.
    check(av_frame_make_writable(s.frame), "frame");
    const uint8_t* source[1] = {rgba};
    const int stride[1] = {s.settings.width * 4};
    sws_scale(s.scale, source, stride, 0, s.settings.height, s.frame->data, s.frame->linesize);
    s.frame->pts = s.next++;
    s.encode(s.frame);
}

void VideoEncoder::finish() {
    State& s = *state;
    // The delayed packets must be written before the trailer. After this the encoder takes no more
    // frames, and a later addFrame throws.
    s.encode(nullptr);
    check(av_write_trailer(s.format), "writing");
    // Closing flushes what is still buffered, so a write error such as a full disk may show only
    // here.
    check(avio_closep(&s.format->pb), "writing");
    s.opened = false;
    if (s.format->pb && s.format->pb->error < 0) check(s.format->pb->error, "writing");
}
