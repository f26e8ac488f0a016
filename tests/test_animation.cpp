// Animations written frame by frame: animated WebP, GIF, PNG frames, and MP4 and WebM through
// kubiqo-video. Each keeps what its format keeps, and a write that fails or is dropped leaves
// nothing behind and an old file as it was.
#include "picture/animationwriter.h"
#include "picture/kubiqoerror.h"
#include "picture/videowriter.h"
#include "support/testsupport.h"

#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QProcess>
#include <QTemporaryDir>
#include <functional>
#include <gif_lib.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <random>
#include <vector>
#include <webp/demux.h>

#ifndef KUBIQO_VIDEO_EXE
// Lets the file compile when the build gives no path for the program.
#define KUBIQO_VIDEO_EXE ""
#endif

namespace {

constexpr uint8_t HalfCovered = 128;

// Frame k: a colour of its own, a pixel half covered at (1, 1) as a soft shadow's edge is, and
// the rest opaque; `noise` fills it with random colours that no encoder squeezes much.
std::vector<uint8_t> frameOf(int k, int width, int height, bool noise = false) {
    // Four bytes a pixel, red, green, blue and alpha, in rows without padding, so the stride is
    // width * 4.
    std::vector<uint8_t> pixels(size_t(width) * size_t(height) * 4);
    // Seeded by the frame number, so a frame's noise is the same whenever it is asked for and
    // differs from its neighbours'.
    std::mt19937 random(unsigned(k + 1));
    for (size_t i = 0; i < pixels.size(); i += 4) {
        // Frame 2 is (80, 140, 90). Up to frame 6 the values stay within a byte; frame 7 would be
        // 280 and -10, which the casts wrap to 24 and 246.
        pixels[i] = uint8_t(noise ? random() : 40 * k);
        pixels[i + 1] = uint8_t(noise ? random() : 200 - 30 * k);
        pixels[i + 2] = uint8_t(noise ? random() : 90);
        pixels[i + 3] = 255;
    }
    // Row 1 starts after width pixels, so in a frame 16 wide this is byte 68. A frame must be at
    // least 4 wide and 2 high for this pixel and the uncovered one to lie where they are meant to.
    uint8_t* soft = &pixels[(size_t(width) + 1) * 4];
    soft[0] = 20, soft[1] = 40, soft[2] = 60, soft[3] = HalfCovered;
    pixels[(size_t(width) + 3) * 4 + 3] = 0; // (3, 1) uncovered
    return pixels;
}

// For PNG frames the name is a pattern and not a file: the files themselves get their names from
// AnimationFrameName.
struct Format {
    AnimationFormat format;
    const char* name; // the output's name in the folder
};

const std::vector<Format>& allFormats() {
    static const std::vector<Format> formats = {{AnimationFormat::Webp, "turn.webp"},
                                                {AnimationFormat::Gif, "turn.gif"},
                                                {AnimationFormat::PngFrames, "turn%04d.png"},
                                                {AnimationFormat::Mp4, "turn.mp4"},
                                                {AnimationFormat::Webm, "turn.webm"}};
    return formats;
}

// The video writer is made directly because it needs the path of the program that encodes; the
// other formats need only their format.
std::unique_ptr<AnimationWriter> writerOf(AnimationFormat format) {
    if (format == AnimationFormat::Mp4 || format == AnimationFormat::Webm)
        return std::make_unique<VideoAnimationWriter>(QStringLiteral(KUBIQO_VIDEO_EXE), format);
    return MakeAnimationWriter(format);
}

AnimationSettings settingsOf(int width, int height, int frames, bool transparent, int quality = 70) {
    AnimationSettings settings;
    settings.width = width;
    settings.height = height;
    // Four frames a second make 250 ms a frame, which the WebP test sees as end times and the GIF
    // test as a delay of 25 hundredths. Change it and both expectations change.
    settings.frameRate = 4;
    settings.frames = frames;
    settings.transparent = transparent;
    settings.quality = quality;
    return settings;
}

// Writes `frames` frames; the first error's message, or empty.
QString writeAnimation(AnimationWriter& writer, const QString& path, const AnimationSettings& settings,
                       bool noise = false) {
    // An error leaves without finish or abort, so clearing up is then left to the writer's
    // destructor. Tests that look at the folder afterwards destroy the writer first.
    try {
        writer.open(path, settings);
        // Each frame's pixels live only until its addFrame call returns, so a writer may not keep
        // the pointer.
        for (int k = 0; k < settings.frames; ++k)
            writer.addFrame(frameOf(k, settings.width, settings.height, noise).data(), settings.width * 4);
        writer.finish();
    } catch (const KubiqoError& error) {
        return error.message();
    }
    return QString();
}

// The frames of an animated WebP, as RGBA, with their end times in milliseconds.
struct DecodedWebp {
    std::vector<std::vector<uint8_t>> frames;
    std::vector<int> timestamps;
    int width = 0, height = 0;
};
DecodedWebp decodeWebp(const QByteArray& bytes) {
    DecodedWebp decoded;
    // WebPData only points into the bytes and copies nothing, so they have to outlive the decoder.
    WebPData data{reinterpret_cast<const uint8_t*>(bytes.constData()), size_t(bytes.size())};
    WebPAnimDecoderOptions options;
    // The init call fills in every option with its default, so the colour mode has to be set after
    // it.
    WebPAnimDecoderOptionsInit(&options);
    options.color_mode = MODE_RGBA;
    WebPAnimDecoder* decoder = WebPAnimDecoderNew(&data, &options);
    // Bytes that are no WebP give a result without frames, which fails the caller's count.
    if (!decoder) return decoded;
    WebPAnimInfo info;
    WebPAnimDecoderGetInfo(decoder, &info);
    decoded.width = int(info.canvas_width), decoded.height = int(info.canvas_height);
    while (WebPAnimDecoderHasMoreFrames(decoder)) {
        uint8_t* pixels = nullptr;
        int timestamp = 0;
        if (!WebPAnimDecoderGetNext(decoder, &pixels, &timestamp)) break;
        // The decoder owns these pixels and draws the next frame over them, so each frame is
        // copied out before going on.
        decoded.frames.emplace_back(pixels, pixels + size_t(decoded.width) * size_t(decoded.height) * 4);
        decoded.timestamps.push_back(timestamp);
    }
    WebPAnimDecoderDelete(decoder);
    return decoded;
}

// Each test gets a folder of its own, removed with the fixture. entries() includes hidden files,
// so a temporary file with a leading dot is noticed too, and QDir sorts by name, so the lists can
// be compared directly.
class AnimationTest : public testing::Test {
  protected:
    QString path(const QString& name) const { return dir.filePath(name); }
    QStringList entries() const { return QDir(dir.path()).entryList(QDir::Files | QDir::Hidden); }
    QTemporaryDir dir;
};

} // namespace

