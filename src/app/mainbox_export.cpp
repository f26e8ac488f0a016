// Exporting the view as a picture of any size, anti-aliased, optionally transparent, into the
// output folder or onto the clipboard.
#include "app/exportsession.h"
#include "app/mainbox.h"
#include "common/busycursor.h"
#include "common/errorreport.h"
#include "common/myregistry.h"
#include "common/shellhelpers.h"
#include "dialogs/exportdlg.h"
#include "gl/glpanel.h"
#include "gl/qimagepictures.h"
#include "picture/backgroundrows.h"
#include "picture/codecfiles.h"
#include "picture/kubiqoerror.h"
#include "picture/picturefiles.h"
#include "picture/resultfiles.h"
#include "platform/prompts.h"
#include "platform/services.h"
#include "scene/mysimplegl.h"
#include "scene/rendertarget.h"
#include "scene/scenepicture.h"
#include "shot/shotview.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QGridLayout>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QOpenGLContext>
#include <QProgressDialog>
#include <QStatusBar>
#include <QThread>
#include <QToolButton>
#include <exception>
#include <functional>
#include <memory>

namespace {

// Turns the current view into a picture of a requested size and delivers it to a file, to the
// clipboard or to the export dialog as a small preview. The dialog's settings are stored and
// handed to the file export, while the clipboard copy starts from the stored ones without asking.
// File and clipboard exports hold the Exporting flag while they run and refuse to start when it or
// Writing is set. Drawing borrows the view's own OpenGL context, so that context has to be made
// current first, and the preview puts the view's projection back afterwards. Failures inside the
// drawing arrive as exceptions, which the outer methods turn into a status text and a message.
PictureRequest pictureRequest(const ExportSettings& settings) {
    // Alpha is decided by ExportKeepsAlpha here and again where the encoder is made, so the drawn
    // picture and its encoder agree on it.
    return PictureRequest{QSize(settings.Width, settings.Height), settings.Samples,
                          ExportKeepsAlpha(settings), PictureFrame{settings.FitBox, settings.FrameMargin}};
}

} // namespace

GLTexture::ProcResolver TForm1::viewEntryPoints() const {
    return entryPointsOf(GLPanel1->context());
}

// The menu is found through the first object Writeresult1 is attached to. If that is not a menu,
// the actions are added to the form itself, because a shortcut works only while its action belongs
// to a widget.
void TForm1::installExportCommands() {
    // Beside "Write" in the Files menu and in the Result group.
    QMenu* files = Writeresult1->associatedObjects().isEmpty()
                       ? nullptr
                       : qobject_cast<QMenu*>(Writeresult1->associatedObjects().first());
    Exportpicture1 = new QAction(tr("Export picture..."), this);
    Exportpicture1->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_E));
    Copypicture1 = new QAction(tr("Copy picture"), this);
    Copypicture1->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_C));
    Exportturntable1 = new QAction(tr("Export turntable..."), this);
    if (files) {
        // Each action goes directly before Browse1, so the order of these calls is the order in
        // the menu.
        files->insertAction(Browse1, Exportpicture1);
        files->insertAction(Browse1, Exportturntable1);
        files->insertAction(Browse1, Copypicture1);
    } else {
        addAction(Exportpicture1);
        addAction(Exportturntable1);
        addAction(Copypicture1);
    }
    sbExport = new QToolButton(sbWrite->parentWidget());
    sbExport->setText(tr("Export"));
    sbExport->setToolTip(tr("Export the view as a picture of any size (Ctrl+E)"));
    sbExport->setToolButtonStyle(sbWrite->toolButtonStyle());
    sbExport->setSizePolicy(sbWrite->sizePolicy());
    // Under Write: a fourth button in the row would not fit the column.
    if (auto* grid = qobject_cast<QGridLayout*>(sbWrite->parentWidget()->layout())) {
        // The new button takes the cell below sbWrite: with sbWrite at row 2, column 1, it lands
        // at row 3, column 1.
        int row = 0, column = 0, rowSpan = 0, columnSpan = 0;
        grid->getItemPosition(grid->indexOf(sbWrite), &row, &column, &rowSpan, &columnSpan);
        grid->addWidget(sbExport, row + 1, column);
    }
    // The last export's file, at the right of the status bar; the panels on the left stay as they are.
    lbExport = new QLabel(this);
    statusBar()->addPermanentWidget(lbExport);

    Exportpicture1->setObjectName("Exportpicture1");
    Copypicture1->setObjectName("Copypicture1");
    Exportturntable1->setObjectName("Exportturntable1");
    sbExport->setObjectName("sbExport");
    lbExport->setObjectName("lbExport");
    connect(Exportpicture1, &QAction::triggered, this, [this] { ExportPictureClick(); });
    connect(sbExport, &QToolButton::clicked, this, [this] { ExportPictureClick(); });
    connect(Exportturntable1, &QAction::triggered, this, [this] { ExportTurntableClick(); });
    connect(Copypicture1, &QAction::triggered, this, [this] { CopyPictureClick(); });
}

