#include "project/projectfile.h"

#include "picture/kubiqoerror.h"
#include "project/filervalues.h"

#include <utility>

namespace {

// The names of the additions in the block.
const QString BackImageName = QStringLiteral("BackImageFile");
const QString RightImageName = QStringLiteral("RightImageFile");
const QString BottomImageName = QStringLiteral("BottomImageFile");
const QString PageEdgesName = QStringLiteral("PageEdges");
const QString EdgeRoundingName = QStringLiteral("EdgeRounding");
const QString BookShapeName = QStringLiteral("BookShape");
const QString WrapCoverName = QStringLiteral("WrapCoverFile");
const QString WrapSpineLeftName = QStringLiteral("WrapSpineLeft");
const QString WrapSpineRightName = QStringLiteral("WrapSpineRight");
// A form added after the original ten, by its name; the form value keeps the nearest of the ten.
const QString AddedFormName = QStringLiteral("Form");

bool isAddedForm(int form) {
    return form >= ViewModel::OriginalFormCount && form < ViewModel::FormCount;
}

// The photos' paths relative to the project, by name in the block.
struct RelativeEntry {
    const char* name;
    QString ProjectAdditions::*member;
};
const RelativeEntry RelativeEntries[] = {
    {"FrontImageRelative", &ProjectAdditions::FrontImageRelative},
    {"SideImageRelative", &ProjectAdditions::SideImageRelative},
    {"TopImageRelative", &ProjectAdditions::TopImageRelative},
    {"BackImageRelative", &ProjectAdditions::BackImageRelative},
    {"WrapCoverRelative", &ProjectAdditions::WrapCoverRelative},
    {"RightImageRelative", &ProjectAdditions::RightImageRelative},
    {"BottomImageRelative", &ProjectAdditions::BottomImageRelative},
};

const RelativeEntry* relativeEntryNamed(const QString& name) {
    for (const RelativeEntry& entry : RelativeEntries)
        if (name == QLatin1String(entry.name)) return &entry;
    return nullptr;
}

bool hasRelativePaths(const ProjectAdditions& a) {
    for (const RelativeEntry& entry : RelativeEntries)
        if (!(a.*entry.member).isEmpty()) return true;
    return false;
}

// The block: its mark, version and the length of its entries, then the entries as name and
// value; only the additions that differ from their defaults are written.
QByteArray encodeAdditions(const Shot& record) {
    FilerWriter entries;
    if (!record.Additions.BackImageFile.isEmpty()) {
        entries.writeText(BackImageName);
        entries.writeText(record.Additions.BackImageFile);
    }
    for (const auto& [name, path] : {std::pair{&RightImageName, &record.Additions.RightImageFile},
                                     std::pair{&BottomImageName, &record.Additions.BottomImageFile}}) {
        if (path->isEmpty()) continue;
        entries.writeText(*name);
        entries.writeText(*path);
    }
    if (record.Additions.PageEdges) {
        entries.writeText(PageEdgesName);
        entries.writeInteger(1);
    }
    if (record.Additions.EdgeRounding != 0) {
        entries.writeText(EdgeRoundingName);
        entries.writeInteger(record.Additions.EdgeRounding);
    }
    if (record.Additions.Book == BookShape::Bound) {
        entries.writeText(BookShapeName);
        entries.writeInteger(int(BookShape::Bound));
    }
    if (!record.Additions.WrapCoverFile.isEmpty()) {
        entries.writeText(WrapCoverName);
        entries.writeText(record.Additions.WrapCoverFile);
        entries.writeText(WrapSpineLeftName);
        entries.writeInteger(record.Additions.WrapSpineLeft);
        entries.writeText(WrapSpineRightName);
        entries.writeInteger(record.Additions.WrapSpineRight);
    }
    for (const RelativeEntry& entry : RelativeEntries) {
        if ((record.Additions.*entry.member).isEmpty()) continue;
        entries.writeText(QString::fromLatin1(entry.name));
        entries.writeText(record.Additions.*entry.member);
    }
    if (isAddedForm(record.ShapeForm)) {
        entries.writeText(AddedFormName);
        entries.writeText(ViewModel::forms()[size_t(record.ShapeForm)].Name);
    }
    FilerWriter block;
    block.writeText(QString::fromLatin1(ProjectAdditionsMark));
    block.writeInteger(ProjectAdditionsVersion);
    block.writeInteger(int32_t(entries.bytes().size()));
    return block.bytes() + entries.bytes();
}

// Reads the block that starts at `start`, if the bytes there are one. The additions are taken
// only when the whole block reads; otherwise `problem` says why and the record keeps none.
void decodeAdditions(const QByteArray& bytes, qsizetype start, Shot& record, QString* problem) {
    FilerReader head(bytes.mid(start));
    try {
        if (head.readText() != QLatin1String(ProjectAdditionsMark)) return;
    } catch (const KubiqoError&) {
        return; // not a block of ours: ignored, as any other bytes there
    }
    Shot read = record;
    // A form this version does not know (a later one's) leaves the nearest of the ten in effect.
    int addedForm = -1;
    QString why;
    try {
        const int version = head.readInteger();
        const int length = head.readInteger();
        if (version > ProjectAdditionsVersion) {
            why = QStringLiteral("they were saved by a later version of Kubiqo");
        } else {
            if (version < 1 || length < 0 || length > head.remaining())
                throw KubiqoError(QStringLiteral("Stream read error"));
            FilerReader entries(bytes.mid(start + head.position(), length));
            while (entries.remaining() > 0) {
                const QString name = entries.readText();
                if (name == BackImageName)
                    read.Additions.BackImageFile = entries.readText();
                else if (name == RightImageName)
                    read.Additions.RightImageFile = entries.readText();
                else if (name == BottomImageName)
                    read.Additions.BottomImageFile = entries.readText();
                else if (name == PageEdgesName)
                    read.Additions.PageEdges = entries.readInteger() != 0;
                else if (name == EdgeRoundingName)
                    read.Additions.EdgeRounding = ViewModel::EdgeRoundingRange.clamp(entries.readInteger());
                else if (name == BookShapeName)
                    // A shape this version does not know is drawn as the block.
                    read.Additions.Book =
                        entries.readInteger() == int(BookShape::Bound) ? BookShape::Bound : BookShape::Block;
                else if (name == WrapCoverName)
                    read.Additions.WrapCoverFile = entries.readText();
                else if (name == WrapSpineLeftName)
                    read.Additions.WrapSpineLeft = entries.readInteger();
                else if (name == WrapSpineRightName)
                    read.Additions.WrapSpineRight = entries.readInteger();
                else if (name == AddedFormName)
                    addedForm = ViewModel::FormOfName(entries.readText());
                else if (const RelativeEntry* relative = relativeEntryNamed(name))
                    read.Additions.*relative->member = entries.readText();
                else
                    entries.skipValue(); // an addition of a later version that kept this layout
            }
            if (read.Additions.WrapCoverFile.isEmpty())
                read.Additions.WrapSpineLeft = read.Additions.WrapSpineRight = 0; // no cover, no spine
            if (read.Additions.WrapSpineLeft < 0 ||
                read.Additions.WrapSpineRight < read.Additions.WrapSpineLeft)
                throw KubiqoError(QStringLiteral("Invalid property value"));
            if (isAddedForm(addedForm)) read.ShapeForm = addedForm;
        }
    } catch (const KubiqoError& error) {
        why = QStringLiteral("they are damaged (%1)").arg(error.message());
    }
    if (why.isEmpty()) {
        record = read;
    } else if (problem) {
        *problem = QStringLiteral("The additions saved with the project (back photo, page edges, wrap cover) "
                                  "were left out: %1.")
                       .arg(why);
    }
}

} // namespace

