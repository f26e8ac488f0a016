#pragma once
// The command line of kubiqo-render.
#include "model/viewmodel.h"
#include "picture/animationwriter.h"
#include "scene/boxframing.h"
#include "shot/shot.h"

#include <QByteArray>
#include <QList>
#include <QSize>
#include <QString>
#include <QStringList>
#include <optional>
#include <stdexcept>

struct RenderOptions {
    enum class Action { Render, Help, Version };
    Action action = Action::Render;
    // Names as the system spells them (their bytes need not be valid UTF-8), and as shown.
    QByteArray projectName;
    QString projectPath;
    QByteArray outputName;
    QString outputPath;
    bool toStandardOutput = false; // the output name "-"
    QString format;                // ".png", ".jpg", ".bmp", ".tga" or ".gif"
    std::optional<QSize> size;     // none: the project's result size
    int quality = 70;
    int samples = 0; // 0 or 1: no multisampling
    bool transparent = false;
    // --shadow, --reflection, --light and their settings; photos sampled smoothly unless
    // --textures linear asks for the window view's filter.
    StudioLook look = smoothlySampled();
    bool fit = false;   // --fit: width, height and thickness from the photos' proportions
    PictureFrame frame; // --frame MARGIN: the box fitted into the picture with that margin
    // Books: the back photo, page edges, and a wrap cover cut into back, spine and front (the
    // spine this many pixels wide in its middle; 0: as the project has it, or from the box's
    // proportions). Each takes the place of what the project says.
    QString backPath;
    QString rightPath, bottomPath;
    // --round: the edges' radius in percent of the box's smallest side, in place of the project's.
    std::optional<int> round;
    // --book: the book forms as a block or bound, in place of the project's.
    std::optional<BookShape> book;
    bool pages = false;
    QString wrapPath;
    int spinePixels = 0;
    // --thumbnail SIZE: a square PNG this many pixels a side, the box fitted into it as
    // --frame does, its photos decoded no larger than the picture needs; 0: none.
    int thumbnail = 0;
    // --turntable FRAMES with --seconds, --turns and --direction: the box turning, written as
    // the animation the output's name asks for; off when its frames are 0.
    TurntableOutput turntable;
    std::optional<AnimationFormat> animation; // set with the turntable
    // --jobs N of a single turntable: frames drawn by N workers at a time.
    int jobs = 1;

  private:
    static StudioLook smoothlySampled() {
        StudioLook look;
        look.SmoothTextures = true;
        return look;
    }
};

// A command line that cannot be run; the text says why.
class UsageError : public std::runtime_error {
  public:
    explicit UsageError(const QString& text) : std::runtime_error(text.toStdString()), message(text) {}
    QString message;
};

// Arguments without the program name, as the system passed them. Throws UsageError.
RenderOptions ParseRenderOptions(const QList<QByteArray>& arguments);

QString RenderUsageText();

// The value of an option given as "--name value" or "--name=value"; throws UsageError when the
// value is missing.
QString RenderOptionValue(const QStringList& arguments, int& index, const QString& name);
// Whether the argument is that option, with or without "=value".
bool IsRenderOption(const QString& argument, const QString& name);

// The output formats, chosen by the extension of the output name (lower case, with the dot).
bool IsRenderOutputExtension(const QString& extension);
