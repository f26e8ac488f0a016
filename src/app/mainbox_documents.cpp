// Files from outside the dialogs (drops, the command line), the window title with its mark for
// unsaved changes, the question before they are lost, and the note after a result is written.
#include "app/formwidgets.h"
#include "app/mainbox.h"
#include "common/busycursor.h"
#include "gl/glpanel.h"
#include "picture/kubiqoerror.h"
#include "platform/prompts.h"
#include "platform/services.h"
#include "project/projectfile.h"
#include "scene/photokinds.h"

#include <QAction>
#include <QComboBox>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLabel>
#include <QMimeData>
#include <QScrollBar>
#include <QSpinBox>
#include <QTimer>
#include <QToolButton>
#include <QUndoStack>
#include <QUrl>
#include <new>

namespace {
// The first local file of a drag, or an empty text.
QString draggedFile(const QMimeData* data) {
    if (!data || !data->hasUrls()) return QString();
    for (const QUrl& url : data->urls())
        if (url.isLocalFile()) return QDir::toNativeSeparators(url.toLocalFile());
    return QString();
}

bool within(const QWidget* child, const QWidget* parent) {
    return child && (child == parent || parent->isAncestorOf(child));
}

// A dropped file is only read: the source is told it was copied, never moved, so a file manager
// keeps the original. A source that offers nothing but a move is told nothing was taken.
void acceptAsCopy(QDropEvent* event) {
    event->setDropAction(event->possibleActions() & Qt::CopyAction ? Qt::CopyAction : Qt::IgnoreAction);
    event->accept();
}
} // namespace

// --- Photos and projects from a path ---

bool TForm1::loadPhotoReporting(int Slot, const QString& path) {
    QString reason = PhotoPrecheck(path);
    // A photo loaded is a step; a refused one changes nothing.
    asUserStep(PhotoStep(Slot), [&] {
        if (!reason.isEmpty()) return;
        bool loaded = false;
        try {
            // The decoder shows the busy cursor while it works.
            loaded = loadPhotoFrom(Slot, path);
            if (!loaded) reason = UnreadablePhotoReason(path);
        } catch (const KubiqoError& error) {
            reason = ReaderErrorReason(path, error.message());
        } catch (const std::bad_alloc&) {
            reason = ReaderErrorReason(path, QStringLiteral("Out of memory"));
        }
    });
    noteViewChange();
    if (!reason.isEmpty()) {
        prompts().message(this, PhotoRefusalMessage(path, reason));
        return false;
    }
    return true;
}

bool TForm1::openProjectFile(const QString& path, OpenAs as) {
    const StepsQuiet quiet(*this);
    bool read = false;
    {
        const BusyCursor busy;
        read = ReadProject(path);
    }
    if (read && as == OpenAs::Template) {
        ProjectFile.clear();
        lbProject->clear();
        markProjectSaved();
        startStepsAfresh();
    } else if (read) {
        ProjectFile = path;
        lbProject->setText(QFileInfo(path).fileName());
        markProjectSaved();
        startStepsAfresh();
        rememberRecentProject(path);
    } else {
        noteViewChange();
    }
    return read;
}

void TForm1::openDocument(const QString& name) {
    // Projects keep full paths, whatever the command line gave.
    const QString path = QDir::toNativeSeparators(QFileInfo(name).absoluteFilePath());
    if (!IsProjectName(path)) {
        loadPhotoReporting(0, path);
        return;
    }
    if (!QFileInfo(path).isFile()) {
        prompts().message(this, "The project " + QDir::toNativeSeparators(path) + " does not exist.");
        return;
    }
    if (askToKeepChanges()) openProjectFile(path);
}

// --- Drag and drop ---

int TForm1::photoSlotAt(const QPoint& position) const {
    const QWidget* target = childAt(position);
    if (within(target, imFront) || within(target, GLPanel1)) return 0;
    if (within(target, imSide)) return 1;
    if (within(target, imTop)) return 2;
    if (within(target, imBack)) return BackSlot;
    if (within(target, imRight)) return RightSlot;
    if (within(target, imBottom)) return BottomSlot;
    return -1;
}

bool TForm1::acceptsDrop(const QMimeData* data, const QPoint& position) const {
    const QString file = draggedFile(data);
    if (file.isEmpty()) return false;
    if (IsProjectName(file)) return true;
    // Any other file goes to a slot, which says so if it is no photo it can read.
    return photoSlotAt(position) >= 0;
}

