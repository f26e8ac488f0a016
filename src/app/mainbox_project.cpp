// Project files: new, open, save and save as.
#include "app/formwidgets.h"
#include "app/mainbox.h"
#include "app/photoloading.h"
#include "common/errorreport.h"
#include "gl/glpanel.h"
#include "picture/codecfiles.h"
#include "picture/kubiqoerror.h"
#include "platform/prompts.h"
#include "platform/services.h"
#include "project/projectfile.h"
#include "project/projectview.h"
#include "scene/glbmp.h"
#include "shot/shotphotos.h"
#include "shot/shotview.h"

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QScrollBar>
#include <QSpinBox>
#include <array>
#include <optional>
#include <vector>

namespace {
const QString ProjectFilter = QStringLiteral("Kubiqo Project (*.kbq)|*.kbq");

QString folderWithSeparator(const QString& path) {
    QString folder = QDir::toNativeSeparators(QFileInfo(path).absolutePath());
    if (!folder.endsWith(QDir::separator())) folder += QDir::separator();
    return folder;
}

QString inUseMessage(const QString& path) {
    return "Can not overwrite. File " + path + " is in use.";
}

// Raises and clears Busy on every way out.
class BusyScope {
  public:
    explicit BusyScope(bool& flag) : busy(flag) { busy = true; }
    ~BusyScope() { busy = false; }
    BusyScope(const BusyScope&) = delete;
    BusyScope& operator=(const BusyScope&) = delete;

  private:
    bool& busy;
};
} // namespace

Shot TForm1::currentShot() const {
    Shot r = Edited;
    r.Version = ProjectFileVersion;
    r.OutputFolder = OutputFolder;
    r.SizeClass = cbClass->currentIndex();
    r.FogPreset = cbFog->currentIndex();
    r.ShapeForm = cbMode->currentIndex();
    r.BackgroundColor = int(pColor->color());
    r.ResultWidth = tbImageWidth->value();
    r.ResultHeight = tbImageHeight->value();
    r.FieldWidth = tbBreed->value();
    r.FieldHeight = tbHeight->value();
    r.Thickness = tbThick->value();
    r.Depth = tbDepth->value();
    r.VerticalShift = tbVertical->value();
    r.HorizontalShift = tbHoriz->value();
    r.Turn = tbTurn->value();
    r.EyeAngle = seEye->value();
    r.SideAngle = view.sideAngle();
    r.TiltAngle = view.tiltAngle();
    r.Additions.PageEdges = view.pageEdges();
    r.Additions.EdgeRounding = view.edgeRounding();
    r.Additions.Book = view.bookShape();
    r.Look = view.look();
    return r;
}

bool TForm1::WriteProject(const QString& FileName) {
    const QFileInfo target(FileName);
    // A file we could not replace stays as it is: refuse before touching anything.
    if (target.exists() && (!target.isWritable() || !QFileInfo(target.absolutePath()).isWritable())) {
        prompts().message(this, inUseMessage(FileName));
        return false;
    }
    BusyScope busy(Busy);
    Shot record = currentShot();
    RememberRelativePhotoPaths(record, FileName);
    const QByteArray bytes = EncodeProject(record);
    // The old file is replaced only once the new one is complete.
    std::optional<OutputFile> file;
    try {
        file.emplace(FileName);
    } catch (const KubiqoError&) {
        if (!target.exists()) throw;
        prompts().message(this, inUseMessage(FileName));
        return false;
    }
    if (!file->write(bytes.constData(), size_t(bytes.size())) || !file->commit()) {
        // A file that was there keeps its content; one that could not be put in place is in use.
        if (!file->writeFailed() && target.exists()) {
            prompts().message(this, inUseMessage(FileName));
            return false;
        }
        throw KubiqoError(file->errorText());
    }
    return true;
}

bool TForm1::ReadProject(const QString& FileName) {
    if (!QFileInfo(FileName).isFile()) return false;
    BusyScope busy(Busy);
    Shot record;
    QString additionsProblem;
    try {
        QFile file(FileName);
        if (!file.open(QIODevice::ReadOnly)) throw KubiqoError("Cannot open file " + FileName);
        record = DecodeProject(file.readAll(), &additionsProblem);
    } catch (const KubiqoError& error) {
        // Nothing was applied: the picture on screen stays exactly as it was.
        showErrorMessage(error.message());
        return false;
    }
    if (record.Version > ProjectFileVersion) {
        prompts().message(this,
                          QStringLiteral("File version is higher than than the program's. Get an update."));
        return false;
    }
    // Photos named relative to the project, or moved with it, are taken from its folder.
    const QStringList moved = LocateProjectPhotos(record, FileName);
    if (record.OutputFolder.isEmpty()) record.OutputFolder = OutputFolder;
    applyShot(record);
    if (!additionsProblem.isEmpty()) prompts().message(this, additionsProblem);
    if (!moved.isEmpty()) showStatusNote(moved.join(' '));
    return true;
}

