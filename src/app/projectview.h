#pragma once
// What a project file shows, without a window: its view values and the slot placeholders. The
// window and the batch renderer share these so both draw the same picture from the same file.
#include <QImage>
#include <QString>

class QFile;
struct ProjectRecord;
class ViewModel;

// Puts the record's view values into the model as opening it does: size class, fog, form (a form
// outside the list keeps the one in effect), colour, result size, positions and angles, each
// clamped by the model.
void ApplyProjectToView(const ProjectRecord& record, ViewModel& view);

// The picture a slot (0 front/back, 1 left/right, 2 top/bottom) shows while it has no photo.
QImage SlotPlaceholder(int slot);

// Reads a project file as the program does. Throws KubiqoError with the program's texts:
// "Cannot open file <path>", "Stream read error", "Invalid property value" and the newer-version
// message.
ProjectRecord LoadProjectRecord(const QString& path);
// The same for an open file; path is only for the message.
ProjectRecord LoadProjectRecord(QFile& file, const QString& path);

// Source photos are .jpg and .bmp files, whatever the case of the extension.
bool IsSourcePhotoName(const QString& fileName);
