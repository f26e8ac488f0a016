// Books in the window: the back photo, the wrap cover cut in its dialog, the page edges, their
// undo steps and their place in the project and the preferences.
#include "common/myregistry.h"
#include "dialogs/wrapdlg.h"
#include "project/projectfile.h"
#include "project/projectview.h"
#include "scene/bookfaces.h"
#include "scene/glbmp.h"
#include "support/formfixture.h"
#include "support/wrapcovers.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QLabel>
#include <QMimeData>
#include <QMouseEvent>
#include <QPushButton>
#include <QSpinBox>
#include <QTest>
#include <QUndoStack>
#include <QUrl>
#include <map>
#include <ostream>
#include <string>

void PrintTo(const SpineEdges& spine, std::ostream* out) {
    *out << "{" << spine.left << ", " << spine.right << "}";
}

namespace {
const QRgb BackGreen = WrapBackGreen, SpineRed = WrapSpineRed, FrontBlue = WrapFrontBlue;
const QRgb OwnBack = qRgb(230, 200, 20);
constexpr int WrapBack = 300, WrapSpine = 60, WrapHeight = 400;

// Green back, red spine with white lines of "text", blue front, side by side.
QImage testWrap() {
    return MakeWrapCover(WrapBack, WrapSpine, WrapBack, WrapHeight);
}

// The share of the frame's pixels near each colour of the test book, and of paper.
std::map<std::string, double> colourShares(const QImage& picture) {
    std::map<std::string, double> share;
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x) {
            const QRgb p = picture.pixel(x, y);
            const int red = qRed(p), green = qGreen(p), blue = qBlue(p);
            if (ColorNear(p, BackGreen, 40)) share["back"] += 1;
            if (ColorNear(p, SpineRed, 40)) share["spine"] += 1;
            if (ColorNear(p, FrontBlue, 40)) share["front"] += 1;
            if (ColorNear(p, OwnBack, 40)) share["own back"] += 1;
            // Warm off-white paper, its darker lines included.
            if (red > 180 && red - blue >= 8 && red - blue <= 40 && std::abs(red - green) < 12)
                share["paper"] += 1;
        }
    for (auto& [name, count] : share)
        count /= double(picture.width()) * picture.height();
    return share;
}

QString storedPageEdges() {
    TMyRegistry reader("\\Software\\Tarvel\\Kubiqo\\");
    return reader.ReadString("Look", "Page edges", "missing");
}
} // namespace

class BooksTest : public FormTest {
  protected:
    QString file(const QString& name) const { return temp.filePath(name); }
    QString writeWrap() {
        const QString path = file("wrap.png");
        EXPECT_TRUE(testWrap().save(path, "PNG"));
        return path;
    }
    QString writeOwnBack() {
        QImage own(300, 400, QImage::Format_RGB888);
        own.fill(OwnBack);
        const QString path = file("own-back.png");
        EXPECT_TRUE(own.save(path, "PNG"));
        return path;
    }
    // The hard cover book, straight on, near enough to fill much of the view.
    void showBook() {
        showView(300, 300);
        cbMode()->setCurrentIndex(8);
        form->cbModeChange();
        tbBreed()->setValue(50);
        tbHeight()->setValue(67);
        tbThick()->setValue(30);
        tbDepth()->setValue(80);
        tbVertical()->setValue(0);
        tbHoriz()->setValue(0);
        tbTurn()->setValue(0);
        seEye()->setValue(0);
    }
    std::map<std::string, double> seenFrom(float side) {
        dragTo(side, 15);
        return colourShares(frame());
    }
    // Chooses the wrap cover and answers its dialog with `answer` (which returns the dialog's result).
    void wrapWith(const QString& path, std::function<int(TWrapDialog&)> answer) {
        prompts->openAnswers.push_back(path);
        prompts->modalAnswers.push_back([answer](QDialog& dialog) {
            auto* wrap = qobject_cast<TWrapDialog*>(&dialog);
            EXPECT_NE(wrap, nullptr);
            return wrap ? answer(*wrap) : int(QDialog::Rejected);
        });
        Control<QAction>(*form, "Wrapcover1")->trigger();
    }
    static int acceptAsShown(TWrapDialog&) { return QDialog::Accepted; }
    QUndoStack* steps() const { return form->findChild<QUndoStack*>("ViewSteps"); }
};

