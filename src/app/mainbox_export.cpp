// Exporting the view as a picture of any size, anti-aliased, optionally transparent, into the
// output folder or onto the clipboard.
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

// Raises a flag for the length of one export and clears it on every way out.
class FlagGuard {
  public:
    explicit FlagGuard(bool& flag) : flag(flag) { flag = true; }
    ~FlagGuard() { flag = false; }
    FlagGuard(const FlagGuard&) = delete;
    FlagGuard& operator=(const FlagGuard&) = delete;

  private:
    bool& flag;
};

// Encoding a large picture takes seconds: it runs on a thread of its own while the view keeps
// painting. User input waits, so no command can start on the half-done export.
template <class Work> void runAside(Work work) {
    std::exception_ptr failure;
    QEventLoop loop;
    std::unique_ptr<QThread> thread(QThread::create([&] {
        try {
            work();
        } catch (...) {
            failure = std::current_exception();
        }
    }));
    QObject::connect(thread.get(), &QThread::finished, &loop, &QEventLoop::quit);
    thread->start();
    loop.exec(QEventLoop::ExcludeUserInputEvents);
    thread->wait();
    if (failure) std::rethrow_exception(failure);
}

// The user pressed Cancel in the progress dialog.
struct ExportCancelled {};

// The window while an export draws and writes: the view keeps painting between the parts, and
// an export that takes more than a second shows its progress with a Cancel button. The dialog
// is window-modal, so only it takes input; before it shows, no input is taken at all.
class ExportSession {
  public:
    // While the picture is drawn and written nothing the view shows can change (only the progress
    // dialog takes input), so the view's frames show its last picture again instead of drawing the
    // scene, which would take the renderer from the export; a resized view still draws.
    // One frame is asked for each time the window gets its events, rather than the view's own
    // loop drawing frame after frame meanwhile.
    ExportSession(QWidget* owner, TGLPanel& view, const QString& text)
        : progress(text, TForm1::tr("&Cancel"), 0, 1, owner), view(view), viewWasHeld(view.isHoldingFrame()),
          viewWasRunning(view.isRunning()) {
        view.HoldFrame(true);
        view.SetRunning(false);
        progress.setWindowTitle(TForm1::tr("Export picture"));
        progress.setWindowModality(Qt::WindowModal);
        progress.setMinimumDuration(1000);
        progress.setAutoReset(false);
        progress.setAutoClose(false);
        progress.setValue(0);
        sinceEvents.start();
    }

    ~ExportSession() {
        view.HoldFrame(viewWasHeld);
        // A window closed meanwhile stays stopped.
        if (viewWasRunning && view.isVisible()) view.SetRunning(true);
    }
    ExportSession(const ExportSession&) = delete;
    ExportSession& operator=(const ExportSession&) = delete;

    // The context is the caller's while the window paints: `leave` gives the view its own state
    // back, `enter` takes the context again.
    void setContextSwitch(std::function<void()> leaveContext, std::function<void()> enterContext) {
        leave = std::move(leaveContext);
        enter = std::move(enterContext);
    }

    // Shows how far the picture is, with each frame of the view.
    void setProgressText(std::function<void(int done, int total)> show) { showProgress = std::move(show); }

    void partsDone(int done, int total) {
        partsDrawn = done;
        parts = total;
        keepAlive(false);
    }

    // Lets the window paint, at most once an interval unless `now`; throws ExportCancelled once
    // Cancel was pressed.
    void keepAlive(bool now) {
        if (!now && sinceEvents.elapsed() < PaintInterval) return;
        if (leave) leave();
        // A shown modal progress dialog lets events through in setValue() itself, and whatever
        // paints may leave another context current: all of it between leave and enter.
        // (Setting the first value again would start its clock again.)
        if (partsDrawn > 0) {
            progress.setMaximum(parts);
            progress.setValue(partsDrawn);
        }
        // Any change of the window (the status text too) has it composed again, so all of them
        // come with the view's frame.
        if (!sinceFrame.isValid() || sinceFrame.elapsed() >= FrameInterval) {
            if (showProgress && partsDrawn > 0) showProgress(partsDrawn, parts);
            view.update();
            sinceFrame.start();
        }
        QCoreApplication::processEvents(progress.isVisible() ? QEventLoop::AllEvents
                                                             : QEventLoop::ExcludeUserInputEvents);
        sinceEvents.restart();
        if (enter) enter();
        if (progress.wasCanceled()) throw ExportCancelled{};
    }

    // The picture is drawn; what is left cannot be stopped half-way.
    void writing(const QString& text) {
        progress.setLabelText(text);
        progress.setCancelButton(nullptr);
    }