void TForm1::dragEnterEvent(QDragEnterEvent* event) {
    if (acceptsDrop(event->mimeData(), event->position().toPoint()))
        acceptAsCopy(event);
    else
        event->ignore();
}

void TForm1::dragMoveEvent(QDragMoveEvent* event) {
    if (acceptsDrop(event->mimeData(), event->position().toPoint()))
        acceptAsCopy(event);
    else
        event->ignore();
}

void TForm1::dropEvent(QDropEvent* event) {
    const QPoint position = event->position().toPoint();
    if (!acceptsDrop(event->mimeData(), position)) {
        event->ignore();
        return;
    }
    const QString file = draggedFile(event->mimeData());
    acceptAsCopy(event);
    // The drag source waits for the drop to return: load once it has.
    const int slot = photoSlotAt(position);
    QTimer::singleShot(0, this, [this, file, slot] {
        if (IsProjectName(file))
            openDocument(file);
        else
            loadPhotoReporting(slot, file);
    });
}

// --- Title, changes and the question before they are lost ---

QByteArray TForm1::projectBytes() const {
    return EncodeProject(currentShot());
}

bool TForm1::viewChangedSinceSaved() const {
    return projectBytes() != savedProjectBytes;
}

void TForm1::markProjectSaved() {
    savedProjectBytes = projectBytes();
    const QString name = ProjectFile.isEmpty() ? tr("Untitled") : QFileInfo(ProjectFile).completeBaseName();
    setWindowTitle(name + QStringLiteral("[*] - ") + ProgramCaption());
    setWindowModified(false);
    // Runs of moves do not join across a save.
    if (ViewSteps) ViewSteps->setClean();
}

void TForm1::noteViewChange() {
    if (!savedProjectBytes.isEmpty()) setWindowModified(viewChangedSinceSaved());
}

bool TForm1::askToKeepChanges(const QString& question) {
    if (!viewChangedSinceSaved()) return true;
    const QString name = ProjectFile.isEmpty() ? tr("Untitled") : QFileInfo(ProjectFile).fileName();
    const QString text =
        question.isEmpty() ? tr("The project %1 has changed. Save the changes?").arg(name) : question;
    switch (prompts().askToSave(this, text)) {
    case SaveChoice::Save:
        return SaveProject();
    case SaveChoice::Discard:
        return true;
    case SaveChoice::Cancel:
        break;
    }
    return false;
}

void TForm1::connectDocumentEvents() {
    setAcceptDrops(true);
    // Every way the view changes reaches one of these; the mark is checked against the saved bytes.
    for (QScrollBar* bar :
         {tbBreed, tbHeight, tbThick, tbDepth, tbVertical, tbHoriz, tbTurn, tbImageWidth, tbImageHeight})
        connect(bar, &QScrollBar::valueChanged, this, [this] { noteViewChange(); });
    connect(seEye, &QSpinBox::valueChanged, this, [this] { noteViewChange(); });
    for (QComboBox* combo : {cbMode, cbFog, cbClass})
        connect(combo, &QComboBox::currentIndexChanged, this, [this] { noteViewChange(); });
    connect(pColor, &ColorPanel::colorChanged, this, [this] { noteViewChange(); });
    connect(GLPanel1, &TGLPanel::mouseMove, this, [this] { noteViewChange(); });
    connect(GLPanel1, &TGLPanel::mouseUp, this, [this] { noteViewChange(); });
    // The settings may move the output folder, which a project keeps.
    connect(sbSettings, &QToolButton::clicked, this, [this] { noteViewChange(); });
    connect(Settings1, &QAction::triggered, this, [this] { noteViewChange(); });

    ResultNoteTimer = new QTimer(this);
    ResultNoteTimer->setSingleShot(true);
    ResultNoteTimer->setInterval(5000);
    connect(ResultNoteTimer, &QTimer::timeout, this, [this] { StatusPanels[2]->setText(OutputFolder); });
}

// --- After a write ---

void TForm1::showResultNote(const QString& file, const QSize& size) {
    showStatusNote(tr("Written %1 (%2 x %3 pixels)")
                       .arg(QDir::toNativeSeparators(file))
                       .arg(size.width())
                       .arg(size.height()));
}

void TForm1::showStatusNote(const QString& text) {
    StatusPanels[2]->setText(text);
    ResultNoteTimer->start();
}