QSize TForm1::viewPixelSize() const {
    const qreal ratio = GLPanel1->devicePixelRatioF();
    return QSize(qRound(GLPanel1->width() * ratio), qRound(GLPanel1->height() * ratio))
        .expandedTo(QSize(1, 1));
}

// Problems found while reading are gathered into one message, and the settings that were read are
// returned all the same.
ExportSettings TForm1::storedExportSettings() {
    QStringList problems;
    const ExportSettings settings = ReadExportSettings(*MyRegistry, viewPixelSize(), &problems);
    if (!problems.isEmpty()) showErrorMessage(problems.join('\n'));
    return settings;
}

// Stays silent while another export or a write is running and speaks up only when the view has no
// context. After true, the view's context is current.
bool TForm1::viewReadyToExport() {
    if (Exporting || Writing) return false;
    if (!makeViewCurrent()) {
        prompts().message(this, tr("The view is not ready yet: there is nothing to export."));
        return false;
    }
    return true;
}

// Exporting stays unset while the dialog is open, since drawExportPreview returns an empty image
// when it is set. ExportPicture sets it once the dialog has closed.
void TForm1::ExportPictureClick() {
    if (!viewReadyToExport()) return;
    // Asked for after viewReadyToExport, which has just made the view's context current.
    const RenderLimits limits = QueryRenderLimits();
    TExportDialog dialog(viewPixelSize(), QSize(limits.maxWidth, limits.maxHeight),
                         MaxPictureSamples(limits.maxSamples), this);
    dialog.setSettings(storedExportSettings());
    ReadOutputSettings();
    dialog.setStampedName(OutputFolder, BaseName);
    dialog.setFileChooser(
        [this, &dialog](const FileDialogRequest& request) { return prompts().saveFile(&dialog, request); });
    dialog.setPreviewer(
        [this](const ExportSettings& settings, QSize size) { return drawExportPreview(settings, size); });
    if (prompts().runModal(dialog) != QDialog::Accepted) return;
    const ExportSettings settings = dialog.settings();
    // Stored before the export starts, so a cancelled or failed export still leaves the choices
    // for next time.
    WriteExportSettings(*MyRegistry, settings);
    ExportPicture(settings, dialog.namedFile());
}

// Returns the path of the written file, or an empty string when the export was refused, cancelled
// or failed. An empty fileName asks for a stamped name in the output folder.
QString TForm1::ExportPicture(const ExportSettings& settings, const QString& fileName) {
    if (Exporting || Writing) return QString();
    FlagGuard guard(Exporting);
    BusyCursor busy;
    // An extension that stands for no known format falls back to PNG.
    const PictureFormat format = PictureFormatFromExtension(settings.Format).value_or(PictureFormat::Png);
    // Named as Write names its results, with the export's extension, unless the user named it.
    ReadOutputSettings();
    // A name from the user is taken as it is, with no extension added; the format still follows
    // the settings, not the name.
    const QString path = !fileName.isEmpty()
                             ? fileName
                             : joinedPath(OutputFolder, BaseName + TimeStampText().mid(4)) + '.' +
                                   QString::fromLatin1(PictureFormatOf(format).extension);
    const auto failed = [this](const QString& message) {
        lbExport->setText(tr("Nothing exported"));
        prompts().message(this, message);
        return QString();
    };
    try {
        if (!makeViewCurrent())
            throw KubiqoError(tr("The view is not ready yet: there is nothing to export."));
        // Checked before the folder and the file are created, so a request beyond the limits
        // leaves neither behind.
        CheckPictureRequest(PictureRequest{QSize(settings.Width, settings.Height), settings.Samples, false},
                            QueryRenderLimits());
        if (fileName.isEmpty()) QDir().mkpath(OutputFolder);
        // The rows go to the file as the parts are drawn: only a band of the picture is held
        // (whole JPEG and GIF pictures are, by their encoders). Dropped before the end, the
        // file and its temporary are gone.
        OutputFile file(path);
        // The encoder writes into file and is declared after it, so it is destroyed first, also
        // when an exception unwinds this block.
        const std::unique_ptr<PictureEncoder> encoder = MakePictureEncoder(
            file, format, settings.Width, settings.Height, settings.Quality, ExportKeepsAlpha(settings));
        ExportSession session(this, *GLPanel1,
                              tr("Exporting %1 x %2 pixels...").arg(settings.Width).arg(settings.Height),
                              tr("Export picture"));
        {
            // The inner block ends rows before the encoder finishes. Its callback refers to
            // session, which therefore has to be declared earlier and outlive it.
            BackgroundRows rows(*encoder, 2, [&session] { session.keepAlive(true); });
            // The view's size is passed as a function, so it can be read when needed instead of
            // being fixed before a long drawing.
            drawWithTheView(
                *GLPanel1, *Scene, [this] { return viewPixelSize(); }, *lbExport, session,
                [&](const PictureRenderHooks& hooks) {
                    RenderScenePicture(sampledSmoothly(view.scene()), sceneTextures(),
                                       pictureRequest(settings), hooks, rows);
                });
            lbExport->setText(tr("Writing %1...").arg(QDir::toNativeSeparators(path)));
            session.writing(tr("Writing %1...").arg(QDir::toNativeSeparators(path)));
            // Rows still waiting have to reach the encoder before finish() closes the picture.
            rows.drain();
        }
        runAside([&] { encoder->finish(); });
    } catch (const ExportCancelled&) {
        // Cancelling is the user's own choice, so the status bar tells it and no message box
        // opens.
        lbExport->setText(tr("Export cancelled"));
        return QString();
    } catch (const RenderLimitError& error) {
        return failed(error.message);
    } catch (const KubiqoError& error) {
        return failed(error.message());
    } catch (const std::bad_alloc&) {
        // The encoder, the session and the file are already destroyed here, so their memory is
        // free again before the message is built.
        return failed(
            tr("Not enough memory for a picture of %1 x %2 pixels").arg(settings.Width).arg(settings.Height));
    }
    lbExport->setText(tr("Exported %1").arg(QDir::toNativeSeparators(path)));
    QApplication::beep();
    return path;
}

