/*
 * Turns the command line of kubiqo-render into a RenderOptions and builds the text that --help
 * prints. ParseRenderOptions walks the arguments once, letting small parsers check one value at a
 * time; a bad value ends the parse with a UsageError. Rules that tie options to each other or to
 * the output name wait until the walk is over, so the order of the options does not matter to
 * them. There the path splits: a turntable is finished by finishTurntableOptions, a still by the
 * rest of ParseRenderOptions. The ranges parseWhole checks come from the same table of settings
 * that supplies the usage lines.
 */
#include "renderoptions.h"

#include "model/namedsizes.h"
#include "scene/glbmp.h"
#include "shot/shotsettings.h"
#include "shot/turntable.h"

#include <QFile>
#include <QRegularExpression>

// Takes both spellings of a value. For "--size=800x600" it cuts the text after the sign and leaves
// index alone; for "--size 800x600" it moves index onto the value, so that the caller's loop steps
// past it rather than reading it as a file name. The following argument is taken whatever it looks
// like, a leading dash included. "--back=" gives an empty value, not an error.
QString RenderOptionValue(const QStringList& arguments, int& index, const QString& name) {
    const QString& argument = arguments[index];
    if (argument.startsWith(name + '=')) return argument.mid(name.size() + 1);
    if (index + 1 >= arguments.size()) throw UsageError(name + QStringLiteral(" needs a value"));
    return arguments[++index];
}

// The equals sign is part of the test so that an option whose name merely begins with another's is
// not mistaken for it: "--spine=40" is --spine, "--spines" is not.
bool IsRenderOption(const QString& argument, const QString& name) {
    return argument == name || argument.startsWith(name + '=');
}