TEST_F(BooksTest, AWrapCoverCutInItsDialogGivesTheBookItsBackSpineAndFront) {
    showBook();
    const QString wrap = writeWrap();
    SpineEdges offered;
    wrapWith(wrap, [&](TWrapDialog& dialog) {
        offered = dialog.spine();
        return int(QDialog::Accepted);
    });
    // The spine offered is the one painted on the cover, found in its pixels.
    EXPECT_EQ(offered, (SpineEdges{WrapBack, WrapBack + WrapSpine}));
    const ProjectAdditions kept = form->currentShot().Additions;
    EXPECT_EQ(kept.WrapCoverFile, wrap);
    EXPECT_EQ(kept.WrapSpineLeft, offered.left);
    EXPECT_EQ(kept.WrapSpineRight, offered.right);
    // The parts are in the slots, at their own sizes, with their thumbnails.
    EXPECT_EQ(form->texture(0).Width, testWrap().width() - offered.right);
    EXPECT_EQ(form->texture(1).Width, offered.width());
    EXPECT_EQ(form->texture(TForm1::BackSlot).Width, offered.left);
    EXPECT_EQ(Control<ImageView>(*form, "imBack")->picture(), form->thumbnail(TForm1::BackSlot));
    EXPECT_EQ(steps()->undoText(), "wrap cover");

    // Seen from the front and the spine, front blue and spine red; with pages on, the fore-edge
    // is paper; from behind, green.
    auto seen = seenFrom(30);
    EXPECT_GT(seen["front"], 0.05);
    EXPECT_GT(seen["spine"], 0.004);
    EXPECT_LT(seen["back"], 0.0005) << "the back's green is cut off the front";
    const double spineSeen = seen["spine"];
    EXPECT_LT(colourShares(frame())["paper"], 0.0005) << "no page edges before they are asked for";
    Control<QCheckBox>(*form, "cbPageEdges")->setChecked(true);
    seen = seenFrom(-40);
    EXPECT_GT(seen["front"], 0.05);
    EXPECT_GT(seen["paper"], 0.005);
    EXPECT_LT(seen["spine"], spineSeen / 2);
    seen = seenFrom(180);
    EXPECT_GT(seen["back"], 0.05);
    EXPECT_LT(seen["front"], 0.0005);
    EXPECT_TRUE(shownErrors().isEmpty());
}