TEST(AnimationFormat, TheOutputsNameChoosesIt) {
    EXPECT_EQ(AnimationFormatOfName("a/turn.MP4"), AnimationFormat::Mp4);
    EXPECT_EQ(AnimationFormatOfName("turn.webm"), AnimationFormat::Webm);
    EXPECT_EQ(AnimationFormatOfName("turn.webp"), AnimationFormat::Webp);
    EXPECT_EQ(AnimationFormatOfName("turn.gif"), AnimationFormat::Gif);
    EXPECT_EQ(AnimationFormatOfName("frames/turn%04d.png"), AnimationFormat::PngFrames);
    // Without a number pattern a PNG name means a single picture, not an animation.
    EXPECT_EQ(AnimationFormatOfName("turn.png"), std::nullopt);
    EXPECT_EQ(AnimationFormatOfName("turn.jpg"), std::nullopt);
    EXPECT_EQ(AnimationFrameName("f/turn%04d.png", 7), "f/turn0007.png");
    // The pattern pads to at least four digits and cuts nothing off, so a fifth digit is kept.
    EXPECT_EQ(AnimationFrameName("turn%04d.png", 12345), "turn12345.png");
}

// Lossless at quality 100 and lossy below, the alpha stays exact: a soft shadow's half covered
// edge stays half covered, the frames come at the frame rate.
TEST_F(AnimationTest, WebpKeepsEveryFrameAndTheAlpha) {
    for (const int quality : {100, 70}) {
        SCOPED_TRACE(quality);
        const QString name = path(QStringLiteral("turn%1.webp").arg(quality));
        const std::unique_ptr<AnimationWriter> writer = MakeAnimationWriter(AnimationFormat::Webp);
        ASSERT_EQ(writeAnimation(*writer, name, settingsOf(16, 12, 4, true, quality)), QString());
        const DecodedWebp decoded = decodeWebp(readFile(name));
        // The checks below index four frames, so a wrong count has to stop the test here.
        ASSERT_EQ(decoded.frames.size(), 4u);
        EXPECT_EQ(decoded.width, 16);
        EXPECT_EQ(decoded.height, 12);
        // A timestamp is the end of its frame, so the first is 250 and not 0.
        EXPECT_EQ(decoded.timestamps, (std::vector<int>{250, 500, 750, 1000}));
        for (int k = 0; k < 4; ++k) {
            const std::vector<uint8_t> wanted = frameOf(k, 16, 12);
            const uint8_t* soft = &decoded.frames[size_t(k)][(16 + 1) * 4];
            EXPECT_EQ(soft[3], HalfCovered) << k;
            EXPECT_EQ(decoded.frames[size_t(k)][(16 + 3) * 4 + 3], 0) << k;
            // Byte 5 * 4 * 16 = 320 starts pixel (0, 5), an opaque one away from the two special
            // pixels; its alpha is byte 323.
            EXPECT_EQ(decoded.frames[size_t(k)][5 * 4 * 16 + 3], 255) << k;
            // Quality 100 has to give the colours back exactly, while lossy coding may shift them
            // a little. Red and green are compared because they change from frame to frame; blue
            // is the same in each.
            const int tolerance = quality == 100 ? 0 : 12;
            EXPECT_NEAR(decoded.frames[size_t(k)][5 * 4 * 16 + 0], wanted[5 * 4 * 16 + 0], tolerance) << k;
            EXPECT_NEAR(decoded.frames[size_t(k)][5 * 4 * 16 + 1], wanted[5 * 4 * 16 + 1], tolerance) << k;
        }
    }
}

