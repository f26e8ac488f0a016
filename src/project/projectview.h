#pragma once
// What a project file shows, without a window: its view values and the slot placeholders. The
// window and the batch renderer share these so both draw the same picture from the same file.
#include <QString>
#include <cstdint>
#include <vector>

class QFile;
class QImage;
class TGLBMP;
struct Shot;

// The picture a slot (0 front/back, 1 left/right, 2 top/bottom, 3 back, 4 right, 5 bottom) shows
// while it has no photo: one colour.
struct SlotPlaceholderPicture {
    int width;
    int height;
    uint8_t rgb[3];
    // Its pixels, 3 bytes each, rows packed.
    std::vector<uint8_t> rgbRows() const;
};
SlotPlaceholderPicture SlotPlaceholderOf(int slot);
// The same as a texture's picture, and as the window's picture.
void LoadSlotPlaceholder(TGLBMP& texture, int slot);
QImage SlotPlaceholder(int slot);

// Reads a project file as the program does. Throws KubiqoError with the program's texts:
// "Cannot open file <path>", "Stream read error", "Invalid property value" and the newer-version
// message.
Shot LoadProjectShot(const QString& path);
// The same for an open file; path is only for the message.
Shot LoadProjectShot(QFile& file, const QString& path);

// Source photos are the kinds the photo readers take (see photokinds.h), whatever the case.
bool IsSourcePhotoName(const QString& fileName);