// The dialog's guide lines start at the spine's edges found in the cover, not where the box's
// proportions would put them (a spine of 90 of these 1380 columns); a width typed still wins.
// Without a spine that stands out they start from the box's proportions.
TEST_F(BooksTest, TheDialogStartsAtTheSpineFoundInTheCover) {
    showBook();
    const QString cover = file("cover-180.png");
    ASSERT_TRUE(MakeWrapCover(600, 180, 600, 400).save(cover, "PNG"));
    SpineEdges offered;
    int offeredWidth = 0;
    QString edgesText;
    QImage preview;
    std::map<int, int> xOfColumn;
    wrapWith(cover, [&](TWrapDialog& dialog) {
        offered = dialog.spine();
        offeredWidth = dialog.seSpineWidth->value();
        edgesText = dialog.lbEdges->text();
        preview = dialog.pbWrap->grab().toImage();
        for (int column : {300, 600, 690, 780})
            xOfColumn[column] = dialog.pbWrap->xOfColumn(column);
        dialog.seSpineWidth->setValue(100);
        return int(QDialog::Accepted);
    });
    EXPECT_EQ(offered, (SpineEdges{600, 780}));
    EXPECT_EQ(offeredWidth, 180);
    EXPECT_TRUE(edgesText.contains("600") && edgesText.contains("780")) << edgesText.toStdString();
    // The lines are drawn there (yellow dashes) and nowhere between.
    const auto yellowIn = [&](int column) {
        const int x = xOfColumn[column];
        int count = 0;
        for (int y = 0; y < preview.height(); ++y)
            count += ColorNear(preview.pixel(x, y), qRgb(255, 255, 0), 40) ? 1 : 0;
        return count;
    };
    EXPECT_GT(yellowIn(600), preview.height() / 4);
    EXPECT_GT(yellowIn(780), preview.height() / 4);
    EXPECT_EQ(yellowIn(690), 0);
    EXPECT_EQ(yellowIn(300), 0);
    // The width typed is where the cover is cut.
    EXPECT_EQ(form->texture(1).Width, 100);
    EXPECT_EQ(form->currentShot().Additions.WrapSpineLeft, CentredSpine(1380, 100).left);

    // A cover of one colour shows no spine: the box's proportions place it.
    const QString plain = file("plain.png");
    QImage one(1380, 400, QImage::Format_RGB888);
    one.fill(qRgb(200, 190, 170));
    ASSERT_TRUE(one.save(plain, "PNG"));
    wrapWith(plain, [&](TWrapDialog& dialog) {
        offered = dialog.spine();
        return int(QDialog::Rejected);
    });
    const SceneValues box = form->model().scene();
    EXPECT_EQ(offered, SpineEdgesForBox(1380, box.HalfWidth * 2, box.HalfThick * 2));
    EXPECT_NE(offered.width(), 180);

    // A project naming a cover without its edges cuts it at the edges found, as kubiqo-render does.
    Shot record = form->currentShot();
    ASSERT_EQ(record.Additions.WrapCoverFile, cover);
    record.Additions.WrapSpineLeft = record.Additions.WrapSpineRight = 0;
    const QString project = writeFile(file("no-edges.kbq"), EncodeProject(record));
    ASSERT_TRUE(form->openProjectFile(project));
    EXPECT_EQ(form->texture(1).Width, 180);
    EXPECT_EQ(form->texture(0).Width, 600);
    EXPECT_TRUE(shownErrors().isEmpty());
}

