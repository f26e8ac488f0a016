// kubiqo-video: raw RGBA frames on standard input, width x height x 4 bytes each, top row first,
// into an MP4 (H.264) or WebM (VP9) file. kubiqo-render starts it for its turntables.
#include "videoencoder.h"

extern "C" {
#include <libavutil/log.h>
}

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>
#include <vector>

namespace {
enum Exit { Written = 0, NotWritten = 1, Usage = 2 };

const char* const UsageText =
    "Usage: kubiqo-video --size WxH --rate FPS --format mp4|webm [--alpha] [--quality N] OUTPUT\n"
    "Reads raw RGBA frames (W x H x 4 bytes each, top row first) from standard input until it\n"
    "ends and writes them as a video: mp4 is H.264 (yuv420p, the index at the start), webm is\n"
    "VP9 (yuva420p with --alpha). W and H must be even. --quality 1..100 (default 70).\n"
    "Exit status: 0 written; 1 not written (a half frame, an encoder or write error); 2 usage.\n"
    "OUTPUT is removed again when it could not be written whole.\n";

// Called only before the encoder exists: std::exit does not unwind the stack, so an open encoder
// would not be destroyed. A usage error therefore leaves the output path untouched.
[[noreturn]] void usage(const std::string& message) {
    std::fprintf(stderr, "kubiqo-video: %s\n\n%s", message.c_str(), UsageText);
    std::exit(Usage);
}

int wholeNumber(const std::string& text, const char* option, int minimum, int maximum) {
    char* end = nullptr;
    errno = 0;
    const long value = std::strtol(text.c_str(), &end, 10);
    // Each test catches something of its own: an empty text would otherwise count as 0, `*end`
    // finds trailing characters as in "64k", and errno tells of a number too large for long. The
    // range is checked before the value is narrowed to int.
    if (text.empty() || *end || errno || value < minimum || value > maximum)
        usage(std::string(option) + " needs a whole number from " + std::to_string(minimum) + " to " +
              std::to_string(maximum) + ", not \"" + text + "\"");
    return int(value);
}

// Reads exactly `size` bytes; false at the end of the input before the first byte. Exits on a
// frame cut short or a read error.
bool readFrame(std::vector<uint8_t>& frame) {
    size_t done = 0;
    while (done < frame.size()) {
        // A pipe may hand over less than was asked for, so the reads go on until the frame is
        // full; at 1920x1080 that is 8294400 bytes. The end of input is a normal end only between
        // two frames.
        const ssize_t got = ::read(STDIN_FILENO, frame.data() + done, frame.size() - done);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) throw VideoError(std::string("reading the frames: ") + std::strerror(errno));
        if (got == 0) {
            if (done == 0) return false;
            throw VideoError("the input ended within a frame");
        }
        done += size_t(got);
    }
    return true;
}
} // namespace

int main(int argc, char** argv) {
    // Writing to a pipe whose reader has gone, such as standard error, then returns an error
    // instead of killing the process before the output is removed.
    std::signal(SIGPIPE, SIG_IGN);
    // The libraries' own chatter stays out; their errors come through.
    av_log_set_level(AV_LOG_ERROR);
    VideoSettings settings;
    std::string output, format;
    bool rateGiven = false;
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i];
        // Moves `i` on, so the loop does not take the value for an argument of its own.
        const auto value = [&]() -> std::string {
            if (i + 1 >= argc) usage(argument + " needs a value");
            return argv[++i];
        };
        if (argument == "--help") {
            std::fputs(UsageText, stdout);
            return Written;
        } else if (argument == "--version") {
            std::printf("kubiqo-video %s\n", KUBIQO_VERSION);
            return Written;
        } else if (argument == "--size") {
            const std::string text = value();
            // Split at the first x: "1920x1080" gives 1920 and 1080, while "1920x1080x3" leaves
            // "1080x3", which wholeNumber refuses.
            const size_t x = text.find('x');
            if (x == std::string::npos) usage("--size needs WIDTHxHEIGHT, not \"" + text + "\"");
            settings.width = wholeNumber(text.substr(0, x), "--size", 2, 16384);
            settings.height = wholeNumber(text.substr(x + 1), "--size", 2, 16384);
            // 4:2:0 video stores one colour sample for every 2x2 pixels.
            if (settings.width % 2 || settings.height % 2) usage("--size needs an even width and height");
        } else if (argument == "--rate") {
            const std::string text = value();
            char* end = nullptr;
            settings.frameRate = std::strtod(text.c_str(), &end);
            // Written as !(rate > 0) so that "nan", which strtod accepts, is refused too.
            if (text.empty() || *end || !(settings.frameRate > 0) || settings.frameRate > 1000)
                usage("--rate needs frames per second above 0 and at most 1000, not \"" + text + "\"");
            rateGiven = true;
        } else if (argument == "--format") {
            format = value();
            if (format != "mp4" && format != "webm") usage("--format needs mp4 or webm, not \"" + format + "\"");
        } else if (argument == "--alpha") {
            settings.alpha = true;
        } else if (argument == "--quality") {
            settings.quality = wholeNumber(value(), "--quality", 1, 100);
        } else if (argument == "--" && i + 2 == argc) {
            // For a name that begins with a dash. It counts only as the last argument but one, so
            // exactly one name follows.
            output = argv[++i];
        } else if (!argument.empty() && argument[0] != '-' && output.empty()) {
            // A second plain name ends in the usage error below, because `output` is no longer
            // empty.
            output = argument;
        } else {
            usage("unknown argument \"" + argument + "\"");
        }
    }
    // A width of 0 means that --size was not given, as accepted sizes start at 2. The rate has a
    // usable default, so it needs a flag.
    if (output.empty() || format.empty() || settings.width == 0 || !rateGiven)
        usage("--size, --rate, --format and OUTPUT are needed");
    settings.webm = format == "webm";
    // Checked after the loop, so --alpha and --format may come in either order.
    if (settings.alpha && !settings.webm) usage("--alpha needs --format webm: H.264 has no alpha");
    try {
        std::vector<uint8_t> frame(size_t(settings.width) * size_t(settings.height) * 4);
        {
            // When an error leaves this block, the encoder is destroyed and its file closed before
            // the handler runs and the output is removed.
            VideoEncoder encoder(output, settings);
            int frames = 0;
            while (readFrame(frame)) {
                encoder.addFrame(frame.data());
                ++frames;
            }
            // The constructor has already written a header, so without this check an empty input
            // would leave a video with no pictures.
            if (frames == 0) throw VideoError("no frame came");
            encoder.finish();
        }
        return Written;
    } catch (const VideoError& error) {
        std::fprintf(stderr, "kubiqo-video: %s: %s\n", output.c_str(), error.what());
    } catch (const std::bad_alloc&) {
        std::fprintf(stderr, "kubiqo-video: out of memory\n");
    }
    // Both handlers end up here; a successful run has returned before.
    std::remove(output.c_str());
    return NotWritten;
}