  private:
    // The window gets its events at least this often, apart from the time one part takes, and the
    // view shows a frame at least every FrameInterval: with a software renderer, composing the
    // window for a frame takes about 10 ms from the export.
    static constexpr qint64 PaintInterval = 25;
    static constexpr qint64 FrameInterval = 45;
    QProgressDialog progress;
    TGLPanel& view;
    const bool viewWasHeld;
    const bool viewWasRunning;
    QElapsedTimer sinceEvents;
    QElapsedTimer sinceFrame;
    int partsDrawn = 0, parts = 1;
    std::function<void()> leave, enter;
    std::function<void(int, int)> showProgress;
};

PictureRequest pictureRequest(const ExportSettings& settings) {
    return PictureRequest{QSize(settings.Width, settings.Height), settings.Samples,
                          ExportKeepsAlpha(settings), PictureFrame{settings.FitBox, settings.FrameMargin}};
}

// The view's context's entry points beyond OpenGL 1.1, for the picture's framebuffers.
std::function<void*(const char*)> entryPointsOf(QOpenGLContext* context) {
    return [context](const char* name) { return reinterpret_cast<void*>(context->getProcAddress(name)); };
}

// An exported or copied picture samples its photos smoothly, whatever the view does.
SceneValues sampledSmoothly(SceneValues scene) {
    scene.Look.SmoothTextures = true;
    return scene;
}

// Runs `draw` with the view's context current and hooks that let the window paint between the
// parts. The view gets its own framebuffer and projection back whenever it paints and after
// every way out.
void drawWithTheView(TGLPanel& panel, TSimpleGL& scene, const std::function<QSize()>& viewSize,
                     QLabel& status, ExportSession& session,
                     const std::function<void(const PictureRenderHooks&)>& draw) {
    QOpenGLContext* context = panel.context();
    const auto giveBackTheView = [&] {
        panel.makeCurrent();
        const QSize view = viewSize();
        scene.SetProjection(view.width(), view.height());
    };
    struct GiveBack {
        const decltype(giveBackTheView)& call;
        ExportSession& session;
        ~GiveBack() {
            session.setContextSwitch({}, {});
            call();
        }
    } giveBack{giveBackTheView, session};
    session.setContextSwitch(giveBackTheView, [&panel] { panel.makeCurrent(); });

    PictureRenderHooks hooks;
    hooks.resolve = entryPointsOf(context);
    hooks.betweenParts = [&](int done, int total) { session.partsDone(done, total); };
    session.setProgressText([&status](int done, int total) {
        status.setText(TForm1::tr("Drawing the picture: part %1 of %2").arg(done + 1).arg(total));
    });
    status.setText(TForm1::tr("Drawing the picture..."));
    draw(hooks);
}

QString joinedPath(const QString& folder, const QString& name) {
    if (folder.endsWith('/') || folder.endsWith(QDir::separator())) return folder + name;
    return folder + QDir::separator() + name;
}

} // namespace

GLTexture::ProcResolver TForm1::viewEntryPoints() const {
    return entryPointsOf(GLPanel1->context());
}

void TForm1::installExportCommands() {
    // Beside "Write" in the Files menu and in the Result group.
    QMenu* files = Writeresult1->associatedObjects().isEmpty()
                       ? nullptr
                       : qobject_cast<QMenu*>(Writeresult1->associatedObjects().first());
    Exportpicture1 = new QAction(tr("Export picture..."), this);
    Exportpicture1->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_E));
    Copypicture1 = new QAction(tr("Copy picture"), this);
    Copypicture1->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_C));
    if (files) {
        files->insertAction(Browse1, Exportpicture1);
        files->insertAction(Browse1, Copypicture1);
    } else {
        addAction(Exportpicture1);
        addAction(Copypicture1);
    }
    sbExport = new QToolButton(sbWrite->parentWidget());
    sbExport->setText(tr("Export"));
    sbExport->setToolTip(tr("Export the view as a picture of any size (Ctrl+E)"));
    sbExport->setToolButtonStyle(sbWrite->toolButtonStyle());
    sbExport->setSizePolicy(sbWrite->sizePolicy());
    // Under Write: a fourth button in the row would not fit the column.
    if (auto* grid = qobject_cast<QGridLayout*>(sbWrite->parentWidget()->layout())) {
        int row = 0, column = 0, rowSpan = 0, columnSpan = 0;
        grid->getItemPosition(grid->indexOf(sbWrite), &row, &column, &rowSpan, &columnSpan);
        grid->addWidget(sbExport, row + 1, column);
    }
    // The last export's file, at the right of the status bar; the panels on the left stay as they are.
    lbExport = new QLabel(this);
    statusBar()->addPermanentWidget(lbExport);

    Exportpicture1->setObjectName("Exportpicture1");
    Copypicture1->setObjectName("Copypicture1");
    sbExport->setObjectName("sbExport");
    lbExport->setObjectName("lbExport");
    connect(Exportpicture1, &QAction::triggered, this, [this] { ExportPictureClick(); });
    connect(sbExport, &QToolButton::clicked, this, [this] { ExportPictureClick(); });
    connect(Copypicture1, &QAction::triggered, this, [this] { CopyPictureClick(); });
}

