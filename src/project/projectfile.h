#pragma once
// The project file: 21 tagged values in the binary value encoding of the original filer
// classes, no header. Encoding and decoding only; the main window applies the values.
#include <QByteArray>
#include <QString>
#include <cstdint>

// Additions kept in a block of their own after value 21. A record with all of them at their
// defaults is written without the block, byte for byte as before they existed.
struct ProjectAdditions {
    QString BackImageFile;
    bool PageEdges = false;
    QString WrapCoverFile;                     // the picture the back, spine and front were cut from
    int WrapSpineLeft = 0, WrapSpineRight = 0; // the spine's edges in its pixels
    // Each photo's path relative to the project's folder when it was saved, so that a project
    // moved with its photos finds them (see projectphotos.h); empty for a slot without a photo.
    QString FrontImageRelative, SideImageRelative, TopImageRelative, BackImageRelative, WrapCoverRelative;
};

bool operator==(const ProjectAdditions& a, const ProjectAdditions& b);

struct ProjectRecord {
    int Version = 11;
    QString FrontImageFile, SideImageFile, TopImageFile;
    QString OutputFolder;
    int SizeClass = 2;              // selection of cbClass
    int FogPreset = 0;              // selection of cbFog
    int ShapeForm = 3;              // selection of cbMode
    int BackgroundColor = 0xFFFFFF; // 0x00BBGGRR
    int ResultWidth = 10, ResultHeight = 10;
    int FieldWidth = 50, FieldHeight = 50, Thickness = 50;
    int Depth = 30, VerticalShift = 0, HorizontalShift = 0, Turn = 0;
    int EyeAngle = 30;
    float SideAngle = 30.0f, TiltAngle = 0.0f;

    ProjectAdditions Additions;
};

// Whether the record has anything for the block after value 21.
bool HasProjectAdditions(const ProjectRecord& record);

bool operator==(const ProjectRecord& a, const ProjectRecord& b);

// The current file version; a file with a higher one is refused.
constexpr int ProjectFileVersion = 11;

// Writes ProjectFileVersion as value 1 whatever record.Version holds.
QByteArray EncodeProject(const ProjectRecord& record);
// Reads all 21 values. Throws KubiqoError("Stream read error") when the data ends inside a value
// and KubiqoError("Invalid property value") for a wrong tag. A version above 11 is returned as
// read (after value 1 only; the other fields keep their defaults) so the caller can refuse it.
// Nothing is returned on an error, so a damaged file never half-applies.
// After value 21 the block of additions is read when it is there; anything else there is
// ignored. A damaged block, or one of a later version than this program reads, leaves the
// additions at their defaults and says why in `additionsProblem`; the 21 values still apply.
ProjectRecord DecodeProject(const QByteArray& bytes, QString* additionsProblem = nullptr);

// The block's mark and the version of its layout this program writes and reads.
inline constexpr char ProjectAdditionsMark[] = "KubiqoAdditions";
constexpr int ProjectAdditionsVersion = 1;