TEST_F(AnimationTest, PngFramesAreNumberedRgbaFilesAndNothingElse) {
    const std::unique_ptr<AnimationWriter> writer = MakeAnimationWriter(AnimationFormat::PngFrames);
    ASSERT_EQ(writeAnimation(*writer, path("turn%04d.png"), settingsOf(16, 12, 3, true)), QString());
    EXPECT_EQ(entries(), (QStringList{"turn0000.png", "turn0001.png", "turn0002.png"}));
    for (int k = 0; k < 3; ++k) {
        const QImage frame = QImage(path(AnimationFrameName("turn%04d.png", k))).convertToFormat(QImage::Format_RGBA8888);
        ASSERT_EQ(frame.size(), QSize(16, 12));
        EXPECT_TRUE(frame.hasAlphaChannel());
        EXPECT_EQ(qAlpha(frame.pixel(1, 1)), HalfCovered);
        EXPECT_EQ(qAlpha(frame.pixel(3, 1)), 0);
        // A plain opaque pixel tells the frames apart: frame 2 has to read (80, 140, 90), so files
        // written in the wrong order fail.
        EXPECT_EQ(frame.pixel(5, 5), qRgba(40 * k, 200 - 30 * k, 90, 255));
    }
}

// One palette for all frames; a transparent colour only when transparency is asked for; the
// frames loop.
TEST_F(AnimationTest, GifHasEveryFrameAndATransparentColourOnlyWhenAsked) {
    for (const bool transparent : {false, true}) {
        SCOPED_TRACE(transparent);
        const QString name = path(transparent ? "clear.gif" : "opaque.gif");
        const std::unique_ptr<AnimationWriter> writer = MakeAnimationWriter(AnimationFormat::Gif);
        ASSERT_EQ(writeAnimation(*writer, name, settingsOf(16, 12, 5, transparent)), QString());
        int error = 0;
        GifFileType* gif = DGifOpenFileName(QFile::encodeName(name).constData(), &error);
        ASSERT_TRUE(gif);
        // Opening reads only the header and the shared palette; the slurp reads the frames, so it
        // has to come before ImageCount and SavedImages are used.
        ASSERT_EQ(DGifSlurp(gif), GIF_OK);
        EXPECT_EQ(gif->ImageCount, 5);
        EXPECT_TRUE(gif->SColorMap);
        for (int k = 0; k < gif->ImageCount; ++k) {
            EXPECT_FALSE(gif->SavedImages[k].ImageDesc.ColorMap) << "one palette for the whole animation";
            GraphicsControlBlock control;
            // This call fails for a frame without a control block, so it also checks that each
            // frame has one of its own.
            ASSERT_EQ(DGifSavedExtensionToGCB(gif, k, &control), GIF_OK);
            EXPECT_EQ(control.TransparentColor != NO_TRANSPARENT_COLOR, transparent);
            // GIF counts delays in hundredths of a second: 100 / 4 frames a second = 25.
            EXPECT_EQ(control.DelayTime, 25);
            // An uncovered pixel is transparent only in a transparent GIF, a half covered one not.
            const GifByteType* row = gif->SavedImages[k].RasterBits + 16;
            // RasterBits has one palette index a pixel, so adding 16 skips row 0 of a full-size
            // frame. Without transparency TransparentColor is -1, which no index can equal, so the
            // comparison is false as it should be.
            EXPECT_EQ(row[3] == control.TransparentColor, transparent);
            EXPECT_NE(row[1], control.TransparentColor);
        }
        bool loops = false;
        for (int i = 0; i < gif->SavedImages[0].ExtensionBlockCount; ++i) {
            // The block that makes viewers loop is written ahead of the first frame, and giflib
            // files such blocks under the frame that follows them.
            const ExtensionBlock& block = gif->SavedImages[0].ExtensionBlocks[i];
            loops = loops || (block.Function == APPLICATION_EXT_FUNC_CODE && block.ByteCount == 11 &&
                              std::memcmp(block.Bytes, "NETSCAPE2.0", 11) == 0);
        }
        EXPECT_TRUE(loops);
        DGifCloseFile(gif, &error);
    }
}

