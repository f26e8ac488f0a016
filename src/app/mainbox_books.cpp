// Books: the wrap cover cut into back, spine and front, and the page edges. The back photo is
// the fourth slot of mainbox_images.cpp; the faces themselves are drawn by the scene.
#include "app/formwidgets.h"
#include "app/mainbox.h"
#include "app/photoloading.h"
#include "common/errorreport.h"
#include "dialogs/wrapdlg.h"
#include "gl/glpanel.h"
#include "picture/kubiqoerror.h"
#include "platform/prompts.h"
#include "platform/services.h"
#include "project/projectview.h"
#include "scene/bookfaces.h"
#include "scene/glbmp.h"
#include "scene/photokinds.h"
#include "scene/spinefinder.h"

#include <QAction>
#include <QCheckBox>
#include <QDir>
#include <QFileInfo>
#include <QSignalBlocker>
#include <QSpinBox>
#include <new>

namespace {
// The wrap cover's picture in its dialog: at most this large.
const QSize WrapPreviewArea(720, 400);

// Decodes a picture file as a photo is; the reason it was refused, or empty.
QString decodeWrap(DecodedPhoto& wrap, TGLPanel* view, int frameMs) {
    QString reason = PhotoPrecheck(wrap.path);
    if (!reason.isEmpty()) return reason;
    try {
        DecodePhotosWhilePainting({&wrap}, view, {}, frameMs);
        if (wrap.error) std::rethrow_exception(wrap.error);
        if (!wrap.loaded) return UnreadablePhotoReason(wrap.path);
    } catch (const KubiqoError& error) {
        return ReaderErrorReason(wrap.path, error.message());
    } catch (const std::bad_alloc&) {
        return ReaderErrorReason(wrap.path, QStringLiteral("Out of memory"));
    }
    return QString();
}
} // namespace

void TForm1::WrapCoverClick() {
    FileDialogRequest request;
    request.title = QStringLiteral("Select wrap cover");
    request.filter = PhotoDialogFilter();
    request.fileName = Edited.Additions.WrapCoverFile;
    if (request.fileName.isEmpty()) request.initialFolder = DataFolder;
    const QString chosen = prompts().openFile(this, request);
    if (chosen.isEmpty()) return;
    DataFolder = QDir::toNativeSeparators(QFileInfo(chosen).absolutePath());
    if (!DataFolder.endsWith(QDir::separator())) DataFolder += QDir::separator();

    DecodedPhoto wrap;
    wrap.path = chosen;
    wrap.control = WrapPreviewArea;
    QString reason = decodeWrap(wrap, GLPanel1, photoLoadFrameMs);
    if (reason.isEmpty() && wrap.picture->Width < 3)
        reason =
            tr("A wrap cover needs a back, a spine and a front side by side; this picture is too narrow.");
    if (!reason.isEmpty()) {
        prompts().message(this, PhotoRefusalMessage(chosen, reason));
        return;
    }
    const int width = wrap.picture->Width;
    // The same cover again starts where it was cut last; another one at the spine's edges found in
    // it, or where the box's proportions put them.
    const SpineEdges stored{Edited.Additions.WrapSpineLeft, Edited.Additions.WrapSpineRight};
    const SceneValues box = view.scene();
    const SpineEdges start = chosen == Edited.Additions.WrapCoverFile && IsValidSpine(stored, width)
                                 ? stored
                                 : StartingSpine(*wrap.picture, box.HalfWidth * 2, box.HalfThick * 2);
    TWrapDialog dialog(wrap.thumb, width, start, this);
    if (prompts().runModal(dialog) != QDialog::Accepted) return;
    const SpineEdges spine = dialog.spine();
    asUserStep(StepKind::WrapCover, [&] { installWrapCover(*wrap.picture, chosen, spine); });
    noteViewChange();
}

bool TForm1::applyWrapCover(const QString& path, int spineLeft, int spineRight) {
    DecodedPhoto wrap;
    wrap.path = path;
    wrap.control = QSize(1, 1);
    if (!IsSourcePhotoName(path) || !QFileInfo(path).isFile()) return false;
    DecodePhotosWhilePainting({&wrap}, GLPanel1, {}, photoLoadFrameMs);
    if (wrap.error) std::rethrow_exception(wrap.error);
    if (!wrap.loaded) return false;
    SpineEdges spine{spineLeft, spineRight};
    const SceneValues box = view.scene();
    if (spineRight == 0) spine = StartingSpine(*wrap.picture, box.HalfWidth * 2, box.HalfThick * 2);
    if (!IsValidSpine(spine, wrap.picture->Width)) return false;
    installWrapCover(*wrap.picture, path, spine);
    return true;
}

void TForm1::installWrapCover(const TGLBMP& wrap, const QString& path, const SpineEdges& spine) {
    TGLBMP parts[3]; // back, spine, front
    SplitWrapCover(wrap, spine, parts[0], parts[1], parts[2]);
    const int targets[3] = {BackSlot, 1, 0};
    // Each part goes into its slot as a photo loaded from the cover would.
    for (int i = 0; i < 3; ++i) {
        DecodedPhoto part;
        part.path = path;
        const QSize control = slotView(targets[i])->size();
        const QSize size = ThumbnailSize(control.width(), control.height(), parts[i].Width, parts[i].Height);
        part.thumb = ThumbnailOf(parts[i], std::max(1, size.width()), std::max(1, size.height()));
        part.picture = std::make_unique<TGLBMP>();
        part.picture->Pixels.swap(parts[i].Pixels);
        part.picture->Width = parts[i].Width;
        part.picture->Height = parts[i].Height;
        part.loaded = true;
        installPhoto(targets[i], part);
    }
    Edited.Additions.WrapCoverFile = path;
    Edited.Additions.WrapSpineLeft = spine.left;
    Edited.Additions.WrapSpineRight = spine.right;
}

void TForm1::makePagesTexture() {
    // The paper is made once, the first time it is asked for; a view without its context yet
    // builds the texture when it starts.
    if (!PagesTexture->hasPixels()) MakePageEdgesPicture(*PagesTexture);
    if (PagesTexture->TextureName == 0 && makeViewCurrent()) PagesTexture->BuildTexture();
}

void TForm1::setPageEdgesShown(bool on) {
    view.setPageEdges(on);
    if (on) makePagesTexture();
    Edited.Additions.PageEdges = on;
    syncPageEdgesControls();
}

void TForm1::setBookShapeShown(BookShape shape) {
    view.setBookShape(shape);
    // A bound book's pages show paper whether or not the page edges are on.
    if (shape == BookShape::Bound) makePagesTexture();
    Edited.Additions.Book = shape;
    if (!BookBlock1) return;
    BookBlock1->setChecked(shape == BookShape::Block);
    BookBound1->setChecked(shape == BookShape::Bound);
}

void TForm1::setEdgeRoundingShown(int percent) {
    view.setEdgeRounding(percent);
    Edited.Additions.EdgeRounding = view.edgeRounding();
    if (!seEdgeRounding) return;
    const QSignalBlocker quiet(seEdgeRounding);
    seEdgeRounding->setValue(view.edgeRounding());
    syncRoundingItems();
}

void TForm1::syncRoundingItems() {
    for (size_t percent = 0; percent < RoundingItems.size(); ++percent)
        RoundingItems[percent]->setChecked(int(percent) == view.edgeRounding());
}

void TForm1::syncPageEdgesControls() {
    if (!PageEdges1) return;
    PageEdges1->setChecked(view.pageEdges());
    cbPageEdges->setChecked(view.pageEdges());
}
