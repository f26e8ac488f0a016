#pragma once
// The project file: 21 tagged values in the binary value encoding of the original filer
// classes, no header. Encoding and decoding only; the main window applies the values.
#include <QByteArray>
#include <QString>
#include <cstdint>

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
};

bool operator==(const ProjectRecord& a, const ProjectRecord& b);

// The current file version; a file with a higher one is refused.
constexpr int ProjectFileVersion = 11;

// Writes ProjectFileVersion as value 1 whatever record.Version holds.
QByteArray EncodeProject(const ProjectRecord& record);
// Reads all 21 values. Throws KubiqoError("Stream read error") when the data ends inside a value
// and KubiqoError("Invalid property value") for a wrong tag. A version above 11 is returned as
// read (after value 1 only; the other fields keep their defaults) so the caller can refuse it.
// Nothing is returned on an error, so a damaged file never half-applies. Bytes after value 21
// are ignored.
ProjectRecord DecodeProject(const QByteArray& bytes);