namespace {
// The names --size takes, as "square (1080x1080), ...".
QString sizeNames() {
    QStringList names;
    for (const NamedPictureSize& named : NamedPictureSizes())
        names
            << QStringLiteral("%1 (%2x%3)").arg(named.name).arg(named.size.width()).arg(named.size.height());
    return names.join(QStringLiteral(", "));
}

// Both bounds are allowed values. toInt reports failure for empty text, a fraction or a number too
// large for int, so ok is tested before the value counts.
int parseInteger(const QString& option, const QString& text, int minimum, int maximum) {
    bool ok = false;
    const int value = text.toInt(&ok);
    // The user's text is filled in last: each arg() call scans the whole string again, and a "%2"
    // typed by the user would otherwise be taken for a placeholder.
    if (!ok || value < minimum || value > maximum)
        throw UsageError(QStringLiteral("%1 needs a whole number from %2 to %3, not \"%4\"")
                             .arg(option)
                             .arg(minimum)
                             .arg(maximum)
                             .arg(text));
    return value;
}

// Names are tried first, then WIDTHxHEIGHT. There is no upper limit on the size here beyond the
// nine digits of the pattern.
QSize parseSize(const QString& text) {
    if (const std::optional<QSize> named = PictureSizeNamed(text)) return *named;
    // Nine digits at most keep each number below the int limit (999999999 against 2147483647), so
    // the toInt calls below cannot overflow.
    static const QRegularExpression pattern(QStringLiteral("^(\\d{1,9})[xX](\\d{1,9})$"));
    const QRegularExpressionMatch match = pattern.match(text);
    // Text that does not match becomes 0 by 0 and is refused by the same test as a typed "0x600".
    const int width = match.hasMatch() ? match.captured(1).toInt() : 0;
    const int height = match.hasMatch() ? match.captured(2).toInt() : 0;
    if (width < 1 || height < 1)
        throw UsageError(QStringLiteral("--size needs WIDTHxHEIGHT in pixels, each at least 1, or one of %1; "
                                        "not \"%2\"")
                             .arg(sizeNames(), text));
    return {width, height};
}

// A whole number within the range the table of settings gives the option.
int parseWhole(const QString& option, const QStringList& arguments, int& index) {
    // The table's answer is dereferenced unchecked, so parseWhole may be called only with options
    // the table holds. --jobs and --thumbnail call parseInteger with ranges of their own instead.
    const ShotSetting& setting = *ShotSettingOfOption(option);
    return parseInteger(option, RenderOptionValue(arguments, index, option), setting.minimum,
                        setting.maximum);
}

// Whether the key light stands on the left.
bool parseLightSide(const QString& text) {
    // The word must match whole, in any case: "LEFT" passes, "l" and an empty value are refused.
    // The other word parsers below follow the same rule.
    if (text.compare(QLatin1String("left"), Qt::CaseInsensitive) == 0) return true;
    if (text.compare(QLatin1String("right"), Qt::CaseInsensitive) == 0) return false;
    throw UsageError(QStringLiteral("--light-from needs left or right, not \"%1\"").arg(text));
}

// Whether photos shrunk on the faces are sampled smoothly.
bool parseTextureSampling(const QString& text) {
    if (text.compare(QLatin1String("smooth"), Qt::CaseInsensitive) == 0) return true;
    if (text.compare(QLatin1String("linear"), Qt::CaseInsensitive) == 0) return false;
    throw UsageError(QStringLiteral("--textures needs linear or smooth, not \"%1\"").arg(text));
}

// How the book forms are made.
BookShape parseBookShape(const QString& text) {
    if (text.compare(QLatin1String("block"), Qt::CaseInsensitive) == 0) return BookShape::Block;
    if (text.compare(QLatin1String("bound"), Qt::CaseInsensitive) == 0) return BookShape::Bound;
    throw UsageError(QStringLiteral("--book needs block or bound, not \"%1\"").arg(text));
}

// Seconds a turn takes: a number above 0.
double parseSeconds(const QString& text) {
    bool ok = false;
    const double seconds = text.toDouble(&ok);
    if (!ok || !(seconds > 0) || seconds > TurntableOutput::MaxSeconds)
        throw UsageError(QStringLiteral("--seconds needs a number of seconds above 0 and at most %1, not \"%2\"")
                             .arg(TurntableOutput::MaxSeconds)
                             .arg(text));
    return seconds;
}

// Whether the turntable turns to the left.
bool parseDirection(const QString& text) {
    if (text.compare(QLatin1String("left"), Qt::CaseInsensitive) == 0) return true;
    if (text.compare(QLatin1String("right"), Qt::CaseInsensitive) == 0) return false;
    throw UsageError(QStringLiteral("--direction needs left or right, not \"%1\"").arg(text));
}

// The animation a turntable's output name asks for, or why it asks for none.
AnimationFormat animationFormatOf(const QString& name) {
    const std::optional<AnimationFormat> format = AnimationFormatOfName(name);
    const QString extension = FileExtension(name).toLower();
    // Both texts go in with one arg() call, which does not scan what it has inserted. The frame
    // number's placeholder holds a percent sign itself, so a second call could take it for one of
    // its own.
    if (!format)
        throw UsageError(QStringLiteral("a turntable's output must end in .mp4, .webm, .webp or .gif, or be PNG "
                                        "frames named with %1 where the number goes (frame%1.png), not \"%2\"")
                             .arg(QLatin1String(AnimationFrameNumber()), name));
    // PngFrames alone does not settle the extension, so it is compared here, in lower case:
    // "frame%04d.PNG" passes.
    if (*format == AnimationFormat::PngFrames && extension != QLatin1String(".png"))
        throw UsageError(QStringLiteral("%1 numbers PNG frames: the output must end in .png (a video or an animated "
                                        "picture is one file, without %1), not \"%2\"")
                             .arg(QLatin1String(AnimationFrameNumber()), name));
    return *format;
}

QString parseFormat(const QString& text) {
    // The dot is optional and case is ignored: "PNG" and ".png" both become ".png", the form in
    // which output extensions are compared later on.
    const QString extension = (text.startsWith('.') ? text : '.' + text).toLower();
    if (!IsRenderOutputExtension(extension))
        throw UsageError(QStringLiteral("--format needs png, jpg, bmp, tga or gif, not \"%1\"").arg(text));
    return extension;
}
} // namespace

// Expects the extension in lower case with its dot. --format and the output name are both checked
// against this one list, so a still format added here is accepted in both places.
bool IsRenderOutputExtension(const QString& extension) {
    static const QStringList known = {".jpg", ".bmp", ".png", ".tga", ".gif"};
    return known.contains(extension);
}