bool HasProjectAdditions(const Shot& record) {
    const ProjectAdditions& a = record.Additions;
    return !a.BackImageFile.isEmpty() || !a.RightImageFile.isEmpty() || !a.BottomImageFile.isEmpty() ||
           a.PageEdges || a.EdgeRounding != 0 || a.Book != BookShape::Block || !a.WrapCoverFile.isEmpty() ||
           hasRelativePaths(a) || isAddedForm(record.ShapeForm);
}

QByteArray EncodeProject(const Shot& record) {
    FilerWriter writer;
    writer.writeInteger(ProjectFileVersion); // always the current version, whatever was read
    writer.writeText(record.FrontImageFile);
    writer.writeText(record.SideImageFile);
    writer.writeText(record.TopImageFile);
    writer.writeText(record.OutputFolder);
    // A form added since keeps the nearest of the ten here, for readers that know only those.
    const int originalForm = isAddedForm(record.ShapeForm) ? ViewModel::NearestOriginalForm(record.ShapeForm)
                                                           : record.ShapeForm;
    for (int value :
         {record.SizeClass, record.FogPreset, originalForm, record.BackgroundColor, record.ResultWidth,
          record.ResultHeight, record.FieldWidth, record.FieldHeight, record.Thickness, record.Depth,
          record.VerticalShift, record.HorizontalShift, record.Turn, record.EyeAngle})
        writer.writeInteger(value);
    writer.writeFloat(record.SideAngle);
    writer.writeFloat(record.TiltAngle);
    if (!HasProjectAdditions(record)) return writer.bytes();
    return writer.bytes() + encodeAdditions(record);
}

Shot DecodeProject(const QByteArray& bytes, QString* additionsProblem) {
    FilerReader reader(bytes);
    Shot record;
    record.Version = reader.readInteger();
    if (record.Version > ProjectFileVersion) return record;
    record.FrontImageFile = reader.readText();
    record.SideImageFile = reader.readText();
    record.TopImageFile = reader.readText();
    record.OutputFolder = reader.readText();
    for (int* field : {&record.SizeClass, &record.FogPreset, &record.ShapeForm, &record.BackgroundColor,
                       &record.ResultWidth, &record.ResultHeight, &record.FieldWidth, &record.FieldHeight,
                       &record.Thickness, &record.Depth, &record.VerticalShift, &record.HorizontalShift,
                       &record.Turn, &record.EyeAngle})
        *field = reader.readInteger();
    record.SideAngle = reader.readFloat();
    record.TiltAngle = reader.readFloat();
    // The form value names one of the ten; a number past them names none (as it always has), not a
    // form added since: those are named among the additions.
    if (isAddedForm(record.ShapeForm)) record.ShapeForm = -1;
    if (reader.remaining() > 0) decodeAdditions(bytes, reader.position(), record, additionsProblem);
    return record;
}