TEST_F(BooksTest, TheSpineIsMovedByDraggingALineOrTypingItsWidth) {
    const QImage wrap = testWrap();
    const QImage scaled = wrap.scaled(330, 200);
    TWrapDialog dialog(scaled, wrap.width(), CentredSpine(wrap.width(), 40));
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    EXPECT_EQ(dialog.spine(), CentredSpine(wrap.width(), 40));
    EXPECT_EQ(dialog.seSpineWidth->value(), 40);
    EXPECT_TRUE(dialog.lbEdges->text().contains("310")) << dialog.lbEdges->text().toStdString();

    // A width typed keeps the spine in the middle.
    dialog.seSpineWidth->setValue(100);
    EXPECT_EQ(dialog.spine(), CentredSpine(wrap.width(), 100));
    EXPECT_TRUE(dialog.lbEdges->text().contains("280") && dialog.lbEdges->text().contains("380"))
        << dialog.lbEdges->text().toStdString();

    // The left line dragged to column 300 (x 150 at half size); the right one stays.
    TWrapPreview* preview = dialog.pbWrap;
    const int from = preview->xOfColumn(280);
    QTest::mousePress(preview, Qt::LeftButton, {}, QPoint(from, 50));
    QMouseEvent move(QEvent::MouseMove, QPointF(preview->xOfColumn(300), 60),
                     preview->mapToGlobal(QPointF(preview->xOfColumn(300), 60)), Qt::NoButton, Qt::LeftButton,
                     Qt::NoModifier);
    QApplication::sendEvent(preview, &move);
    QTest::mouseRelease(preview, Qt::LeftButton, {}, QPoint(preview->xOfColumn(300), 60));
    EXPECT_EQ(dialog.spine(), (SpineEdges{300, 380}));
    EXPECT_EQ(dialog.seSpineWidth->value(), 80) << "the width follows the drag";
    // A line cannot pass the other one, nor the picture's edge.
    QTest::mousePress(preview, Qt::LeftButton, {}, QPoint(preview->xOfColumn(380), 50));
    QMouseEvent far(QEvent::MouseMove, QPointF(preview->width() + 40, 60),
                    preview->mapToGlobal(QPointF(preview->width() + 40, 60)), Qt::NoButton, Qt::LeftButton,
                    Qt::NoModifier);
    QApplication::sendEvent(preview, &far);
    QTest::mouseRelease(preview, Qt::LeftButton);
    EXPECT_EQ(dialog.spine(), (SpineEdges{300, wrap.width() - 1}));
    // A press away from both lines moves neither.
    QTest::mousePress(preview, Qt::LeftButton, {}, QPoint(10, 50));
    QMouseEvent away(QEvent::MouseMove, QPointF(60, 60), preview->mapToGlobal(QPointF(60, 60)), Qt::NoButton,
                     Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(preview, &away);
    QTest::mouseRelease(preview, Qt::LeftButton);
    EXPECT_EQ(dialog.spine(), (SpineEdges{300, wrap.width() - 1}));
}

TEST_F(BooksTest, AWidthTypedInTheDialogCutsTheCoverThere) {
    showBook();
    wrapWith(writeWrap(), [](TWrapDialog& dialog) {
        dialog.seSpineWidth->setValue(WrapSpine);
        return int(QDialog::Accepted);
    });
    EXPECT_EQ(form->texture(1).Width, WrapSpine);
    EXPECT_EQ(form->texture(0).Width, WrapBack);
    // The parts fill the slots, so Fit to photos takes the front part and the spine.
    Control<QAction>(*form, "FitToPhotos1")->trigger();
    const SceneValues fitted = form->model().scene();
    EXPECT_NEAR(fitted.HalfWidth / fitted.HalfHeight, double(WrapBack) / WrapHeight, 0.05);
    EXPECT_NEAR(fitted.HalfThick / fitted.HalfHeight, double(WrapSpine) / WrapHeight, 0.05);
    // Cancel changes nothing.
    const Shot before = form->currentShot();
    wrapWith(writeWrap(), [](TWrapDialog& dialog) {
        dialog.seSpineWidth->setValue(10);
        return int(QDialog::Rejected);
    });
    EXPECT_EQ(form->currentShot(), before);
}

TEST_F(BooksTest, ABackPhotoLoadedByTheMenuShowsOnTheBackAndIsOneStep) {
    showBook();
    dragTo(180, 15); // turned first: a drag is a step of its own
    wrapWith(writeWrap(), acceptAsShown);
    const QString own = writeOwnBack();
    prompts->openAnswers.push_back(own);
    Control<QAction>(*form, "Selectbackimage1")->trigger();
    EXPECT_EQ(form->photoPath(TForm1::BackSlot), own);
    EXPECT_EQ(steps()->undoText(), "back image");
    auto seen = colourShares(frame());
    EXPECT_GT(seen["own back"], 0.05);
    EXPECT_LT(seen["back"], 0.0005);
    // Undone, the cover's back is there again.
    steps()->undo();
    EXPECT_EQ(form->photoPath(TForm1::BackSlot), file("wrap.png"));
    seen = colourShares(frame());
    EXPECT_GT(seen["back"], 0.05);
    // Undoing the wrap leaves the front photo on the back, as before books had one.
    EXPECT_EQ(steps()->undoText(), "wrap cover");
    steps()->undo();
    EXPECT_EQ(form->currentShot().Additions, ProjectAdditions());
    EXPECT_EQ(form->thumbnail(TForm1::BackSlot), SlotPlaceholder(TForm1::BackSlot));
    EXPECT_EQ(form->thumbnail(0), SlotPlaceholder(0));
    steps()->redo();
    EXPECT_EQ(form->texture(1).Width,
              form->currentShot().Additions.WrapSpineRight - form->currentShot().Additions.WrapSpineLeft);
}

TEST_F(BooksTest, APhotoDroppedOnTheBackThumbnailBecomesTheBackPhoto) {
    showView();
    const QString own = writeOwnBack();
    auto* back = Control<ImageView>(*form, "imBack");
    QMimeData data;
    data.setUrls({QUrl::fromLocalFile(own)});
    const QPointF at = back->mapTo(form.get(), back->rect().center());
    QDragEnterEvent enter(at.toPoint(), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(form->windowHandle(), &enter);
    EXPECT_TRUE(enter.isAccepted());
    QDropEvent drop(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(form->windowHandle(), &drop);
    QApplication::processEvents(); // the file is read once the drop has returned
    EXPECT_EQ(form->photoPath(TForm1::BackSlot), own);
    EXPECT_TRUE(form->photoPath(0).isEmpty()) << "the front keeps its placeholder";
    EXPECT_EQ(back->picture(), form->thumbnail(TForm1::BackSlot));
    EXPECT_TRUE(ColorNear(back->picture().pixel(5, 5), OwnBack, 4));
}

TEST_F(BooksTest, AnUnreadableBackPhotoIsRefusedAsTheOthersAre) {
    const QString bad = file("broken.jpg");
    QFile out(bad);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    out.write("not a picture");
    out.close();
    ASSERT_FALSE(form->loadPhotoReporting(TForm1::BackSlot, bad));
    QStringList backMessages = prompts->messages;
    prompts->messages.clear();
    ASSERT_FALSE(form->loadPhotoReporting(0, bad));
    EXPECT_EQ(backMessages, prompts->messages);
    EXPECT_EQ(backMessages.size(), 1);
    EXPECT_TRUE(form->photoPath(TForm1::BackSlot).isEmpty());
}

TEST_F(BooksTest, PageEdgesAreAChoiceKeptInThePreferencesAndTheProject) {
    auto* item = Control<QAction>(*form, "PageEdges1");
    auto* box = Control<QCheckBox>(*form, "cbPageEdges");
    ASSERT_TRUE(item->isCheckable());
    EXPECT_TRUE(box->isEnabled());
    item->trigger();
    EXPECT_TRUE(box->isChecked());
    EXPECT_TRUE(form->model().pageEdges());
    EXPECT_EQ(storedPageEdges(), "1");
    EXPECT_EQ(steps()->undoText(), "page edges");
    EXPECT_TRUE(form->currentShot().Additions.PageEdges);
    steps()->undo();
    EXPECT_FALSE(item->isChecked());
    EXPECT_FALSE(box->isChecked());
    EXPECT_FALSE(form->model().pageEdges());
    EXPECT_EQ(storedPageEdges(), "0");
    EXPECT_FALSE(form->currentShot().Additions.PageEdges);
    steps()->redo();
    EXPECT_TRUE(box->isChecked());
    // Only the book forms show them; the check box stays for every form.
    for (int shape : {3, 8, 9}) {
        cbMode()->setCurrentIndex(shape);
        form->cbModeChange();
        EXPECT_EQ(form->model().scene().PageEdges, shape != 3) << shape;
        EXPECT_TRUE(box->isEnabled());
    }
    // The box unticked is the same choice as the menu item.
    box->setChecked(false);
    EXPECT_FALSE(item->isChecked());
    EXPECT_EQ(steps()->undoText(), "page edges");
}

// Rounded edges: a spin box of the Box group, one undo step, kept in the preferences for new
// projects and in the project that uses them; a project without them opens with sharp edges.
TEST_F(BooksTest, RoundEdgesAreAChoiceKeptInThePreferencesAndTheProject) {
    showBook();
    dragTo(-30, 15);
    const QImage sharp = frame();
    auto* rounding = Control<QSpinBox>(*form, "seEdgeRounding");
    EXPECT_EQ(rounding->minimum(), 0);
    EXPECT_EQ(rounding->maximum(), 10);
    rounding->setValue(6);
    EXPECT_EQ(form->model().scene().EdgeRadiusPercent, 6);
    EXPECT_EQ(form->currentShot().Additions.EdgeRounding, 6);
    EXPECT_EQ(steps()->undoText(), "round edges");
    EXPECT_EQ(TMyRegistry("\\Software\\Tarvel\\Kubiqo\\").ReadString("Look", "RoundEdges", "missing"), "6");
    const QImage rounded = frame();
    EXPECT_NE(rounded, sharp);

    const QString saved = file("rounded.kbq");
    ASSERT_TRUE(form->WriteProject(saved));
    EXPECT_EQ(DecodeProject(readFile(saved)).Additions.EdgeRounding, 6);
    steps()->undo();
    EXPECT_EQ(rounding->value(), 0);
    EXPECT_EQ(form->currentShot().Additions.EdgeRounding, 0);
    EXPECT_EQ(TMyRegistry("\\Software\\Tarvel\\Kubiqo\\").ReadString("Look", "RoundEdges", "missing"), "0");
    EXPECT_EQ(frame(), sharp) << "undone, the box is drawn as it was";
    ASSERT_TRUE(form->ReadProject(saved));
    EXPECT_EQ(rounding->value(), 6) << "the project's rounding";
    EXPECT_EQ(frame(), rounded);

    // A new project starts from the choice kept in the preferences.
    rounding->setValue(3);
    form->ResetProject();
    EXPECT_EQ(form->model().edgeRounding(), 3);
}

// The book's shape: Box > Book shape, one undo step, kept in the preferences for new projects and
// in the project that is bound; the view draws the bound book, and a block again as it was.
TEST_F(BooksTest, BookShapeIsAChoiceOfTheBoxMenuKeptInThePreferencesAndTheProject) {
    showBook();
    dragTo(-30, 15);
    const QImage block = frame();
    auto* bound = Control<QAction>(*form, "BookBound1");
    auto* blockItem = Control<QAction>(*form, "BookBlock1");
    EXPECT_TRUE(blockItem->isChecked());
    bound->trigger();
    EXPECT_TRUE(bound->isChecked());
    EXPECT_FALSE(blockItem->isChecked());
    EXPECT_EQ(form->model().scene().Binding, BookBinding::HardCover);
    EXPECT_EQ(form->currentShot().Additions.Book, BookShape::Bound);
    EXPECT_EQ(steps()->undoText(), "book shape");
    EXPECT_EQ(TMyRegistry("\\Software\\Tarvel\\Kubiqo\\").ReadString("Look", "BookShape", "missing"), "1");
    const QImage boundBook = frame();
    EXPECT_NE(boundBook, block);

    const QString saved = file("bound.kbq");
    ASSERT_TRUE(form->WriteProject(saved));
    EXPECT_EQ(DecodeProject(readFile(saved)).Additions.Book, BookShape::Bound);
    steps()->undo();
    EXPECT_TRUE(blockItem->isChecked());
    EXPECT_EQ(form->currentShot().Additions.Book, BookShape::Block);
    EXPECT_EQ(TMyRegistry("\\Software\\Tarvel\\Kubiqo\\").ReadString("Look", "BookShape", "missing"), "0");
    EXPECT_EQ(frame(), block) << "undone, the book is drawn as it was";
    ASSERT_TRUE(form->ReadProject(saved));
    EXPECT_TRUE(bound->isChecked()) << "the project's shape";
    EXPECT_EQ(frame(), boundBook);

    // The soft cover is bound too; a new project starts from the user's own last choice (the
    // undo above put the block back as that), not from the project's.
    cbMode()->setCurrentIndex(9);
    form->cbModeChange();
    EXPECT_EQ(form->model().scene().Binding, BookBinding::SoftCover);
    form->ResetProject();
    EXPECT_EQ(form->model().bookShape(), BookShape::Block);
    bound->trigger();
    form->ResetProject();
    EXPECT_EQ(form->model().bookShape(), BookShape::Bound);
    EXPECT_TRUE(bound->isChecked());
}

// Box > Square or rounded edges sets the Box group's Round box, an undo step as the box's own change is.
TEST_F(BooksTest, TheRoundedEdgesMenuSetsTheRoundBox) {
    showBook();
    auto* rounding = Control<QSpinBox>(*form, "seEdgeRounding");
    auto* five = Control<QAction>(*form, "RoundEdges5");
    five->trigger();
    EXPECT_EQ(rounding->value(), 5);
    EXPECT_EQ(form->model().scene().EdgeRadiusPercent, 5);
    EXPECT_EQ(steps()->undoText(), "round edges");
    EXPECT_TRUE(five->isChecked());
    rounding->setValue(2);
    EXPECT_TRUE(Control<QAction>(*form, "RoundEdges2")->isChecked()) << "the menu follows the box";
    EXPECT_FALSE(five->isChecked());
    steps()->undo();
    EXPECT_EQ(rounding->value(), 0);
    EXPECT_TRUE(Control<QAction>(*form, "RoundEdges0")->isChecked());
}

TEST_F(BooksTest, BooksRoundTripThroughSaveAndOpen) {
    showBook();
    // Saved without any of them, the window writes the project as before books.
    const QString plainProject = file("plain.kbq");
    ASSERT_TRUE(form->WriteProject(plainProject));
    QFile plainFile(plainProject);
    ASSERT_TRUE(plainFile.open(QIODevice::ReadOnly));
    const QByteArray plainBytes = plainFile.readAll();
    Shot without = form->currentShot();
    EXPECT_EQ(without.Additions, ProjectAdditions());
    EXPECT_FALSE(plainBytes.contains(ProjectAdditionsMark));
    EXPECT_EQ(plainBytes, EncodeProject(without));

    wrapWith(writeWrap(), [](TWrapDialog& dialog) {
        dialog.seSpineWidth->setValue(WrapSpine);
        return int(QDialog::Accepted);
    });
    const QString own = writeOwnBack();
    prompts->openAnswers.push_back(own);
    Control<QAction>(*form, "Selectbackimage1")->trigger();
    Control<QCheckBox>(*form, "cbPageEdges")->setChecked(true);
    const Shot saved = form->currentShot();
    const QString project = file("book.kbq");
    ASSERT_TRUE(form->WriteProject(project));
    const std::vector<uint8_t> spine(form->texture(1).Pixels.begin(), form->texture(1).Pixels.end());

    // New clears the back photo and the cover; the page edges stay the user's choice.
    Control<QAction>(*form, "NewProject1")->trigger();
    EXPECT_TRUE(form->photoPath(TForm1::BackSlot).isEmpty());
    EXPECT_TRUE(form->currentShot().Additions.WrapCoverFile.isEmpty());
    Control<QCheckBox>(*form, "cbPageEdges")->setChecked(false);

    ASSERT_TRUE(form->openProjectFile(project));
    const Shot opened = form->currentShot();
    EXPECT_EQ(opened.Additions, saved.Additions);
    EXPECT_EQ(opened.Additions.BackImageFile, own);
    EXPECT_TRUE(Control<QCheckBox>(*form, "cbPageEdges")->isChecked());
    // The cover is cut again at its stored edges; the back keeps its own photo.
    EXPECT_EQ(form->texture(1).Width, WrapSpine);
    EXPECT_EQ(std::vector<uint8_t>(form->texture(1).Pixels.begin(), form->texture(1).Pixels.end()), spine);
    EXPECT_EQ(form->texture(0).Width, WrapBack);
    EXPECT_EQ(form->texture(TForm1::BackSlot).Width, 300);
    auto seen = seenFrom(180);
    EXPECT_GT(seen["own back"], 0.05);
    EXPECT_TRUE(shownErrors().isEmpty());

    // The plain project opens without any of them.
    ASSERT_TRUE(form->openProjectFile(plainProject));
    EXPECT_EQ(form->currentShot().Additions, ProjectAdditions());
    EXPECT_FALSE(Control<QCheckBox>(*form, "cbPageEdges")->isChecked());
}
