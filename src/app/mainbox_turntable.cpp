// Exporting the box turning on its table: the frames kubiqo-render's --turntable draws, drawn with
// the view's context in parts while the window paints, encoded on a thread of their own.
#include "app/exportsession.h"
#include "app/mainbox.h"
#include "common/busycursor.h"
#include "common/errorreport.h"
#include "common/myregistry.h"
#include "common/shellhelpers.h"
#include "dialogs/turntabledlg.h"
#include "gl/glpanel.h"
#include "picture/animationrows.h"
#include "picture/animationwriter.h"
#include "picture/backgroundrows.h"
#include "picture/kubiqoerror.h"
#include "picture/videowriter.h"
#include "platform/prompts.h"
#include "platform/services.h"
#include "scene/rendertarget.h"
#include "scene/scenepicture.h"
#include "scene/turntablescene.h"
#include "shot/shot.h"
#include "shot/turntable.h"

#include <QApplication>
#include <QDir>
#include <QLabel>
#include <memory>

namespace {

// These two formats need the outside video program; the rest are written without it.
bool isVideo(AnimationFormat format) {
    return format == AnimationFormat::Mp4 || format == AnimationFormat::Webm;
}

QString videoProgram() {
    return FindVideoProgram(QCoreApplication::applicationDirPath());
}

// The program is looked up again here, because it may have gone since the dialog was told whether
// video was available. Its absence is thrown as a KubiqoError, which ExportTurntable turns into
// the message the user sees.
std::unique_ptr<AnimationWriter> turntableWriter(AnimationFormat format) {
    if (!isVideo(format)) return MakeAnimationWriter(format);
    const QString program = videoProgram();
    if (program.isEmpty()) throw KubiqoError(VideoProgramMissingText());
    return std::make_unique<VideoAnimationWriter>(program, format);
}

// The frames' size: the settings', made even for a video (H.264 and VP9 store colour for 2x2
// pixels), as kubiqo-render makes it.
QSize frameSizeOf(const TurntableSettings& settings, AnimationFormat format) {
    QSize size(settings.Picture.Width, settings.Picture.Height);
    // An odd side grows by one pixel and an even one stays: 801 x 600 becomes 802 x 600.
    if (AnimationNeedsEvenSize(format))
        size = QSize(size.width() + size.width() % 2, size.height() + size.height() % 2);
    return size;
}

// Every frame is drawn with one framing: the union of all of them when the box is fitted.
PictureRequest frameRequestOf(const Shot& shot, QSize size) {
    // The crop is worked out for the size passed in, not the one in the shot, so a small preview
    // and the full export each get a crop in their own pixels.
    PictureRequest request{size, shot.Output.Samples, shot.Output.Transparent, shot.Output.Frame};
    request.crop = TurntableCropOf(shot, size);
    return request;
}

// Drops what the writer wrote on every way out but the one where it finished.
class DropUnlessFinished {
  public:
    // Made only after open() has succeeded, and after the writer it refers to, so it is destroyed
    // while that writer still exists.
    explicit DropUnlessFinished(AnimationWriter& writer) : writer(writer) {}
    ~DropUnlessFinished() {
        if (!done) writer.abort();
    }
    // A copy would keep its own done flag and could abort a file the original had already marked
    // finished.
    DropUnlessFinished(const DropUnlessFinished&) = delete;
    DropUnlessFinished& operator=(const DropUnlessFinished&) = delete;
    void finished() { done = true; }

  private:
    AnimationWriter& writer;
    bool done = false;
};

} // namespace

// Starts from what the view shows and replaces only the start angle, the output values and the
// turntable part. The export and the preview both build their shot here, so a setting added here
// reaches both. Width and Height stay as the user set them, even when odd; the size actually drawn
// is the one in the request.
Shot TForm1::turntableShot(const TurntableSettings& settings) {
    Shot shot = currentShot();
    shot.SideAngle = float(settings.StartAngle);
    shot.Output.Width = settings.Picture.Width;
    shot.Output.Height = settings.Picture.Height;
    shot.Output.Samples = settings.Picture.Samples;
    shot.Output.Transparent = TurntableKeepsAlpha(settings);
    shot.Output.Quality = settings.Quality;
    shot.Output.Frame = PictureFrame{settings.Picture.FitBox, settings.Picture.FrameMargin};
    shot.Turntable = TurntableOutputOf(settings);
    return shot;
}