QSize TForm1::viewPixelSize() const {
    const qreal ratio = GLPanel1->devicePixelRatioF();
    return QSize(qRound(GLPanel1->width() * ratio), qRound(GLPanel1->height() * ratio))
        .expandedTo(QSize(1, 1));
}

ExportSettings TForm1::storedExportSettings() {
    QStringList problems;
    const ExportSettings settings = ReadExportSettings(*MyRegistry, viewPixelSize(), &problems);
    if (!problems.isEmpty()) showErrorMessage(problems.join('\n'));
    return settings;
}

void TForm1::ExportPictureClick() {
    if (Exporting || Writing) return;
    if (!makeViewCurrent()) {
        prompts().message(this, tr("The view is not ready yet: there is nothing to export."));
        return;
    }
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
    WriteExportSettings(*MyRegistry, settings);
    ExportPicture(settings, dialog.namedFile());
}

QString TForm1::ExportPicture(const ExportSettings& settings, const QString& fileName) {
    if (Exporting || Writing) return QString();
    FlagGuard guard(Exporting);
    BusyCursor busy;
    const PictureFormat format = PictureFormatFromExtension(settings.Format).value_or(PictureFormat::Png);
    // Named as Write names its results, with the export's extension, unless the user named it.
    ReadOutputSettings();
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
        CheckPictureRequest(PictureRequest{QSize(settings.Width, settings.Height), settings.Samples, false},
                            QueryRenderLimits());
        if (fileName.isEmpty()) QDir().mkpath(OutputFolder);
        // The rows go to the file as the parts are drawn: only a band of the picture is held
        // (whole JPEG and GIF pictures are, by their encoders). Dropped before the end, the
        // file and its temporary are gone.
        OutputFile file(path);
        const std::unique_ptr<PictureEncoder> encoder = MakePictureEncoder(
            file, format, settings.Width, settings.Height, settings.Quality, ExportKeepsAlpha(settings));
        ExportSession session(this, *GLPanel1,
                              tr("Exporting %1 x %2 pixels...").arg(settings.Width).arg(settings.Height));
        {
            BackgroundRows rows(*encoder, 2, [&session] { session.keepAlive(true); });
            drawWithTheView(
                *GLPanel1, *Scene, [this] { return viewPixelSize(); }, *lbExport, session,
                [&](const PictureRenderHooks& hooks) {
                    RenderScenePicture(sampledSmoothly(view.scene()), sceneTextures(),
                                       pictureRequest(settings), hooks, rows);
                });
            lbExport->setText(tr("Writing %1...").arg(QDir::toNativeSeparators(path)));
            session.writing(tr("Writing %1...").arg(QDir::toNativeSeparators(path)));
            rows.drain();
        }
        runAside([&] { encoder->finish(); });
    } catch (const ExportCancelled&) {
        lbExport->setText(tr("Export cancelled"));
        return QString();
    } catch (const RenderLimitError& error) {
        return failed(error.message);
    } catch (const KubiqoError& error) {
        return failed(error.message());
    } catch (const std::bad_alloc&) {
        return failed(
            tr("Not enough memory for a picture of %1 x %2 pixels").arg(settings.Width).arg(settings.Height));
    }
    lbExport->setText(tr("Exported %1").arg(QDir::toNativeSeparators(path)));
    QApplication::beep();
    return path;
}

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
        runAside([&] { png = EncodePngPicture(picture, alpha); });
        // Straight alpha as the clipboard's image formats expect it; opaque pictures carry none.
        if (!alpha) picture = picture.convertToFormat(QImage::Format_RGB888);
        auto data = std::make_unique<QMimeData>();
        data->setImageData(picture);
        // A program that pastes PNG gets the file Export writes, from the same writer.
        data->setData(QStringLiteral("image/png"), png);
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

QImage TForm1::drawExport(const ExportSettings& settings) {
    if (!makeViewCurrent()) throw KubiqoError(tr("The view is not ready yet: there is nothing to export."));
    ExportSession session(this, *GLPanel1,
                          tr("Drawing %1 x %2 pixels...").arg(settings.Width).arg(settings.Height));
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
    Scene->SetProjection(viewSize.width(), viewSize.height());
    return picture;
}