// kubiqo-video's MP4 plays back as the frames given, at their size; WebM keeps the alpha.
TEST_F(AnimationTest, VideosDecodeBackToTheirFrames) {
    // Checked first, so that a program that was not built shows up as that and not as a failed
    // write.
    ASSERT_TRUE(QFileInfo(QStringLiteral(KUBIQO_VIDEO_EXE)).isExecutable());
    struct Case {
        AnimationFormat format;
        const char* name;
        bool transparent;
    };
    for (const Case& c : {Case{AnimationFormat::Mp4, "turn.mp4", false}, Case{AnimationFormat::Webm, "turn.webm", true}}) {
        SCOPED_TRACE(c.name);
        VideoAnimationWriter writer(QStringLiteral(KUBIQO_VIDEO_EXE), c.format);
        ASSERT_EQ(writeAnimation(writer, path(c.name), settingsOf(32, 24, 7, c.transparent)), QString());
        QProcess probe;
        // Counting makes ffprobe decode the whole stream, so nb_read_frames is the number of
        // frames that really play and not a figure taken from the header. The output is one
        // key=value line for each entry.
        probe.start("ffprobe", {"-v", "error", "-count_frames", "-select_streams", "v:0", "-show_entries",
                                "stream=codec_name,width,height,nb_read_frames:stream_tags=alpha_mode", "-of",
                                "default=noprint_wrappers=1", path(c.name)});
        ASSERT_TRUE(probe.waitForFinished(60000));
        const QString shown = QString::fromUtf8(probe.readAllStandardOutput());
        // The line end is part of the search, as "width=32" alone would also be found in
        // "width=320".
        EXPECT_TRUE(shown.contains("width=32\n")) << shown.toStdString();
        EXPECT_TRUE(shown.contains("height=24\n")) << shown.toStdString();
        EXPECT_TRUE(shown.contains("nb_read_frames=7\n")) << shown.toStdString();
        EXPECT_TRUE(shown.contains(c.format == AnimationFormat::Mp4 ? "codec_name=h264" : "codec_name=vp9"));
        // The tag has to be there for the WebM and absent for the opaque MP4.
        EXPECT_EQ(shown.contains("alpha_mode=1"), c.transparent) << shown.toStdString();
        // The index at the start: "moov" before "mdat".
        if (c.format == AnimationFormat::Mp4) {
            const QByteArray bytes = readFile(path(c.name));
            EXPECT_LT(bytes.indexOf("moov"), bytes.indexOf("mdat"));
        }
    }
    EXPECT_EQ(entries(), (QStringList{"turn.mp4", "turn.webm"})) << "no temporary file stays";
}