// Settings go from the store to the dialog and, only if it is accepted, back to the store and on
// to ExportTurntable. Cancelling the dialog leaves the stored settings as they were.
void TForm1::ExportTurntableClick() {
    if (!viewReadyToExport()) return;
    const RenderLimits limits = QueryRenderLimits();
    TTurntableDialog dialog(viewPixelSize(), QSize(limits.maxWidth, limits.maxHeight),
                            MaxPictureSamples(limits.maxSamples), this);
    // Problems met while reading are shown together, one to a line, and the dialog opens all the
    // same with the settings that came back.
    QStringList problems;
    dialog.setSettings(ReadTurntableSettings(*MyRegistry, viewPixelSize(), view.sideAngle(), &problems));
    if (!problems.isEmpty()) showErrorMessage(problems.join('\n'));
    ReadOutputSettings();
    dialog.setStampedName(OutputFolder, BaseName);
    dialog.setVideoAvailable(!videoProgram().isEmpty());
    dialog.setFileChooser(
        [this, &dialog](const FileDialogRequest& request) { return prompts().saveFile(&dialog, request); });
    // Called while the dialog is open, before ExportTurntable raises Exporting, so
    // drawTurntablePreview does not refuse on that account.
    dialog.setPreviewer([this](const TurntableSettings& settings, int frame, QSize size) {
        return drawTurntablePreview(settings, frame, size);
    });
    if (prompts().runModal(dialog) != QDialog::Accepted) return;
    const TurntableSettings settings = dialog.settings();
    // Stored before the export starts, so the choices are kept even if it fails or is cancelled.
    WriteTurntableSettings(*MyRegistry, settings);
    ExportTurntable(settings, dialog.namedFile());
}