namespace {
// A turntable's options once all are read: its output names the animation.
RenderOptions finishTurntableOptions(RenderOptions options, const QString& format) {
    if (options.toStandardOutput) throw UsageError(QStringLiteral("a turntable needs an output file, not \"-\""));
    // Must come before the --format test: --thumbnail has already set format to ".png" by now, and
    // the message would otherwise blame a --format the user never typed.
    if (options.thumbnail > 0) throw UsageError(QStringLiteral("--thumbnail does not go with --turntable"));
    if (!format.isEmpty())
        throw UsageError(QStringLiteral("a turntable's format is its output's extension: leave out --format"));
    const QString problem = TurntableProblem(options.turntable);
    if (!problem.isEmpty()) throw UsageError(problem);
    // Repeated from the still's path, which a turntable leaves before reaching its own test.
    if (options.spinePixels > 0 && options.wrapPath.isEmpty())
        throw UsageError(QStringLiteral("--spine needs --wrap"));
    const AnimationFormat animation = animationFormatOf(options.outputPath);
    if (options.transparent && !AnimationKeepsAlpha(animation))
        throw UsageError(QStringLiteral("--transparent needs .webm, .webp, .gif or PNG frames: MP4 (H.264) has no "
                                        "alpha"));
    options.animation = animation;
    options.format = animation == AnimationFormat::PngFrames ? QStringLiteral(".png")
                                                             : FileExtension(options.outputPath).toLower();
    return options;
}
} // namespace

