#pragma once
// The shot: everything that decides a picture, in one plain value without GL or widgets. The
// window edits one, undo keeps them, the project file stores one (its view and photos), and a
// kubiqo-render run or batch row builds one from a project, the row and the options; the scene
// draws a shot with the textures loaded for it. Rules about a shot's photos are written once, in
// shotphotos.h.
#include "model/pictureframe.h"
#include "model/viewmodel.h"

#include <QString>

// What a project file holds beyond its 21 values, kept in a block of their own after value 21. A
// shot with all of them at their defaults is written without the block, byte for byte as before
// they existed.
struct ProjectAdditions {
    QString BackImageFile;
    // The right and bottom faces' own photos; without them the right face shows the side photo
    // (the left face's) and the bottom the top photo, as the box always had it.
    QString RightImageFile, BottomImageFile;
    bool PageEdges = false;
    // Rounded edges and corners: their radius in percent of the box's smallest side (0: sharp).
    int EdgeRounding = 0;
    // The book forms as a block (as they have always been) or bound.
    BookShape Book = BookShape::Block;
    QString WrapCoverFile;                     // the picture the back, spine and front were cut from
    int WrapSpineLeft = 0, WrapSpineRight = 0; // the spine's edges in its pixels
    // Each photo's path relative to the project's folder when it was saved, so that a project
    // moved with its photos finds them (see shotphotos.h); empty for a slot without a photo.
    QString FrontImageRelative, SideImageRelative, TopImageRelative, BackImageRelative, WrapCoverRelative;
    QString RightImageRelative, BottomImageRelative;
};

bool operator==(const ProjectAdditions& a, const ProjectAdditions& b);

// How the picture of a shot is written: never part of a project, set by the Export dialog and by
// kubiqo-render's options.
struct ShotOutput {
    int Width = 0, Height = 0;              // 0: the shot's result size
    int Samples = 0;                        // 0 or 1: no anti-aliasing
    QString Format = QStringLiteral("png"); // the lower-case extension
    int Quality = 70;                       // of JPEG files
    bool Transparent = false;               // only formats with alpha honour it
    PictureFrame Frame;
    bool operator==(const ShotOutput& other) const {
        return Width == other.Width && Height == other.Height && Samples == other.Samples &&
               Format == other.Format && Quality == other.Quality && Transparent == other.Transparent &&
               Frame.fitBox == other.Frame.fitBox && Frame.marginPercent == other.Frame.marginPercent;
    }
};

// A turntable: the box turning on its table, written as an animation or a video. Frames > 0
// asks for one; its frames advance the shot's side angle, which is where they start. Never part
// of a project, set by kubiqo-render's options (see shot/turntable.h for the frames' angles).
struct TurntableOutput {
    static constexpr int MinFrames = 2, MaxFrames = 3600, MaxTurns = 100;
    static constexpr double MaxSeconds = 3600;
    int Frames = 0;      // 0: a still picture
    double Seconds = 6;  // one turn takes this long
    int Turns = 1;       // over all the frames
    bool Left = true;    // the front moves to the left as seen: the side angle falls
    bool on() const { return Frames > 0; }
    bool operator==(const TurntableOutput& other) const {
        return Frames == other.Frames && Seconds == other.Seconds && Turns == other.Turns && Left == other.Left;
    }
};

struct Shot {
    // The form, its sizes, the photos and the view, as a project file's 21 values keep them.
    int Version = 11;
    QString FrontImageFile, SideImageFile, TopImageFile;
    QString OutputFolder;
    int SizeClass = 2;              // selection of the size class list
    int FogPreset = 0;              // selection of the fog list
    int ShapeForm = 3;              // selection of the form list
    int BackgroundColor = 0xFFFFFF; // 0x00BBGGRR
    int ResultWidth = 10, ResultHeight = 10;
    int FieldWidth = 50, FieldHeight = 50, Thickness = 50;
    int Depth = 30, VerticalShift = 0, HorizontalShift = 0, Turn = 0;
    int EyeAngle = 30;
    float SideAngle = 30.0f, TiltAngle = 0.0f;
    // The back, right and bottom photos, page edges, wrap cover and the photos' relative paths.
    ProjectAdditions Additions;

    // The studio look: a setting of the program, which a project never holds.
    StudioLook Look;
    // How its picture is written.
    ShotOutput Output;
    // Written as a turntable instead of a still when it is on.
    TurntableOutput Turntable;
};

// Equal to the bit, a NaN angle equal to a NaN.
bool operator==(const Shot& a, const Shot& b);
inline bool operator!=(const Shot& a, const Shot& b) {
    return !(a == b);
}