void TForm1::applyShot(const Shot& r) {
    Edited = r;
    OutputFolder = r.OutputFolder;
    // The lists take the record's selections and their handlers do what a choice does (the large
    // class maximises, the fog mode is set); the values themselves come from the model.
    cbClass->setCurrentIndex(r.SizeClass);
    cbClassChange();
    cbFog->setCurrentIndex(r.FogPreset);
    cbFogChange();
    cbMode->setCurrentIndex(r.ShapeForm);
    pColor->setColor(uint32_t(r.BackgroundColor));
    ApplyShotToView(r, view);
    setPageEdgesShown(r.Additions.PageEdges);
    setEdgeRoundingShown(r.Additions.EdgeRounding);
    setBookShapeShown(r.Additions.Book);
    showModel();

    // Every slot shows this project's photo or its placeholder, never another project's photo.
    // The photos decode side by side off the GUI thread; the slots change once all are done.
    // A wrap cover in the project is cut again first; a slot naming another photo then takes that.
    const QString& wrap = r.Additions.WrapCoverFile;
    QStringList missing;
    if (!wrap.isEmpty()) {
        bool loaded = false;
        try {
            loaded = applyWrapCover(wrap, r.Additions.WrapSpineLeft, r.Additions.WrapSpineRight);
        } catch (const KubiqoError&) {
        }
        if (!loaded) missing << wrap;
    }
    const QString wanted[] = {r.FrontImageFile,
                              r.SideImageFile,
                              r.TopImageFile,
                              r.Additions.BackImageFile,
                              r.Additions.RightImageFile,
                              r.Additions.BottomImageFile};
    const auto fromWrap = [&](int slot) { return SlotShowsWrapCover(r, slot); };
    std::array<DecodedPhoto, SlotCount> photos;
    std::vector<DecodedPhoto*> decoding;
    std::vector<std::pair<int, DecodedPhoto*>> needTextures;
    for (int slot = 0; slot < SlotCount; ++slot) {
        DecodedPhoto& photo = photos[size_t(slot)];
        photo.path = wanted[slot];
        photo.control = slotView(slot)->size();
        if (fromWrap(slot)) continue;
        if (!photo.path.isEmpty() && IsSourcePhotoName(photo.path) && QFileInfo(photo.path).isFile()) {
            decoding.push_back(&photo);
            needTextures.emplace_back(slot, &photo);
        }
    }
    DecodePhotosWhilePainting(decoding, GLPanel1, textureReservations(std::move(needTextures)),
                              photoLoadFrameMs);

    for (int slot = 0; slot < SlotCount; ++slot) {
        DecodedPhoto& photo = photos[size_t(slot)];
        const bool wrapShown = fromWrap(slot) && missing.indexOf(wrap) < 0;
        if (wrapShown) continue;
        bool loaded = false;
        if (!photo.path.isEmpty() && !fromWrap(slot)) {
            try {
                loaded = installPhoto(slot, photo);
            } catch (const KubiqoError&) {
                loaded = false; // listed below with the other photos that could not be loaded
            }
            if (!loaded) missing << photo.path;
        }
        if (!loaded) {
            resetSlotToPlaceholder(slot);
            slotPath(slot) = photo.path;
        }
    }
    if (!missing.isEmpty())
        prompts().message(this, "These photos of the project could not be loaded:\n" + missing.join('\n'));
}

bool TForm1::SaveProject() {
    if (ProjectFile.isEmpty()) {
        FileDialogRequest request;
        request.title = QStringLiteral("Save project as");
        request.filter = ProjectFilter + QStringLiteral("|All files|*.*");
        request.defaultSuffix = QStringLiteral("kbq");
        request.confirmOverwrite = true;
        request.initialFolder = ProjectFolder;
        const QString chosen = prompts().saveFile(this, request);
        if (chosen.isEmpty()) return false;
        ProjectFile = chosen;
    }
    if (!WriteProject(ProjectFile)) return false;
    ProjectFolder = folderWithSeparator(ProjectFile);
    lbProject->setText(QFileInfo(ProjectFile).fileName());
    markProjectSaved();
    rememberRecentProject(ProjectFile);
    return true;
}

void TForm1::sbSaveProjectClick() {
    SaveProject();
}

void TForm1::Saveprojectas1Click() {
    const QString remembered = ProjectFile;
    ProjectFile.clear();
    struct Restore {
        TForm1* form;
        const QString& previous;
        ~Restore() {
            if (form->ProjectFile.isEmpty()) form->ProjectFile = previous;
        }
    } restore{this, remembered};
    SaveProject();
}

void TForm1::sbOpenProjectClick() {
    FileDialogRequest request;
    request.filter = ProjectFilter;
    request.fileName = ProjectFile;
    request.initialFolder = ProjectFolder;
    const QString chosen = prompts().openFile(this, request);
    if (chosen.isEmpty()) return;
    // The project on screen is replaced only once its changes are saved or given up.
    if (askToKeepChanges()) openProjectFile(chosen);
}

void TForm1::sbNewProjectClick() {
    // Cancel, Escape or a save that did not happen keep the project as it is.
    if (!askToKeepChanges(QStringLiteral("Saving the project first?"))) return;
    const StepsQuiet quiet(*this);
    ResetProject();
    ApplyBackgroundColor();
    cbClass->setCurrentIndex(2);
    cbMode->setCurrentIndex(ViewModel::StartupForm);
    cbFog->setCurrentIndex(0);
    cbClassChange();
    cbModeChange();
    cbFogChange();
    // The texture objects take the placeholders even before the view exists, so no photo of the
    // old project survives in them.
    for (int slot = 0; slot < SlotCount; ++slot)
        resetSlotToPlaceholder(slot);
    ProjectFile.clear();
    lbProject->clear();
    markProjectSaved();
    startStepsAfresh();
    if (tbDepth->isVisible() && tbDepth->isEnabled()) tbDepth->setFocus();
}
