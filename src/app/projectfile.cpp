/*
 * Turns a project record into a flat run of bytes and back, and compares two records value by
 * value. The run holds 21 values in fixed order: the version, four texts, fourteen integers and
 * two floats. Encoding and decoding each spell out that order, so a change to one has to be made
 * in the other, or values land in the wrong fields.
 */
#include "app/projectfile.h"

#include "app/filervalues.h"

#include <cmath>

namespace {

// NaN is unequal even to itself, so with plain == a record holding a NaN angle would differ from
// its own copy.
bool sameAngle(float a, float b) {
    return a == b || (std::isnan(a) && std::isnan(b));
}

} // namespace

// Version counts too: a record read from an older file differs from the same record after it is
// encoded and decoded, which brings it to the current version.
bool operator==(const ProjectRecord& a, const ProjectRecord& b) {
    return a.Version == b.Version && a.FrontImageFile == b.FrontImageFile &&
           a.SideImageFile == b.SideImageFile && a.TopImageFile == b.TopImageFile &&
           a.OutputFolder == b.OutputFolder && a.SizeClass == b.SizeClass && a.FogPreset == b.FogPreset &&
           a.ShapeForm == b.ShapeForm && a.BackgroundColor == b.BackgroundColor &&
           a.ResultWidth == b.ResultWidth && a.ResultHeight == b.ResultHeight &&
           a.FieldWidth == b.FieldWidth && a.FieldHeight == b.FieldHeight && a.Thickness == b.Thickness &&
           a.Depth == b.Depth && a.VerticalShift == b.VerticalShift &&
           a.HorizontalShift == b.HorizontalShift && a.Turn == b.Turn && a.EyeAngle == b.EyeAngle &&
           sameAngle(a.SideAngle, b.SideAngle) && sameAngle(a.TiltAngle, b.TiltAngle);
}

QByteArray EncodeProject(const ProjectRecord& record) {
    FilerWriter writer;
    writer.writeInteger(ProjectFileVersion); // always the current version, whatever was read
    writer.writeText(record.FrontImageFile);
    writer.writeText(record.SideImageFile);
    writer.writeText(record.TopImageFile);
    writer.writeText(record.OutputFolder);
    for (int value :
         {record.SizeClass, record.FogPreset, record.ShapeForm, record.BackgroundColor, record.ResultWidth,
          record.ResultHeight, record.FieldWidth, record.FieldHeight, record.Thickness, record.Depth,
          record.VerticalShift, record.HorizontalShift, record.Turn, record.EyeAngle})
        writer.writeInteger(value);
    writer.writeFloat(record.SideAngle);
    writer.writeFloat(record.TiltAngle);
    return writer.bytes();
}

ProjectRecord DecodeProject(const QByteArray& bytes) {
    FilerReader reader(bytes);
    ProjectRecord record;
    record.Version = reader.readInteger();
    // For a newer file only Version is filled in and the other fields keep their defaults, so a
    // caller must check Version before using them. Older versions are read in full with the same
    // layout.
    if (record.Version > ProjectFileVersion) return record;
    record.FrontImageFile = reader.readText();
    record.SideImageFile = reader.readText();
    record.TopImageFile = reader.readText();
    record.OutputFolder = reader.readText();
    // Must list the fields in the order EncodeProject writes them; as all are integers, two
    // swapped entries would simply exchange their values.
    for (int* field : {&record.SizeClass, &record.FogPreset, &record.ShapeForm, &record.BackgroundColor,
                       &record.ResultWidth, &record.ResultHeight, &record.FieldWidth, &record.FieldHeight,
                       &record.Thickness, &record.Depth, &record.VerticalShift, &record.HorizontalShift,
                       &record.Turn, &record.EyeAngle})
        *field = reader.readInteger();
    record.SideAngle = reader.readFloat();
    record.TiltAngle = reader.readFloat();
    return record; // anything after value 21 is not ours to read
}
