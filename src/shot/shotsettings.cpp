/*
 * Holds the table of settings and the ways to read it: by option name, by batch column and as
 * usage text. ShotSettings builds the table on its first call and hands out the same one
 * afterwards; the two lookups scan it from the top and return a pointer into it, or null.
 * usageLines formats a single row and leaves the line breaking to wrapped. Limits read from the
 * model and defaults read from default-constructed structs keep the text in step with changes made
 * there.
 */
#include "shot/shotsettings.h"

#include "model/pictureframe.h"
#include "model/viewmodel.h"
#include "shot/shot.h"

#include <QStringList>

// The table is a function-local static: it is built once, even when threads race on the first
// call, and lives until the program ends. As it is const and never grows, pointers to its rows
// stay valid that long.
const std::vector<ShotSetting>& ShotSettings() {
    using Kind = ShotSetting::Kind;
    // One range shared by the shadow, reflection, contact shadow and gloss rows, so changing it in
    // the model moves the limits of them all.
    constexpr int percentMin = ViewModel::PercentRange.minimum, percentMax = ViewModel::PercentRange.maximum;
    // These three exist only to be read for their defaults: the initialiser Quality = 70 ends up
    // in the usage text as "default: 70".
    const StudioLook look;
    const ShotOutput output;
    const TurntableOutput turntable;
    // The values of a row are matched to the members of ShotSetting by position: option, column,
    // kind, minimum, maximum, preference key, project field, value name, default, help. Many
    // neighbours are strings, so two swapped ones still compile and only show up as a wrong key or
    // text. A range of 0, 0 means that the row has none. The default is text for the reader and
    // may be prose, as for the lens, so it cannot be parsed as a value.
    static const std::vector<ShotSetting> table = {
        {"--size", "size", Kind::Size, 0, 0, "", "ResultWidth, ResultHeight", "WxH",
         "the project's result size",
         "picture size in pixels, or a size by name: square, portrait, story, landscape or 4k"},
        {"--format", "format", Kind::Choice, 0, 0, "", "", "EXT", "",
         "png, jpg, bmp, tga or gif, whatever OUTPUT is called"},
        {"--samples", "samples", Kind::Whole, 0, 64, "", "", "N", "none",
         "anti-aliasing with N samples: 2, 4, 8 or 16"},
        {"--quality", "quality", Kind::Whole, 1, 100, "", "", "N", QString::number(output.Quality),
         "JPEG quality"},
        {"--transparent", "transparent", Kind::Switch, 0, 0, "", "", "", "",
         "PNG, TGA or GIF: no background, transparent around the box"},
        {"--shadow", "shadow", Kind::Switch, 0, 0, "Shadow", "", "", "",
         "a soft shadow on the floor under the box"},
        {"--reflection", "reflection", Kind::Switch, 0, 0, "Reflection", "", "", "",
         "the box mirrored in the floor, fading out"},
        {"--light", "light", Kind::Switch, 0, 0, "Light", "", "", "",
         "studio light: a key light and a soft fill, the artwork true"},
        {"--light-from", "light_from", Kind::Choice, 0, 0, "LightFromLeft", "", "SIDE",
         look.LightFromLeft ? "left" : "right", "left or right: where the key light stands"},
        {"--shadow-strength", "shadow_strength", Kind::Whole, percentMin, percentMax, "ShadowStrength", "",
         "N", QString::number(look.ShadowStrength), "how dark the shadow is, in percent"},
        {"--shadow-softness", "shadow_softness", Kind::Whole, percentMin, percentMax, "ShadowSoftness", "",
         "N", QString::number(look.ShadowSoftness), "how far the shadow's edge blurs, in percent"},
        {"--reflection-strength", "reflection_strength", Kind::Whole, percentMin, percentMax,
         "ReflectionStrength", "", "N", QString::number(look.ReflectionStrength),
         "how clearly the floor mirrors the box, in percent"},
        {"--contact-shadow", "contact_shadow", Kind::Whole, percentMin, percentMax, "ContactShadow", "", "N",
         QString::number(look.ContactShadow),
         "with --shadow: how dark the tight shadow is where the box meets the floor, in percent"},
        {"--gloss", "gloss", Kind::Whole, percentMin, percentMax, "Gloss", "", "N", QString::number(look.Gloss),
         "the finish of the box, in percent: 0 matte, 100 glossy with a soft white highlight of the key "
         "light (of a light beside the viewer without --light)"},
        {"--lens", "lens", Kind::Whole, ViewModel::LensRange.minimum, ViewModel::LensRange.maximum, "Lens",
         "", "MM", "the view's, about 29",
         "the lens as a full-frame camera's focal length in millimetres; the camera stands back as it "
         "gets longer, so the box keeps its size and its perspective flattens"},
        {"--textures", "textures", Kind::Choice, 0, 0, "SmoothTextures", "", "FILTER", "smooth",
         "linear or smooth: how photos shrunk on the box's faces are sampled; smooth (trilinear "
         "mipmaps) keeps small print sharp and page edges free of moire, linear is the "
         "window's view as it starts"},
        {"--fit", "fit", Kind::Switch, 0, 0, "", "", "", "",
         "first give the box the proportions of its photos, as the window's Box > Fit to photos does"},
        {"--frame", "frame", Kind::Whole, MinFrameMargin, MaxFrameMargin, "", "", "MARGIN", "",
         "fit the box, with its shadow and reflection, into the picture, centred, with MARGIN percent "
         "of the side free on the tighter axis, as the Export dialog's Frame \"Fit the box\" does; "
         "without it the picture is framed as the view"},
        {"--pages", "pages", Kind::Switch, 0, 0, "Page edges", "PageEdges", "", "",
         "books: paper page edges on the fore-edge, top and bottom"},
        {"--wrap", "wrap", Kind::Path, 0, 0, "", "WrapCoverFile", "PICTURE", "",
         "one picture with back, spine and front side by side, cut into the back, side and front photos"},
        {"--spine", "spine", Kind::Whole, 1, 1000000, "", "WrapSpineLeft, WrapSpineRight", "PIXELS",
         "the spine's edges found in the picture, else from the box's width and thickness",
         "the spine's width in the wrap picture, in its middle"},
        {"--turntable", "turntable", Kind::Whole, TurntableOutput::MinFrames, TurntableOutput::MaxFrames, "", "",
         "FRAMES", "",
         "the box turning on its table in FRAMES frames, from the side angle on, as a seamless loop: "
         "OUTPUT ending in .mp4 or .webm (written by kubiqo-video), .webp or .gif, or PNG frames named with "
         "%04d (frame%04d.png)"},
        {"--seconds", "seconds", Kind::Number, 0, int(TurntableOutput::MaxSeconds), "", "", "S",
         QString::number(turntable.Seconds), "with --turntable: the seconds one turn takes, above 0"},
        {"--turns", "turns", Kind::Whole, 1, TurntableOutput::MaxTurns, "", "", "N", QString::number(turntable.Turns),
         "with --turntable: how many turns the frames show"},
        {"--direction", "direction", Kind::Choice, 0, 0, "", "", "SIDE", turntable.Left ? "left" : "right",
         "with --turntable: left or right, the way the box's front turns as seen"},
        {"--back", "back", Kind::Path, 0, 0, "", "BackImageFile", "PHOTO", "the project's, else the front",
         "the photo on the back"},
        {"--round", "round", Kind::Whole, ViewModel::EdgeRoundingRange.minimum,
         ViewModel::EdgeRoundingRange.maximum, "RoundEdges", "EdgeRounding", "PERCENT", "0, sharp",
         "rounded edges and corners, their radius in percent of the box's smallest side; the photos "
         "run on over the rounding"},
        {"--right", "right", Kind::Path, 0, 0, "", "RightImageFile", "PHOTO", "the project's, else the side",
         "the photo on the right face; the side photo stays on the left"},
        {"--bottom", "bottom", Kind::Path, 0, 0, "", "BottomImageFile", "PHOTO",
         "the project's, else the top", "the photo on the bottom face"},
        {"--book", "book", Kind::Choice, 0, 0, "BookShape", "Book", "SHAPE", "block",
         "the book forms: block (paper flush with the covers) or bound (a hard cover's boards overhang "
         "the pages at top, bottom and fore-edge, a soft cover stays flush; both get a rounded spine and "
         "paper on the pages' three edges)"},
    };
    return table;
}

