// Exporting the view as a picture of any size, anti-aliased, optionally transparent, into the
// output folder or onto the clipboard.
#include "app/mainbox.h"
#include "app/scenepicture.h"
#include "common/busycursor.h"
#include "common/errorreport.h"
#include "common/kubiqoerror.h"
#include "common/myregistry.h"
#include "common/shellhelpers.h"
#include "dialogs/exportdlg.h"
#include "gl/glpanel.h"
#include "gl/mysimplegl.h"
#include "gl/picturefiles.h"
#include "gl/rendertarget.h"
#include "gl/resultfiles.h"
#include "platform/prompts.h"
#include "platform/services.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QEventLoop>
#include <QGridLayout>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QOpenGLContext>
#include <QStatusBar>
#include <QThread>
#include <QToolButton>
#include <exception>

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

QString joinedPath(const QString& folder, const QString& name) {
    if (folder.endsWith('/') || folder.endsWith(QDir::separator())) return folder + name;
    return folder + QDir::separator() + name;
}

} // namespace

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
    if (prompts().runModal(dialog) != QDialog::Accepted) return;
    const ExportSettings settings = dialog.settings();
    WriteExportSettings(*MyRegistry, settings);
    ExportPicture(settings);
}

QString TForm1::ExportPicture(const ExportSettings& settings) {
    if (Exporting || Writing) return QString();
    FlagGuard guard(Exporting);
    BusyCursor busy;
    const PictureFormat format = PictureFormatFromExtension(settings.Format).value_or(PictureFormat::Png);
    // Named as Write names its results, with the export's extension.
    ReadOutputSettings();
    const QString path = joinedPath(OutputFolder, BaseName + TimeStampText().mid(4)) + '.' +
                         QString::fromLatin1(PictureFormatOf(format).extension);
    try {
        const QImage picture = drawExport(settings);
        lbExport->setText(tr("Writing %1...").arg(QDir::toNativeSeparators(path)));
        QDir().mkpath(OutputFolder);
        runAside([&] { SavePicture(picture, path, format, settings.Quality, ExportKeepsAlpha(settings)); });
    } catch (const RenderLimitError& error) {
        lbExport->setText(tr("Nothing exported"));
        prompts().message(this, error.message);
        return QString();
    } catch (const KubiqoError& error) {
        lbExport->setText(tr("Nothing exported"));
        prompts().message(this, error.message());
        return QString();
    } catch (const std::bad_alloc&) {
        lbExport->setText(tr("Nothing exported"));
        prompts().message(
            this,
            tr("Not enough memory for a picture of %1 x %2 pixels").arg(settings.Width).arg(settings.Height));
        return QString();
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
    try {
        QImage picture = drawExport(settings);
        // Straight alpha as the clipboard's image formats expect it; opaque pictures carry none.
        if (!ExportKeepsAlpha(settings)) picture = picture.convertToFormat(QImage::Format_RGB888);
        QGuiApplication::clipboard()->setImage(picture);
    } catch (const RenderLimitError& error) {
        lbExport->setText(tr("Nothing copied"));
        prompts().message(this, error.message);
        return;
    } catch (const KubiqoError& error) {
        lbExport->setText(tr("Nothing copied"));
        prompts().message(this, error.message());
        return;
    } catch (const std::bad_alloc&) {
        lbExport->setText(tr("Nothing copied"));
        prompts().message(
            this,
            tr("Not enough memory for a picture of %1 x %2 pixels").arg(settings.Width).arg(settings.Height));
        return;
    }
    lbExport->setText(
        tr("Picture of %1 x %2 copied to the clipboard").arg(settings.Width).arg(settings.Height));
}

QImage TForm1::drawExport(const ExportSettings& settings) {
    if (!makeViewCurrent()) throw KubiqoError(tr("The view is not ready yet: there is nothing to export."));
    QOpenGLContext* context = GLPanel1->context();
    // The view paints between the parts of a large picture: give it its own framebuffer and
    // projection back first, and take them back after every way out.
    const auto giveBackTheView = [this] {
        GLPanel1->makeCurrent();
        const QSize view = viewPixelSize();
        Scene->SetProjection(view.width(), view.height());
    };
    struct GiveBack {
        const decltype(giveBackTheView)& call;
        ~GiveBack() { call(); }
    } giveBack{giveBackTheView};

    PictureRenderHooks hooks;
    hooks.resolve = [context](const char* name) {
        return reinterpret_cast<void*>(context->getProcAddress(name));
    };
    hooks.betweenParts = [&](int done, int total) {
        giveBackTheView();
        lbExport->setText(tr("Drawing the picture: part %1 of %2").arg(done + 1).arg(total));
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
        GLPanel1->makeCurrent();
    };
    lbExport->setText(tr("Drawing the picture..."));
    return RenderScenePicture(
        view.scene(), {FrontTexture.get(), SideTexture.get(), TopTexture.get()},
        PictureRequest{QSize(settings.Width, settings.Height), settings.Samples, ExportKeepsAlpha(settings)},
        hooks);
}