// Frames are encoded as they come: a 4K turntable must not gather a gigabyte of them in the
// encoder's look-ahead. The test's only large child is this kubiqo-video.
TEST_F(AnimationTest, A4kVideoIsEncodedInBoundedMemory) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the sanitizer's shadow and quarantine are not the encoder's memory";
#endif
    // One RGBA frame of 3840 x 2160 is about 31.6 MiB, so all 16 would be some 506 MiB, well over
    // the limit below.
    VideoAnimationWriter writer(QStringLiteral(KUBIQO_VIDEO_EXE), AnimationFormat::Mp4);
    ASSERT_EQ(writeAnimation(writer, path("turn.mp4"), settingsOf(3840, 2160, 16, false)), QString());
    // Only children that have ended and been waited for are counted here, so the animation must be
    // finished before asking. On Linux ru_maxrss is in KiB and is that of the largest child, not a
    // sum.
    rusage children{};
    ASSERT_EQ(getrusage(RUSAGE_CHILDREN, &children), 0);
    const long peakMiB = children.ru_maxrss / 1024;
    EXPECT_GT(peakMiB, 24) << "the encoder's frame was not counted";
    EXPECT_LT(peakMiB, 300);
}

TEST_F(AnimationTest, AVideoWithoutKubiqoVideoSaysWhatIsMissing) {
    VideoAnimationWriter writer(QString(), AnimationFormat::Mp4);
    const QString message = writeAnimation(writer, path("turn.mp4"), settingsOf(16, 12, 2, false));
    EXPECT_TRUE(message.contains("kubiqo-video (package kubiqo-video)")) << message.toStdString();
    EXPECT_TRUE(entries().isEmpty());
    EXPECT_EQ(FindVideoProgram(QFileInfo(QStringLiteral(KUBIQO_VIDEO_EXE)).absolutePath()),
              QFileInfo(QStringLiteral(KUBIQO_VIDEO_EXE)).absoluteFilePath())
        << "found beside the program first";
}

// Dropped half way (a cancel, a failed frame): no file, no temporary file, the old file as it was.
TEST_F(AnimationTest, ADroppedAnimationLeavesNothingAndTheOldFile) {
    for (const Format& format : allFormats()) {
        SCOPED_TRACE(format.name);
        const QString name = path(format.name);
        // For PNG frames the file in the way is the one that frame 0 would replace, since the name
        // itself is only a pattern.
        const QString old = format.format == AnimationFormat::PngFrames ? AnimationFrameName(name, 0) : name;
        writeFile(old, "old");
        {
            const std::unique_ptr<AnimationWriter> writer = writerOf(format.format);
            const AnimationSettings settings = settingsOf(16, 12, 4, false);
            writer->open(name, settings);
            // Two of the four frames are handed over before the abort. For PNG frames that
            // includes frame 0, whose old file must still be untouched.
            for (int k = 0; k < 2; ++k)
                writer->addFrame(frameOf(k, 16, 12).data(), 16 * 4);
            writer->abort();
        }
        // Looked at after the block, so the writer is already destroyed and anything its
        // destructor leaves or removes is counted.
        EXPECT_EQ(entries(), QStringList{QFileInfo(old).fileName()});
        EXPECT_EQ(readFile(old), "old");
        // Leaves the folder empty for the next format, whose list of entries must hold only its
        // own old file.
        QFile::remove(old);
    }
}

// A full disk: the write fails with a message, nothing is left, the old file stays as it was.
TEST_F(AnimationTest, AFullDiskLeavesTheOldFile) {
    for (const Format& format : allFormats()) {
        SCOPED_TRACE(format.name);
        const QString name = path(format.name);
        const QString old = format.format == AnimationFormat::PngFrames ? AnimationFrameName(name, 0) : name;
        writeFile(old, "old");
        QString message;
        {
            const std::unique_ptr<AnimationWriter> writer = writerOf(format.format);
            // Made after the old file is written. Locals are destroyed in reverse order, so the
            // limit goes before the writer does, and the writer's destructor runs without it.
            const FileSizeLimit full(3000);
            // Noise keeps the output from shrinking under the limit: each frame carries 64 x 48 x
            // 3 = 9216 random colour bytes, where six plain frames could squeeze to very little
            // and be written without an error.
            message = writeAnimation(*writer, name, settingsOf(64, 48, 6, false, 100), true);
        }
        EXPECT_FALSE(message.isEmpty());
        EXPECT_EQ(entries(), QStringList{QFileInfo(old).fileName()});
        EXPECT_EQ(readFile(old), "old");
        QFile::remove(old);
    }
}
