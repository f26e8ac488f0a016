#pragma once
// What a project file shows, computed without a window: the form table, the view values the
// window's controls would derive from a project record, and the slot placeholders. The window
// and the batch renderer share these so both draw the same picture from the same file.
#include "app/modedata.h"
#include "app/scenedraw.h"

#include <QImage>
#include <QSize>
#include <QString>
#include <array>

class QFile;
struct ProjectRecord;

// The ten shape forms, in the order of the form list.
const std::array<TModeData, 10>& ShapeForms();

// The form a fresh window starts on; it stays in effect when a project names no valid form.
constexpr int StartupShapeForm = 3;

// The view values (geometry, angles, fog preset, background) the window arrives at after opening
// the record: every value clamped to its control's range as the controls do, the extents
// computed from the selected form's scales. Textures are left unset.
SceneView SceneViewFromProject(const ProjectRecord& record, const std::array<TModeData, 10>& modes);

// The result width and height of the record, clamped to the range its size class allows.
QSize ResultSizeFromProject(const ProjectRecord& record);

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