// Returns the path written, or an empty string otherwise. A failure also shows a message, a cancel
// only changes the label, and a call during another export or write is refused silently.
QString TForm1::ExportTurntable(const TurntableSettings& settings, const QString& fileName) {
    if (Exporting || Writing) return QString();
    FlagGuard guard(Exporting);
    BusyCursor busy;
    const auto failed = [this](const QString& message) {
        lbExport->setText(tr("Nothing exported"));
        prompts().message(this, message);
        return QString();
    };
    // Has to come first: the format lookup below is dereferenced without a test of its own.
    const QString problem = TurntableSettingsProblem(settings);
    if (!problem.isEmpty()) return failed(problem);
    const AnimationFormat format = *TurntableFormatOfKey(settings.Format);
    // Named as Write names its results, with the format's ending, unless the user named it.
    ReadOutputSettings();
    // A name the user gave is taken as it stands, with no ending added. Otherwise the stamp goes
    // in without its first four characters.
    const QString path = !fileName.isEmpty() ? fileName
                                             : joinedPath(OutputFolder, BaseName + TimeStampText().mid(4)) +
                                                   TurntableFileEnding(format);
    const QString shownPath = QDir::toNativeSeparators(path);
    try {
        if (!makeViewCurrent())
            throw KubiqoError(tr("The view is not ready yet: there is nothing to export."));
        const QSize size = frameSizeOf(settings, format);
        const Shot shot = turntableShot(settings);
        const PictureRequest request = frameRequestOf(shot, size);
        // Limits are checked and the writer is made before the folder and file are touched, so a
        // size too large or a missing video program leaves nothing on disk.
        CheckPictureRequest(request, QueryRenderLimits());
        const std::unique_ptr<AnimationWriter> writer = turntableWriter(format);
        if (fileName.isEmpty()) QDir().mkpath(OutputFolder);
        AnimationSettings animation;
        animation.width = size.width();
        animation.height = size.height();
        animation.frameRate = TurntableFrameRate(shot.Turntable);
        animation.frames = shot.Turntable.Frames;
        animation.transparent = shot.Output.Transparent;
        animation.quality = shot.Output.Quality;
        writer->open(path, animation);
        // Cancelled or failed, neither the file nor a temporary of it stays; an old file of the
        // name keeps its content.
        DropUnlessFinished drop(*writer);
        const int frames = shot.Turntable.Frames;
        ExportSession session(
            this, *GLPanel1,
            tr("Exporting %1 frames of %2 x %3 pixels...").arg(frames).arg(size.width()).arg(size.height()),
            tr("Export turntable"));
        {
            // A frame is encoded while the next is drawn.
            AnimationFrameRows frameRows(*writer, size.width(), size.height());
            // Declared after frameRows so that it is destroyed first, while the rows it feeds
            // still exist. Both end with this block, before finish() is called and, on an error,
            // before drop aborts the writer.
            BackgroundRows rows(frameRows, 2, [&session] { session.keepAlive(true); });
            drawWithTheView(
                *GLPanel1, *Scene, [this] { return viewPixelSize(); }, *lbExport, session,
                [&](const PictureRenderHooks& hooks) {
                    // done counts finished frames from 0, so one is added for the frame in work:
                    // with 36 frames, 0 reads "1 of 36". The cap keeps the last call, with 36
                    // done, from reading "37 of 36".
                    session.setProgressText([this](int done, int total) {
                        lbExport->setText(
                            tr("Drawing frame %1 of %2").arg(std::min(done + 1, total)).arg(total));
                    });
                    for (int frame = 0; frame < frames; ++frame) {
                        // The copy keeps the view's other hooks and replaces only betweenParts,
                        // whose own part counts are ignored: progress is told in whole frames, so
                        // it does not start over with each picture.
                        PictureRenderHooks frameHooks = hooks;
                        frameHooks.betweenParts = [&session, frame, frames](int, int) {
                            session.partsDone(frame, frames);
                        };
                        // Only the scene changes from frame to frame. The request, and with it the
                        // crop, is shared, so the box does not jump or change size between frames.
                        RenderScenePicture(sampledSmoothly(TurntableSceneOf(shot, frame)), sceneTextures(),
                                           request, frameHooks, rows);
                        session.partsDone(frame + 1, frames);
                    }
                });
            lbExport->setText(tr("Writing %1...").arg(shownPath));
            rows.drain();
        }
        session.writing(tr("Writing %1...").arg(shownPath));
        runAside([&] { writer->finish(); });
        // Reached only once finish() has run without an error; if the line above throws, drop
        // still aborts the file.
        drop.finished();
    } catch (const ExportCancelled&) {
        lbExport->setText(tr("Export cancelled"));
        return QString();
    } catch (const RenderLimitError& error) {
        // Unwinding has already destroyed drop when a handler runs, so the unfinished file is
        // given up before the message box waits for the user.
        return failed(error.message);
    } catch (const KubiqoError& error) {
        const QString message = error.message();
        // The path is put in front only if the message has it in neither spelling, so "disk full"
        // gains the file's name and a message that already names it does not say it twice.
        return failed(message.contains(path) || message.contains(shownPath) ? message
                                                                            : shownPath + ": " + message);
    } catch (const std::bad_alloc&) {
        return failed(tr("Not enough memory for frames of %1 x %2 pixels")
                          .arg(settings.Picture.Width)
                          .arg(settings.Picture.Height));
    }
    lbExport->setText(tr("Exported %1").arg(shownPath));
    QApplication::beep();
    return path;
}

// Draws one frame in a single go, without session, progress or encoder. A null image means an
// export or write is running, the view is not ready, or the drawing failed.
QImage TForm1::drawTurntablePreview(const TurntableSettings& settings, int frame, QSize size) {
    if (Exporting || Writing || !makeViewCurrent()) return QImage();
    const Shot shot = turntableShot(settings);
    PictureRenderHooks hooks;
    hooks.resolve = viewEntryPoints();
    // A preview that cannot be drawn shows none: the export itself says why when it is asked for.
    QImage picture;
    try {
        picture = RenderScenePicture(sampledSmoothly(TurntableSceneOf(shot, frame)), sceneTextures(),
                                     frameRequestOf(shot, size), hooks);
    } catch (const RenderLimitError&) {
    } catch (const KubiqoError&) {
    } catch (const std::bad_alloc&) {
    }
    // The view's own framebuffer and projection back.
    GLPanel1->makeCurrent();
    // Reached after a failed drawing too, since the handlers above swallow those errors; without
    // it the view would go on with the projection left by the preview.
    const QSize viewSize = viewPixelSize();
    Scene->SetProjection(viewSize.width(), viewSize.height());
    return picture;
}