namespace {

// Words in lines of at most `width` characters that start at column `indent` (the first line's
// indent is already written).
QString wrapped(const QString& text, int indent, int width) {
    // Fills each line greedily. Runs of spaces in the text collapse to one, as empty parts are
    // skipped.
    QString lines;
    int column = indent;
    for (const QString& word : text.split(' ', Qt::SkipEmptyParts)) {
        // The 1 is the space before the word. At column 75 with a width of 80, a word of four
        // letters ends at 80 and stays, while one of five moves down. The first test keeps a word
        // too long for a whole line from causing an empty one: it is written anyway and runs past
        // the width.
        if (column > indent && column + 1 + word.size() > width) {
            lines += '\n' + QString(indent, ' ');
            column = indent;
        } else if (column > indent) {
            lines += ' ';
            ++column;
        }
        lines += word;
        column += int(word.size());
    }
    return lines;
}

} // namespace

// Builds the label, then the help with its notes in brackets, and last decides whether both share
// a line. For the quality row the label "  --quality N" has 13 characters and is padded to column
// 19, followed by "JPEG quality (1..100; default: 70)".
QString ShotSetting::usageLines() const {
    constexpr int textColumn = 19, width = 80;
    QString label = QStringLiteral("  ") + option;
    if (!valueName.isEmpty()) label += ' ' + valueName;
    QStringList notes;
    // Larger limits are left out of the text: the spine's 1..1000000 and the turntable's upper
    // limit of 3600 frames are not printed. A Number row is skipped as well, since its minimum is
    // itself not allowed and "0..3600" would say otherwise.
    if (kind == Kind::Whole && maximum <= 1000) notes << QStringLiteral("%1..%2").arg(minimum).arg(maximum);
    if (!defaultValue.isEmpty()) notes << QStringLiteral("default: ") + defaultValue;
    const QString text = notes.isEmpty() ? help : help + QStringLiteral(" (") + notes.join("; ") + ')';
    // Strictly less, so that at least one space separates label and text. "  --shadow-strength N"
    // has 21 characters and therefore gets a line of its own, with the text starting below it at
    // column 19.
    if (label.size() < textColumn)
        return label.leftJustified(textColumn) + wrapped(text, textColumn, width) + '\n';
    return label + '\n' + QString(textColumn, ' ') + wrapped(text, textColumn, width) + '\n';
}

// The match is exact and includes the dashes, so "quality" finds nothing here. The row belongs to
// the table; callers must not delete it.
const ShotSetting* ShotSettingOfOption(const QString& option) {
    // Has to be a reference: the address of a copy would dangle after the return.
    for (const ShotSetting& setting : ShotSettings())
        if (setting.option == option) return &setting;
    return nullptr;
}

// Columns are spelled with underscores where options have dashes: "shadow_softness" matches,
// "shadow-softness" does not.
const ShotSetting* ShotSettingOfColumn(const QString& column) {
    for (const ShotSetting& setting : ShotSettings())
        if (setting.column == column) return &setting;
    return nullptr;
}