// Needs the whole picture in memory, unlike the file export, because the clipboard takes a
// complete image. A view that is not ready is reported through the exception drawExport throws.
void TForm1::CopyPictureClick() {
    if (Exporting || Writing) return;
    FlagGuard guard(Exporting);
    BusyCursor busy;
    const ExportSettings settings = storedExportSettings();
    const auto failed = [this](const QString& message) {
        lbExport->setText(tr("Nothing copied"));
        prompts().message(this, message);
    };
    try {
        QImage picture = drawExport(settings);
        const bool alpha = ExportKeepsAlpha(settings);
        QByteArray png;
        // The work has to be over when runAside returns: it uses picture and png by reference, and
        // both are used again right below.
        runAside([&] { png = EncodePngPicture(picture, alpha); });
        // Straight alpha as the clipboard's image formats expect it; opaque pictures carry none.
        if (!alpha) picture = picture.convertToFormat(QImage::Format_RGB888);
        auto data = std::make_unique<QMimeData>();
        data->setImageData(picture);
        // A program that pastes PNG gets the file Export writes, from the same writer.
        data->setData(QStringLiteral("image/png"), png);
        // The clipboard takes ownership of the data, hence release(); until then the unique_ptr
        // frees it if a step throws.
        QGuiApplication::clipboard()->setMimeData(data.release());
    } catch (const ExportCancelled&) {
        lbExport->setText(tr("Nothing copied"));
        return;
    } catch (const RenderLimitError& error) {
        return failed(error.message);
    } catch (const KubiqoError& error) {
        return failed(error.message());
    } catch (const std::bad_alloc&) {
        return failed(
            tr("Not enough memory for a picture of %1 x %2 pixels").arg(settings.Width).arg(settings.Height));
    }
    lbExport->setText(
        tr("Picture of %1 x %2 copied to the clipboard").arg(settings.Width).arg(settings.Height));
}

// Reports failures and cancelling by exception and does not look at Exporting, so the caller sets
// the flag and catches.
QImage TForm1::drawExport(const ExportSettings& settings) {
    if (!makeViewCurrent()) throw KubiqoError(tr("The view is not ready yet: there is nothing to export."));
    ExportSession session(this, *GLPanel1,
                          tr("Drawing %1 x %2 pixels...").arg(settings.Width).arg(settings.Height),
                          tr("Export picture"));
    QImage picture;
    drawWithTheView(
        *GLPanel1, *Scene, [this] { return viewPixelSize(); }, *lbExport, session,
        [&](const PictureRenderHooks& hooks) {
            picture = RenderScenePicture(sampledSmoothly(SceneOfShot(currentShot())), sceneTextures(),
                                         pictureRequest(settings), hooks);
        });
    return picture;
}

QImage TForm1::drawExportPreview(const ExportSettings& settings, QSize size) {
    if (Exporting || Writing || !makeViewCurrent()) return QImage();
    // Only the size changes; samples, framing and alpha stay as set. Settings of 4000 x 3000 with
    // a size of 400 x 300 are drawn at 400 x 300.
    ExportSettings small = settings;
    small.Width = size.width();
    small.Height = size.height();
    PictureRenderHooks hooks;
    hooks.resolve = viewEntryPoints();
    // A preview that cannot be drawn shows none: the export itself says why when it is asked for.
    QImage picture;
    try {
        picture = RenderScenePicture(sampledSmoothly(SceneOfShot(currentShot())),
                                     {FrontTexture.get(), SideTexture.get(), TopTexture.get()},
                                     pictureRequest(small), hooks);
    } catch (const RenderLimitError&) {
    } catch (const KubiqoError&) {
    } catch (const std::bad_alloc&) {
    }
    // The view's own framebuffer and projection back.
    GLPanel1->makeCurrent();
    const QSize viewSize = viewPixelSize();
    // Reached after a failed drawing too, as the handlers above fall through to here. Without it
    // the view would keep a projection made for the preview's proportions.
    Scene->SetProjection(viewSize.width(), viewSize.height());
    return picture;
}
