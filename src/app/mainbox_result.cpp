// Writing the view as a picture file, and opening the folder of the results.
#include "app/mainbox.h"
#include "common/shellhelpers.h"
#include "gl/glpanel.h"
#include "gl/qimagepictures.h"
#include "picture/resultfiles.h"
#include "platform/prompts.h"
#include "platform/services.h"
#include "scene/mybase.h"

#include <QApplication>
#include <QDir>

namespace {
// Raises both guards for one write and clears them on every way out.
class WriteGuard {
  public:
    WriteGuard(bool& writing, bool& busy) : writing(writing), busy(busy) { writing = busy = true; }
    ~WriteGuard() { busy = writing = false; }
    WriteGuard(const WriteGuard&) = delete;
    WriteGuard& operator=(const WriteGuard&) = delete;

  private:
    bool& writing;
    bool& busy;
};

QString joinedPath(const QString& folder, const QString& name) {
    if (folder.endsWith('/') || folder.endsWith(QDir::separator())) return folder + name;
    return folder + QDir::separator() + name;
}
} // namespace

void TForm1::sbWriteClick() {
    if (Writing) return;
    WriteGuard guard(Writing, Busy);
    // Held only for this write: a result of the view's size is not kept between writes.
    QImage ResultBitmap;
    // The pixels are those of the frame last drawn into the view's own framebuffer.
    const bool grabbed = makeViewCurrent() && GrabViewToBitmap(ResultBitmap);
    if (!grabbed) {
        prompts().message(
            this, QStringLiteral("Can not allocate enough video memory. Try again with a smaller image."));
        return;
    }
    LastResultFile.clear();
    SaveResultImage(ResultBitmap);
    if (!LastResultFile.isEmpty()) showResultNote(LastResultFile, ResultBitmap.size());
}

void TForm1::SaveResultImage(const QImage& Bitmap) {
    // Only the output settings are taken again from the store: the picture on screen, its fog,
    // colour and form stay as the user set them.
    ReadOutputSettings();
    const QString stamp = TimeStampText().mid(4);
    QDir().mkpath(OutputFolder);
    const QString name = joinedPath(OutputFolder, BaseName + stamp);
    switch (OutputFormat) {
    case 0:
        SaveResultJpeg(Bitmap, name + ".jpg", OutputQuality);
        LastResultFile = name + ".jpg";
        break;
    case 1:
        SaveResultBmp24(Bitmap, name + ".bmp");
        LastResultFile = name + ".bmp";
        break;
    default:
        break;
    }
    QApplication::beep();
}

void TForm1::sbBrowseClick() {
    ShellOpen(OutputFolder);
}