// Throws UsageError at the first problem found. An option given twice keeps its last value. The
// result has its names and format filled in only when the parse runs to the end; for Help and
// Version only the action is meant to be read.
RenderOptions ParseRenderOptions(const QList<QByteArray>& rawArguments) {
    QStringList arguments;
    // One decoded string for each raw argument, so an index means the same argument in both lists.
    // The decoded ones are compared and parsed; the raw bytes are kept for the two file names.
    for (const QByteArray& argument : rawArguments)
        arguments << QFile::decodeName(argument);
    RenderOptions options;
    // Indexes rather than texts, because each name is needed both raw and decoded.
    QList<int> positional;
    // The extension --format asks for, empty when it was not given. It is settled after the loop,
    // since the output name may come later.
    QString format;
    QStringList turntableSettings; // options that only a turntable takes
    bool optionsEnded = false;
    for (int i = 0; i < arguments.size(); ++i) {
        const QString& argument = arguments[i];
        // A lone "-" counts as a name, not an option, as it stands for the standard output. After
        // "--" everything is a name, which lets a project be called "-box.kbq".
        if (optionsEnded || !argument.startsWith('-') || argument == "-") {
            positional << i;
        } else if (argument == "--") {
            optionsEnded = true;
        } else if (argument == "--help" || argument == "-h") {
            // Returns at once, so the file names may be missing and later arguments go unread; a
            // bad option before this one has already thrown.
            options.action = RenderOptions::Action::Help;
            return options;
        } else if (argument == "--version") {
            options.action = RenderOptions::Action::Version;
            return options;
        } else if (IsRenderOption(argument, "--size")) {
            options.size = parseSize(RenderOptionValue(arguments, i, "--size"));
        } else if (IsRenderOption(argument, "--quality")) {
            options.quality = parseWhole("--quality", arguments, i);
        } else if (IsRenderOption(argument, "--samples")) {
            options.samples = parseWhole("--samples", arguments, i);
        } else if (IsRenderOption(argument, "--format")) {
            format = parseFormat(RenderOptionValue(arguments, i, "--format"));
        } else if (argument == "--transparent") {
            // Switches are compared whole, so "--transparent=1" ends at the unknown option below.
            options.transparent = true;
        } else if (argument == "--shadow") {
            options.look.Shadow = true;
        } else if (argument == "--reflection") {
            options.look.Reflection = true;
        } else if (argument == "--light") {
            options.look.Light = true;
        } else if (IsRenderOption(argument, "--light-from")) {
            options.look.LightFromLeft = parseLightSide(RenderOptionValue(arguments, i, "--light-from"));
        } else if (IsRenderOption(argument, "--shadow-strength")) {
            options.look.ShadowStrength = parseWhole("--shadow-strength", arguments, i);
        } else if (IsRenderOption(argument, "--shadow-softness")) {
            options.look.ShadowSoftness = parseWhole("--shadow-softness", arguments, i);
        } else if (IsRenderOption(argument, "--contact-shadow")) {
            options.look.ContactShadow = parseWhole("--contact-shadow", arguments, i);
        } else if (IsRenderOption(argument, "--reflection-strength")) {
            options.look.ReflectionStrength = parseWhole("--reflection-strength", arguments, i);
        } else if (IsRenderOption(argument, "--gloss")) {
            options.look.Gloss = parseWhole("--gloss", arguments, i);
        } else if (IsRenderOption(argument, "--lens")) {
            options.look.LensMm = parseWhole("--lens", arguments, i);
        } else if (IsRenderOption(argument, "--textures")) {
            options.look.SmoothTextures = parseTextureSampling(RenderOptionValue(arguments, i, "--textures"));
        } else if (argument == "--fit") {
            options.fit = true;
        } else if (IsRenderOption(argument, "--back")) {
            options.backPath = RenderOptionValue(arguments, i, "--back");
        } else if (IsRenderOption(argument, "--round")) {
            options.round = parseWhole("--round", arguments, i);
        } else if (IsRenderOption(argument, "--book")) {
            options.book = parseBookShape(RenderOptionValue(arguments, i, "--book"));
        } else if (IsRenderOption(argument, "--right")) {
            options.rightPath = RenderOptionValue(arguments, i, "--right");
        } else if (IsRenderOption(argument, "--bottom")) {
            options.bottomPath = RenderOptionValue(arguments, i, "--bottom");
        } else if (argument == "--pages") {
            options.pages = true;
        } else if (IsRenderOption(argument, "--wrap")) {
            options.wrapPath = RenderOptionValue(arguments, i, "--wrap");
        } else if (IsRenderOption(argument, "--spine")) {
            options.spinePixels = parseWhole("--spine", arguments, i);
        } else if (IsRenderOption(argument, "--thumbnail")) {
            options.thumbnail =
                parseInteger("--thumbnail", RenderOptionValue(arguments, i, "--thumbnail"), 16, 4096);
        } else if (IsRenderOption(argument, "--turntable")) {
            // Not noted in turntableSettings: this is the option the noted ones depend on.
            options.turntable.Frames = parseWhole("--turntable", arguments, i);
        } else if (IsRenderOption(argument, "--seconds")) {
            options.turntable.Seconds = parseSeconds(RenderOptionValue(arguments, i, "--seconds"));
            turntableSettings << "--seconds";
        } else if (IsRenderOption(argument, "--turns")) {
            options.turntable.Turns = parseWhole("--turns", arguments, i);
            turntableSettings << "--turns";
        } else if (IsRenderOption(argument, "--direction")) {
            options.turntable.Left = parseDirection(RenderOptionValue(arguments, i, "--direction"));
            turntableSettings << "--direction";
        } else if (IsRenderOption(argument, "--jobs")) {
            options.jobs = parseInteger("--jobs", RenderOptionValue(arguments, i, "--jobs"), 1, 256);
            turntableSettings << "--jobs";
        } else if (IsRenderOption(argument, "--frame")) {
            options.frame.fitBox = true;
            options.frame.marginPercent = parseWhole("--frame", arguments, i);
        } else {
            throw UsageError(QStringLiteral("unknown option \"%1\"").arg(argument));
        }
    }
    // Checked before the indexes are used below; a third name is refused as well as a missing one.
    if (positional.size() != 2)
        throw UsageError(QStringLiteral("a project file and an output file are needed"));
    options.projectName = rawArguments[positional[0]];
    options.projectPath = arguments[positional[0]];
    options.outputName = rawArguments[positional[1]];
    options.outputPath = arguments[positional[1]];
    options.toStandardOutput = options.outputName == "-";
    if (options.thumbnail > 0) {
        if (!format.isEmpty() && format != ".png") throw UsageError(QStringLiteral("--thumbnail writes PNG"));
        // A file manager names the output as it likes: a thumbnail is PNG whatever its name.
        format = QStringLiteral(".png");
        // Set after the loop, so it replaces --size wherever that stood: "--thumbnail 256 --size
        // 1920x1080" gives 256x256. A margin given with --frame stays.
        options.size = QSize(options.thumbnail, options.thumbnail);
        options.frame.fitBox = true;
    }
    // Has to leave before the still's tests, which would refuse names such as "spin.webm".
    if (options.turntable.on()) return finishTurntableOptions(options, format);
    // Names the first such option as typed: "--turns 2 --jobs 4" complains about --turns.
    if (!turntableSettings.isEmpty())
        throw UsageError(QStringLiteral("%1 needs --turntable").arg(turntableSettings.first()));
    const QString extension = FileExtension(options.outputPath).toLower();
    // MP4, WebM and WebP are written only as turntables (a .gif or a .png is a still without one).
    const std::optional<AnimationFormat> animated = AnimationFormatOfName(options.outputPath);
    // Applies only without --format: "box.mp4" with "--format png" is a still under an odd name.
    // "frame%04d.png" is let through as a still too.
    if (!options.toStandardOutput && format.isEmpty() && animated && *animated != AnimationFormat::PngFrames &&
        *animated != AnimationFormat::Gif)
        throw UsageError(QStringLiteral("%1 is an animation: it needs --turntable FRAMES").arg(options.outputPath));
    if (options.toStandardOutput) {
        if (format.isEmpty()) throw UsageError(QStringLiteral("output to \"-\" needs --format"));
        // From here outputPath is a label for messages, not a path to open; toStandardOutput and
        // outputName still tell where the picture goes.
        options.outputPath = QStringLiteral("standard output");
    } else if (format.isEmpty()) {
        if (!IsRenderOutputExtension(extension))
            throw UsageError(QStringLiteral("the output name must end in .jpg, .bmp, .png, .tga or .gif, or "
                                            "--format must name the format"));
        // Already in lower case, so "Box.JPG" gives ".jpg".
        format = extension;
    } else if (IsRenderOutputExtension(extension) && extension != format) {
        throw UsageError(QStringLiteral("--format %1 does not match the output name %2")
                             .arg(format.mid(1), options.outputPath));
    }
    // An empty value, as from "--wrap=", counts as no wrap cover.
    if (options.spinePixels > 0 && options.wrapPath.isEmpty())
        throw UsageError(QStringLiteral("--spine needs --wrap"));
    options.format = format;
    // Tests the settled format rather than the name, which covers the standard output and names
    // without a known extension.
    if (options.transparent && format != ".png" && format != ".tga" && format != ".gif")
        throw UsageError(QStringLiteral("--transparent needs a .png, .tga or .gif output"));
    return options;
}

QString RenderUsageText() {
    // The ranges of --jobs and --thumbnail are typed out here and again in ParseRenderOptions, and
    // the exit statuses repeat RenderExit; a change to one needs the other.
    const QString usage =
        QStringLiteral("Usage: kubiqo-render [options] PROJECT.kbq OUTPUT\n"
                       "Draws a Kubiqo project as the program's view shows it and writes it to OUTPUT.\n"
                       "The extension of OUTPUT chooses the format: .jpg, .bmp, .png, .tga or .gif;\n"
                       "with --turntable .mp4, .webm, .webp or .gif, or PNG frames for a name with %04d.\n"
                       "OUTPUT \"-\" is the standard output and needs --format. An OUTPUT that exists and\n"
                       "is not a regular file (a named pipe, a device) is written to, not replaced.\n"
                       "\n"
                       "Options:\n"
                       "%1"
                       "  --jobs N         with --turntable: draw N frames at a time (1..256; default: 1)\n"
                       "  --thumbnail SIZE a square PNG SIZE pixels a side (16..4096) of the box fitted\n"
                       "                   into it as --frame does, drawn fast for a file manager's preview\n"
                       "  --help           show this text\n"
                       "  --version        show the version\n"
                       "\n"
                       "Exit status: 0 written; 1 the output could not be written; 2 usage error;\n"
                       "3 the project cannot be read; 4 a photo of the project cannot be loaded;\n"
                       "5 the size (or sample count) is beyond what the GL implementation can render.\n");
    QString settings;
    for (const ShotSetting& setting : ShotSettings())
        settings += setting.usageLines();
    // Not arg(): the text names the frame number's placeholder %04d.
    return QString(usage).replace(QLatin1String("%1"), settings);
}
