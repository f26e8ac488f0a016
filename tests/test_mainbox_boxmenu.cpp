// The box within reach from the window: the Box menu and group, photos of every kind and by drop,
// the title's mark for changes and the question before they are lost, the note after a write.
#include "common/accesskeys.h"
#include "common/myregistry.h"
#include "dialogs/studiodlg.h"
#include "picture/jpegcodec.h"
#include "project/projectfile.h"
#include "scene/photokinds.h"
#include "support/formfixture.h"

#include <QActionGroup>
#include <QApplication>
#include <QCheckBox>
#include <QDropEvent>
#include <QFile>
#include <QFileInfo>
#include <QGroupBox>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QPushButton>
#include <QSet>
#include <QSettings>
#include <QSlider>
#include <QTest>
#include <QUrl>
#include <cmath>

namespace {
// Drives the main window the way a user does, by menu items, visible lists, check boxes, keys,
// dialogs and dropped files, and compares what the controls, the model, the stored preferences and
// the project file then hold. A question or dialog gets its answer from a queue in `prompts`, so
// the answer has to be pushed before the action that asks for it. Stored values are read back
// through a store object of their own, which shows that a change was really written and does not
// just live in the window. Rendered results are judged by colour: faces are projected to pixels
// and compared with their slot's placeholder, or a photo's coloured area is measured.
const QRgb FrontColour = qRgb(255, 185, 151), SideColour = qRgb(150, 203, 203),
           TopColour = qRgb(168, 255, 168);

class BoxTest : public FormTest {
  protected:
    // The base fixture is set up first, because `temp` and the global `MyRegistry` are used here.
    // The preferences written then point picture output at a folder of this test's own, so
    // counting the files in it says how many pictures were written.
    void SetUp() override {
        FormTest::SetUp();
        // The closing slash is part of the value: `takeWrittenPicture` joins folder and file name
        // by plain concatenation, so without it the picture would be looked for beside the folder.
        outputFolder = temp.filePath("out") + "/";
        MyRegistry->WriteString("Preference", "Output Folder", outputFolder);
        MyRegistry->WriteString("Preference", "BaseName", "Shot");
        MyRegistry->WriteInteger("Preference", "Output format", 1); // BMP: exact pixels
    }
    // The visible list of forms. The tests compare it with `cbMode`, the hidden list behind it,
    // since a pick in either place has to show in both.
    QComboBox* cbBoxForm() const { return Control<QComboBox>(*form, "cbBoxForm"); }
    QComboBox* cbBoxFog() const { return Control<QComboBox>(*form, "cbBoxFog"); }
    // Finds the menu item of a form by its object name, so 8 gives "BoxForm8". The Latin-1 bytes
    // are a temporary that lives to the end of the full expression, long enough for the lookup;
    // storing the `constData()` pointer in a variable first would leave it dangling.
    QAction* formItem(int i) const {
        return Control<QAction>(*form, QStringLiteral("BoxForm%1").arg(i).toLatin1().constData());
    }
    QAction* fogItem(int i) const {
        return Control<QAction>(*form, QStringLiteral("BoxFog%1").arg(i).toLatin1().constData());
    }
    QAction* classItem(int i) const {
        return Control<QAction>(*form, QStringLiteral("BoxClass%1").arg(i).toLatin1().constData());
    }
    // The only picture in the output folder, removed after reading.
    QImage takeWrittenPicture() {
        // Expects exactly one file, so a caller that writes several pictures has to take each one
        // before writing the next.
        const QStringList names = QDir(outputFolder).entryList(QDir::Files);
        EXPECT_EQ(names.size(), 1);
        // The check above does not stop the function, so an empty folder has to return here before
        // `names.first()` is reached. The null picture then fails the caller's comparison of
        // sizes.
        if (names.isEmpty()) return QImage();
        const QImage picture(outputFolder + names.first());
        // Removing the file leaves the folder empty for the next write; otherwise the second call
        // would count two files and could read the older one.
        QFile::remove(outputFolder + names.first());
        // One pixel format for whatever the reader produced, so that colours are compared alike.
        return picture.convertToFormat(QImage::Format_RGB32);
    }
    // A drop as the window system delivers it: enter, then drop, on the window at the target.
    void drop(const QString& path, QWidget* target) {
        // The window has to be shown before the events are sent: `windowHandle()` is null until a
        // native window exists.
        form->show();
        QMimeData data;
        data.setUrls({QUrl::fromLocalFile(path)});
        // The events go to the top-level window and not to the target widget, so the target's
        // centre is translated into window coordinates. Which widget is hit is then worked out
        // from that position, as in a real drop.
        const QPointF at = target->mapTo(form.get(), target->rect().center());
        QDragEnterEvent enter(at.toPoint(), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(form->windowHandle(), &enter);
        EXPECT_TRUE(enter.isAccepted());
        QDropEvent event(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(form->windowHandle(), &event);
        EXPECT_TRUE(event.isAccepted());
        QApplication::processEvents(); // the load runs once the drop has returned
    }
    QString outputFolder;
};

// The ways a form can be picked. The number is printed in the failure trace: 0 for the list, 1 for
// the menu, 2 for the keys.
enum class Way { List, Menu, Keys };

// The look's options: menu item, check box, the model's value and the stored one.
struct LookControl {
    // One row ties together the four places where a switch shows. The pointer to member lets a
    // loop read or set the matching field as `look.*option.member`, so a new switch needs a row
    // here and no new code in the loops.
    const char* item;
    const char* box;
    bool StudioLook::*member;
    const char* ident;
};
const LookControl LookControls[] = {{"actShadow", "cbShadow", &StudioLook::Shadow, "Shadow"},
                                    {"actReflection", "cbReflection", &StudioLook::Reflection, "Reflection"},
                                    {"actLight", "cbLight", &StudioLook::Light, "Light"}};

// What the store holds now, read by a store object of its own as the next start would.
StudioLook storedLook() {
    // A missing switch reads as "missing", which is not "1", so it comes out as off, just like a
    // stored "0". A test that has to tell the two apart reads the text itself, as `storedSettings`
    // does.
    TMyRegistry reader("\\Software\\Tarvel\\Kubiqo\\");
    StudioLook look;
    for (const LookControl& option : LookControls)
        look.*option.member = reader.ReadString("Look", option.ident, "missing") == "1";
    look.LightFromLeft = reader.ReadString("Look", "LightFromLeft", "missing") == "1";
    look.SmoothTextures = reader.ReadString("Look", "SmoothTextures", "missing") == "1";
    const std::pair<const char*, int StudioLook::*> wholes[] = {
        {"ShadowStrength", &StudioLook::ShadowStrength},
        {"ShadowSoftness", &StudioLook::ShadowSoftness},
        {"ReflectionStrength", &StudioLook::ReflectionStrength},
        {"Lens", &StudioLook::LensMm}};
    // The field is both the fallback and the target: `look` starts with its defaults, so a number
    // that is not stored keeps its default.
    for (const auto& [ident, member] : wholes)
        look.*member = reader.ReadInteger("Look", ident, look.*member);
    return look;
}

// Where a user clicks a check box: on its tick, whatever width the layout gives the box.
QPoint boxTick(const QCheckBox* box) {
    // Half the height is used for both coordinates, which gives (10, 10) in a box 20 pixels high.
    // The centre of a wide box may lie beyond its label, where a click does not toggle it.
    return {box->height() / 2, box->height() / 2};
}

// Checks the faces of the box in a written picture: every face turned to the camera and large
// enough to hit shows its slot's placeholder at its centre. Returns how many faces were checked.
int checkFaces(const TForm1& form, const QImage& picture) {
    // The scene holds half sizes, so a face's centre lies exactly W, H or T away from the box's
    // middle, and `u` and `v` reach from that centre to the face's edges. The checks here are the
    // kind that go on after a failure, since the fatal ones cannot be used in a function that
    // returns a value.
    const SceneValues s = form.model().scene();
    const float W = s.HalfWidth, H = s.HalfHeight, T = s.HalfThick;
    struct Face {
        QVector3D centre, normal, u, v;
        QRgb colour;
    };
    std::vector<Face> faces = {{{0, 0, T}, {0, 0, 1}, {W, 0, 0}, {0, H, 0}, FrontColour},
                               {{0, 0, -T}, {0, 0, -1}, {W, 0, 0}, {0, H, 0}, FrontColour}};
    // A flat form has next to no thickness. Its edges would project to slivers, so just the front
    // and the back are listed for it; the back is expected in the front's colour.
    if (T > 0.002f) {
        faces.push_back({{0, H, 0}, {0, 1, 0}, {W, 0, 0}, {0, 0, T}, TopColour});
        faces.push_back({{0, -H, 0}, {0, -1, 0}, {W, 0, 0}, {0, 0, T}, TopColour});
        faces.push_back({{W, 0, 0}, {1, 0, 0}, {0, H, 0}, {0, 0, T}, SideColour});
        faces.push_back({{-W, 0, 0}, {-1, 0, 0}, {0, H, 0}, {0, 0, T}, SideColour});
    }
    int checked = 0;
    for (const Face& face : faces) {
        // A face turned away is hidden by the box itself, and the pixel at its projected centre
        // would belong to another face.
        if (!FaceSeen(form, face.centre, face.normal)) continue;
        const QPointF centre = ProjectedPixel(form, face.centre, picture.size());
        // Only faces whose middle third shows several pixels wide are hit for sure.
        double reach = 1e9;
        // Takes the shortest distance on screen from the centre to four points at 0.3 of the way
        // to the edges. Seen flat, a face 100 pixels wide gives 0.3 * 50 = 15 and is tested; one
        // 20 pixels wide gives 3, below the limit of 4, and is skipped, because rounding could put
        // the sample on a neighbouring face.
        for (const QVector3D& step : {face.u, face.v})
            for (float sign : {-0.3f, 0.3f}) {
                const QPointF p = ProjectedPixel(form, face.centre + sign * step, picture.size());
                reach = std::min(reach, std::hypot(p.x() - centre.x(), p.y() - centre.y()));
            }
        if (reach < 4) continue;
        const QPoint at = centre.toPoint();
        // A face's centre can lie outside the picture when the box is drawn large. The margin of
        // two pixels also keeps the sample off the picture's border.
        if (!picture.rect().adjusted(2, 2, -2, -2).contains(at)) continue;
        EXPECT_TRUE(ColorNear(picture.pixel(at), face.colour, 3))
            << "face at " << face.centre.x() << "," << face.centre.y() << "," << face.centre.z();
        // Counts just the faces that were really sampled, so the caller can insist on at least one
        // and a picture with nothing to sample does not pass.
        ++checked;
    }
    return checked;
}
} // namespace

TEST_F(BoxTest, MenuHasTheFormsFogsAndSizeClassesBetweenFilesAndHelp) {
    const QList<QAction*> menus = form->menuBar()->actions();
    // Fatal on a wrong count, because the lines below index into the list.
    ASSERT_EQ(menus.size(), 4);
    EXPECT_EQ(menus[0]->text(), "&Files");
    EXPECT_EQ(menus[1]->text(), "&Edit");
    EXPECT_EQ(menus[2]->text(), "&Box");
    EXPECT_EQ(menus[3]->text(), "&Help");
    QStringList texts;
    // Separators become "-" and access keys are taken out, so the comparison covers wording, order
    // and grouping but does not depend on which letters are underlined.
    for (QAction* item : menus[2]->menu()->actions())
        texts << (item->isSeparator() ? QStringLiteral("-") : WithoutAccessKey(item->text()));
    QStringList expected;
    // The first names come from the model's own table, so renaming a form there needs no change
    // here. The forms added later share one entry, the submenu of cases that follows.
    for (int i = 0; i < ViewModel::OriginalFormCount; ++i)
        expected << ViewModel::forms()[size_t(i)].Name;
    expected << "DVD, Blu-ray and CD cases"
             << "-"
             << "Clear view"
             << "Natural view"
             << "dimmed light"
             << "Dark"
             << "-"
             << "Small"
             << "Medium"
             << "Large"
             << "-"
             << "Fit to photos"
             << "View angles..."
             << "-"
             << "Floor shadow"
             << "Reflection"
             << "Studio light"
             << "Studio..."
             << "-"
             << "Book shape"
             << "Square or rounded edges";
    EXPECT_EQ(texts, expected);
    EXPECT_EQ(Control<QAction>(*form, "FitToPhotos1")->shortcut(), QKeySequence(QStringLiteral("Ctrl+F")));
    // The digit is (i + 1) % 10: form 0 has Ctrl+1, form 8 has Ctrl+9 and form 9 wraps round to
    // Ctrl+0. From form 10 on an empty key sequence is expected.
    for (int i = 0; i < ViewModel::FormCount; ++i) {
        // Ctrl+1 .. Ctrl+0 for the ten; the forms added since have none of their own.
        EXPECT_EQ(formItem(i)->shortcut(), i < ViewModel::OriginalFormCount
                                               ? QKeySequence(QStringLiteral("Ctrl+%1").arg((i + 1) % 10))
                                               : QKeySequence());
        EXPECT_TRUE(formItem(i)->actionGroup()->isExclusive());
    }
    // Start-up: the visible controls and the menu show what the hidden lists hold.
    EXPECT_EQ(cbBoxForm()->currentIndex(), ViewModel::StartupForm);
    EXPECT_TRUE(formItem(ViewModel::StartupForm)->isChecked());
    EXPECT_TRUE(fogItem(0)->isChecked());
    EXPECT_TRUE(classItem(2)->isChecked());
    EXPECT_FALSE(tbThick()->isEnabled()) << "the start form is flat";
    // `isVisibleTo` asks whether the bar would show once the window does, so it can be checked
    // here although this test has not shown the window. A flat form disables the thickness bar but
    // leaves it in place.
    EXPECT_TRUE(tbThick()->isVisibleTo(form.get()));
    // The look's options are independent switches, all off on an empty store.
    for (const LookControl& option : LookControls) {
        SCOPED_TRACE(option.item);
        QAction* item = Control<QAction>(*form, option.item);
        QCheckBox* box = Control<QCheckBox>(*form, option.box);
        ASSERT_TRUE(item && box);
        EXPECT_TRUE(item->isCheckable());
        // No action group means that switching one option on does not switch another off, unlike
        // the forms, whose group is exclusive.
        EXPECT_EQ(item->actionGroup(), nullptr);
        EXPECT_FALSE(item->isChecked());
        EXPECT_FALSE(box->isChecked());
        EXPECT_EQ(WithoutAccessKey(box->text()), WithoutAccessKey(item->text()));
        EXPECT_EQ(box->parentWidget(), Control<QGroupBox>(*form, "boxGroup"));
        EXPECT_TRUE(box->isVisibleTo(form.get()));
    }
    EXPECT_EQ(form->model().look(), StudioLook());
}

TEST_F(BoxTest, EveryFormIsChosenByListMenuAndKeysAndWrittenAtItsStartValues) {
    showView(320, 240);
    // Qt delivers a window's shortcuts to the active window, so the Ctrl+digit clicks below depend
    // on this.
    QApplication::setActiveWindow(form.get());
    int faces = 0;
    for (Way way : {Way::List, Way::Menu, Way::Keys}) {
        for (int i = 0; i < ViewModel::FormCount; ++i) {
            // Move away from the start values first, so picking the form has to put them back.
            tbDepth()->setValue(70);
            seEye()->setValue(55);
            dragTo(100, 45);
            switch (way) {
            case Way::List:
                cbBoxForm()->setCurrentIndex(i);
                // `setCurrentIndex` does not emit `activated`, which Qt keeps for a choice made by
                // the user. It is emitted by hand so that the window's handler runs.
                emit cbBoxForm()->activated(i);
                break;
            case Way::Menu:
                formItem(i)->trigger();
                break;
            case Way::Keys:
                // The keys pick the ten (see CtrlAndADigitStayOnTheTen).
                if (i >= ViewModel::OriginalFormCount) continue;
                // The same rule as for the shortcuts, turned into a key code: form 2 presses 3 and
                // form 9 presses 0.
                QTest::keyClick(form.get(), Qt::Key(Qt::Key_0 + (i + 1) % 10), Qt::ControlModifier);
                break;
            }
            SCOPED_TRACE(testing::Message() << "way " << int(way) << ", form " << i);
            const TModeData& shape = ViewModel::forms()[size_t(i)];
            // Fatal, since the comparisons after it read the start values of form `i` and would
            // report a string of misleading differences if another form were in effect.
            ASSERT_EQ(cbMode()->currentIndex(), i);
            EXPECT_EQ(form->model().formIndex(), i);
            EXPECT_EQ(cbBoxForm()->currentIndex(), i);
            EXPECT_TRUE(formItem(i)->isChecked());
            EXPECT_EQ(tbDepth()->value(), shape.DepthStart);
            EXPECT_EQ(seEye()->value(), shape.EyeStart);
            EXPECT_EQ(form->model().sideAngle(), float(shape.SideStart));
            EXPECT_EQ(form->model().tiltAngle(), float(shape.TiltStart));
            // A thickness scale of zero marks a flat form, and the bar is enabled for the others.
            EXPECT_EQ(tbThick()->isEnabled(), shape.ThickScale != 0);

            // A few forms all three ways, every box once: write and look at the faces (the cases'
            // faces are seen in test_render and test_casefaces).
            if (i < ViewModel::OriginalFormCount && (way == Way::List || i == 0 || i == 5 || i == 8)) {
                // A frame of the new form: the view draws the pick in its next frame.
                int draws = 0;
                // Counts frames drawn from this point on, so a frame drawn before the pick is not
                // mistaken for one of the new form. The list pass comes here for ten forms and the
                // other two ways for three each, which makes 16 pictures.
                const auto counter = QObject::connect(GLPanel1(), &TGLPanel::OnGLDraw, [&] { ++draws; });
                const bool drawn = QTest::qWaitFor([&] { return draws >= 1; }, 5000);
                // The lambda holds a reference to the local `draws`, so the connection has to go
                // before that variable does. It is cut ahead of the ASSERT, which may leave the
                // function at once.
                QObject::disconnect(counter);
                ASSERT_TRUE(drawn);
                form->sbWriteClick();
                const QImage written = takeWrittenPicture();
                // The written picture has to match the view's size, because `checkFaces` projects
                // the faces for the size of the picture it is given.
                ASSERT_EQ(written.size(), GLPanel1()->size());
                const int seen = checkFaces(*form, written);
                EXPECT_GE(seen, 1);
                faces += seen;
            }
        }
    }
    EXPECT_GT(faces, 12) << "books and boxes show more than their front";
}

// The cases come after the ten in the list, and in the menu in a menu of their own after the ten
// (the Box menu has a letter for each item only so long as they are no more); Ctrl and a digit
// stay on the ten, also
// while a case is in effect, and no two forms share a key.
TEST_F(BoxTest, CtrlAndADigitStayOnTheTen) {
    showView(320, 240);
    QApplication::setActiveWindow(form.get());
    const QStringList cases{"DVD keep case", "Blu-ray keep case", "Clear CD jewel case"};
    const QMenu* casesMenu = Control<QMenu>(*form, "BoxCasesMenu");
    ASSERT_TRUE(casesMenu);
    // Checked before the submenu's items are indexed below with the same numbers as `cases`.
    ASSERT_EQ(casesMenu->actions().size(), cases.size());
    for (int i = ViewModel::OriginalFormCount; i < ViewModel::FormCount; ++i) {
        EXPECT_EQ(cbBoxForm()->itemText(i), cases[i - ViewModel::OriginalFormCount]);
        EXPECT_EQ(WithoutAccessKey(formItem(i)->text()), cases[i - ViewModel::OriginalFormCount]);
        EXPECT_EQ(casesMenu->actions()[i - ViewModel::OriginalFormCount], formItem(i));
        EXPECT_EQ(formItem(i)->actionGroup(), formItem(0)->actionGroup()) << "one form at a time";
    }
    // The set drops duplicates, so its size counts distinct keys. Two forms sharing a key would
    // make it nine, and a case with a key of its own would make it eleven.
    QSet<QString> keys;
    for (int i = 0; i < ViewModel::FormCount; ++i)
        if (!formItem(i)->shortcut().isEmpty()) keys.insert(formItem(i)->shortcut().toString());
    EXPECT_EQ(keys.size(), ViewModel::OriginalFormCount);

    for (int i = ViewModel::OriginalFormCount; i < ViewModel::FormCount; ++i)
        for (const int digit : {1, 0, 3}) {
            SCOPED_TRACE(testing::Message() << "form " << i << ", Ctrl+" << digit);
            // The case is picked again for each digit, so each key press starts with a case in
            // effect and not with the form chosen by the previous key.
            formItem(i)->trigger();
            ASSERT_EQ(form->model().formIndex(), i);
            EXPECT_TRUE(formItem(i)->isChecked());
            QTest::keyClick(form.get(), Qt::Key(Qt::Key_0 + digit), Qt::ControlModifier);
            // The reverse of the shortcut rule (i + 1) % 10: digit 1 gives 10 % 10 = 0, digit 0
            // gives 9, and digit 3 gives 12 % 10 = 2.
            const int picked = (digit + 9) % 10;
            EXPECT_EQ(form->model().formIndex(), picked);
            EXPECT_EQ(cbBoxForm()->currentIndex(), picked);
            EXPECT_TRUE(formItem(picked)->isChecked());
            EXPECT_FALSE(formItem(i)->isChecked());
        }
}

TEST_F(BoxTest, FogAndSizeClassPicksGoThroughTheHiddenLists) {
    // The two directions are tried in turn: the menu item has to reach the hidden list, the model
    // and the visible list, then the visible list has to reach the model and the menu.
    fogItem(2)->trigger();
    EXPECT_EQ(cbFog()->currentIndex(), 2);
    EXPECT_EQ(form->model().fogPreset(), 2);
    EXPECT_EQ(cbBoxFog()->currentIndex(), 2);
    cbBoxFog()->setCurrentIndex(3);
    emit cbBoxFog()->activated(3);
    EXPECT_EQ(form->model().fogPreset(), 3);
    EXPECT_TRUE(fogItem(3)->isChecked());
    classItem(0)->trigger();
    EXPECT_EQ(cbClass()->currentIndex(), 0);
    // The size class sets the limit of the width bar, so the pick is seen to take effect there and
    // not just in the list's index.
    EXPECT_EQ(tbImageWidth()->maximum(), 300);
    EXPECT_EQ(form->model().sizeClass(), 0);
}

TEST_F(BoxTest, NewOpenAndThePreferencesKeepTheVisibleControlsInStep) {
    // A project with form 8 and fog 1, read back.
    formItem(8)->trigger();
    fogItem(1)->trigger();
    const QString project = temp.filePath("book.kbq");
    prompts->saveAnswers.push_back(project);
    form->sbSaveProjectClick();
    ASSERT_TRUE(QFileInfo::exists(project));

    prompts->confirmAnswers.push_back(false);
    form->sbNewProjectClick();
    // The window has to return to its start state here; otherwise finding form 8 and fog 1 after
    // the open would say nothing about the project having been read.
    EXPECT_EQ(cbBoxForm()->currentIndex(), ViewModel::StartupForm);
    EXPECT_TRUE(fogItem(0)->isChecked());
    EXPECT_FALSE(tbThick()->isEnabled());

    prompts->openAnswers.push_back(project);
    form->sbOpenProjectClick();
    EXPECT_EQ(cbBoxForm()->currentIndex(), 8);
    EXPECT_TRUE(formItem(8)->isChecked());
    EXPECT_EQ(cbBoxFog()->currentIndex(), 1);
    EXPECT_TRUE(tbThick()->isEnabled());

    // A stored fog preset shows in the visible list at the next start.
    form.reset();
    // The old window was destroyed first and no project is opened in the new one, so the fog it
    // shows comes from the stored preferences.
    form = std::make_unique<TForm1>();
    EXPECT_EQ(cbFog()->currentIndex(), 1);
    EXPECT_EQ(cbBoxFog()->currentIndex(), 1);
    EXPECT_TRUE(fogItem(1)->isChecked());
}

TEST_F(BoxTest, PhotosOfEveryNameLoadFromTheDialogAndByDrop) {
    showView(320, 240);
    QImage green(40, 30, QImage::Format_RGB888);
    green.fill(Qt::green);
    green.save(temp.filePath("a.png"), "PNG");
    QImage blue(40, 30, QImage::Format_RGB888);
    blue.fill(Qt::blue);
    // `bytesPerLine` is passed because QImage pads rows to a multiple of four bytes. Here 40 * 3 =
    // 120 needs no padding, but a width of 41 would take 124 bytes and not 123.
    EncodeJpegFile(temp.filePath("b.jpeg"), blue.constBits(), 40, 30, int(blue.bytesPerLine()), false, 95);
    QImage red(40, 30, QImage::Format_RGB888);
    red.fill(Qt::red);
    EncodeJpegFile(temp.filePath("C.JPG"), red.constBits(), 40, 30, int(red.bytesPerLine()), false, 95);
    // The names mix a short, a long and an upper-case extension, so recognition must not depend on
    // one spelling.
    const std::pair<QString, QRgb> photos[] = {{temp.filePath("a.png"), qRgb(0, 255, 0)},
                                               {temp.filePath("b.jpeg"), qRgb(0, 0, 255)},
                                               {temp.filePath("C.JPG"), qRgb(255, 0, 0)}};
    for (const auto& [path, colour] : photos) {
        SCOPED_TRACE(path.toStdString());
        // From the dialog, into the side slot; its filter offers every kind first.
        prompts->openAnswers.push_back(path);
        Selectsideimage1()->trigger();
        EXPECT_EQ(form->photoPath(1), path);
        // The tolerance of 8 leaves room for JPEG, which does not give back the exact colour that
        // was encoded.
        EXPECT_TRUE(ColorNear(form->thumbnail(1).pixel(5, 5), colour, 8));
        EXPECT_EQ(prompts->openRequests.last().filter, PhotoDialogFilter());
        // Dropped on the thumbnail and on the view: the front slot.
        drop(path, imFront());
        EXPECT_EQ(form->photoPath(0), path);
        EXPECT_TRUE(ColorNear(form->thumbnail(0).pixel(5, 5), colour, 8));
        // Empties the front slot between the two drops; without this the photo left by the first
        // would satisfy the check of the second.
        form->ResetProject();
        drop(path, GLPanel1());
        EXPECT_EQ(form->photoPath(0), path);
    }
    EXPECT_TRUE(prompts->messages.isEmpty()) << prompts->messages.join('\n').toStdString();
    EXPECT_TRUE(shownErrors().isEmpty());
}

TEST_F(BoxTest, ARefusedFileGivesOneMessageNamingItAndTheSlotKeepsItsPhoto) {
    QImage green(40, 30, QImage::Format_RGB888);
    green.fill(Qt::green);
    const QString good = temp.filePath("good.png");
    green.save(good, "PNG");
    prompts->openAnswers.push_back(good);
    // Fills the front slot with a readable photo first, so that "keeps its photo" is checked
    // against a real path and thumbnail and not against an empty slot.
    form->ImageSelectClick(Selectfrontimage1());
    const QImage before = form->thumbnail(0);

    const QString text = writeFile(temp.filePath("notes.png"), "shopping list, not a picture\n");
    const QString other = writeFile(temp.filePath("notes.txt"), "shopping list\n");
    // The two files fail in different ways: one has a picture's name but holds text, the other
    // does not even have a picture's name. Both have to end in the same single message.
    for (const QString& bad : {text, other}) {
        SCOPED_TRACE(bad.toStdString());
        prompts->messages.clear();
        shownErrors().clear();
        prompts->openAnswers.push_back(bad);
        EXPECT_FALSE(form->LoadSourceImage(0, false));
        ASSERT_EQ(prompts->messages.size(), 1);
        EXPECT_TRUE(prompts->messages.first().contains(bad));
        EXPECT_TRUE(shownErrors().isEmpty()) << "one message, not a second error box";
        EXPECT_EQ(form->photoPath(0), good);
        EXPECT_EQ(form->thumbnail(0), before);
        // The same by drop.
        prompts->messages.clear();
        drop(bad, imFront());
        ASSERT_EQ(prompts->messages.size(), 1);
        EXPECT_TRUE(prompts->messages.first().contains(bad));
        EXPECT_EQ(form->photoPath(0), good);
    }
}

TEST_F(BoxTest, AProjectDroppedAnywhereOpensAfterTheQuestion) {
    // Form 6 is saved and then left by New, so seeing form 6 again later can only come from
    // opening the file.
    formItem(6)->trigger();
    const QString project = temp.filePath("pizza.kbq");
    prompts->saveAnswers.push_back(project);
    form->sbSaveProjectClick();
    prompts->confirmAnswers.push_back(false);
    form->sbNewProjectClick();
    seEye()->setValue(44); // a change: the drop asks first

    prompts->saveChoiceAnswers.push_back(SaveChoice::Cancel);
    drop(project, lbProject());
    EXPECT_EQ(prompts->saveQuestions.size(), 1);
    // The start form is still in effect, so the question was asked before the window was touched
    // and Cancel gave up the whole open.
    EXPECT_EQ(cbMode()->currentIndex(), ViewModel::StartupForm) << "cancelled: nothing opened";

    prompts->saveChoiceAnswers.push_back(SaveChoice::Discard);
    drop(project, lbProject());
    EXPECT_EQ(cbMode()->currentIndex(), 6);
    EXPECT_EQ(form->projectFile(), project);
    // An opened project counts as saved, although opening it has just changed the controls.
    EXPECT_FALSE(form->isWindowModified());
    EXPECT_TRUE(form->windowTitle().startsWith("pizza[*]"));
}

TEST_F(BoxTest, AChangedProjectAsksBeforeClosingAndAnUnchangedOneDoesNot) {
    form->show();
    EXPECT_FALSE(form->isWindowModified());
    EXPECT_TRUE(form->close()) << "nothing changed since start-up";
    EXPECT_TRUE(prompts->saveQuestions.isEmpty());

    form->show();
    tbBreed()->setValue(80);
    EXPECT_TRUE(form->isWindowModified());
    prompts->saveChoiceAnswers.push_back(SaveChoice::Cancel);
    // `close()` returns whether the window accepted being closed, so false together with a visible
    // window shows that Cancel stopped it.
    EXPECT_FALSE(form->close());
    EXPECT_TRUE(form->isVisible());
    EXPECT_EQ(prompts->saveQuestions.size(), 1);

    // Save with the save dialog cancelled: nothing is lost, the window stays.
    prompts->saveChoiceAnswers.push_back(SaveChoice::Save);
    // An empty path stands for a save dialog that was cancelled. The close has to be given up as
    // well, or choosing Save would lose the change.
    prompts->saveAnswers.push_back(QString());
    EXPECT_FALSE(form->close());
    EXPECT_TRUE(form->isVisible());

    // Save: the save dialog, then the window closes and the file holds the change.
    const QString project = temp.filePath("wide.kbq");
    prompts->saveChoiceAnswers.push_back(SaveChoice::Save);
    prompts->saveAnswers.push_back(project);
    EXPECT_TRUE(form->close());
    ASSERT_TRUE(QFileInfo::exists(project));
    EXPECT_FALSE(form->isWindowModified());

    // Changing back to the saved values takes the mark away again.
    form->show();
    tbBreed()->setValue(20);
    EXPECT_TRUE(form->isWindowModified());
    // The mark depends on a comparison with the saved values, not on a flag that any edit sets: 80
    // was saved, 20 differs, and 80 again matches.
    tbBreed()->setValue(80);
    EXPECT_FALSE(form->isWindowModified());
    EXPECT_TRUE(form->close());
    // Three questions in all: one answered with Cancel, one whose save dialog was cancelled and
    // one that saved. The first close and this last one asked nothing, since there was no change
    // to lose.
    EXPECT_EQ(prompts->saveQuestions.size(), 3);
}

TEST_F(BoxTest, AfterWriteTheStatusBarNamesTheFileAndItsSizeForAWhile) {
    showView(320, 240);
    form->sbWriteClick();
    const QStringList names = QDir(outputFolder).entryList(QDir::Files);
    ASSERT_EQ(names.size(), 1);
    const QString note = StatusPanel(2)->text();
    EXPECT_TRUE(note.contains(names.first())) << note.toStdString();
    EXPECT_TRUE(note.contains(QStringLiteral("%1 x %2").arg(GLPanel1()->width()).arg(GLPanel1()->height())))
        << note.toStdString();
    // The note is temporary, and the panel goes back to showing the output folder. `qWaitFor`
    // keeps the event loop running and returns as soon as the text changes, so the 8000 ms is a
    // limit and not the usual wait.
    EXPECT_TRUE(QTest::qWaitFor([&] { return StatusPanel(2)->text() == form->outputFolder(); }, 8000));
}

TEST_F(BoxTest, TheTitleNamesTheProjectAndMarksChanges) {
    // "[*]" is Qt's placeholder for the modified mark. `windowTitle()` returns it as written,
    // whatever the state, so the state itself is read from `isWindowModified()`.
    EXPECT_TRUE(form->windowTitle().contains("[*]"));
    EXPECT_TRUE(form->windowTitle().contains("Kubiqo 1.1"));
    EXPECT_FALSE(form->isWindowModified());
    showView(320, 240);
    QTest::mousePress(GLPanel1(), Qt::LeftButton, {}, QPoint(10, 10));
    QTest::mouseMove(GLPanel1(), QPoint(30, 10));
    QTest::mouseRelease(GLPanel1(), Qt::LeftButton, {}, QPoint(30, 10));
    EXPECT_NE(form->model().sideAngle(), 30.0f);
    EXPECT_TRUE(form->isWindowModified()) << "a drag changes the view";
    const QString project = temp.filePath("Turned box.kbq");
    prompts->saveAnswers.push_back(project);
    form->sbSaveProjectClick();
    EXPECT_FALSE(form->isWindowModified());
    // The title takes the file's name without its folder and extension.
    EXPECT_EQ(form->windowTitle(), "Turned box[*] - Kubiqo 1.1");
}

TEST_F(BoxTest, LookOptionsByMenuOrCheckBoxStayInStepReachTheModelAndAreStoredAtOnce) {
    form->show();
    StudioLook expected;
    // Each option on by one control and off by the other, the others staying as they are.
    const auto check = [&](const char* what) {
        SCOPED_TRACE(what);
        // `expected` is captured by reference, so a caller updates it first and then calls this to
        // compare the model, the scene, the controls and the store with it. Comparing the look as
        // a whole also catches a switch that moved another one.
        EXPECT_EQ(form->model().look(), expected);
        EXPECT_EQ(form->model().scene().Look, expected);
        for (const LookControl& option : LookControls) {
            EXPECT_EQ(Control<QAction>(*form, option.item)->isChecked(), expected.*option.member)
                << option.item;
            EXPECT_EQ(Control<QCheckBox>(*form, option.box)->isChecked(), expected.*option.member)
                << option.box;
        }
        EXPECT_EQ(storedLook(), expected) << "the store follows at once, before any shutdown";
        EXPECT_FALSE(form->isWindowModified());
    };
    // After this loop the three switches are on, each by its menu item. The next loop turns them
    // off by their check boxes, so both kinds of control are seen to drive the other.
    for (const LookControl& option : LookControls) {
        Control<QAction>(*form, option.item)->trigger();
        expected.*option.member = true;
        check(option.item);
    }
    for (const LookControl& option : LookControls) {
        QCheckBox* box = Control<QCheckBox>(*form, option.box);
        QTest::mouseClick(box, Qt::LeftButton, {}, boxTick(box));
        expected.*option.member = false;
        check(option.box);
    }
    // And the other way round: the check box turns it on, the menu item off.
    QCheckBox* reflection = Control<QCheckBox>(*form, "cbReflection");
    QTest::mouseClick(reflection, Qt::LeftButton, {}, boxTick(reflection));
    expected.Reflection = true;
    check("reflection by its check box");
    Control<QAction>(*form, "actReflection")->trigger();
    expected.Reflection = false;
    check("reflection off by the menu");
    EXPECT_TRUE(prompts->messages.isEmpty());
    EXPECT_TRUE(shownErrors().isEmpty());
}

TEST_F(BoxTest, LookOptionsAreNoPartOfTheProjectAndNewAndOpenKeepThem) {
    const QString project = temp.filePath("plain.kbq");
    prompts->saveAnswers.push_back(project);
    form->sbSaveProjectClick();
    const QByteArray saved = readFile(project);
    ASSERT_FALSE(saved.isEmpty());

    for (const LookControl& option : LookControls)
        Control<QAction>(*form, option.item)->trigger();
    // Compared as a whole, so the settings beyond the three switches have to match as well.
    const StudioLook all{true, true, true};
    ASSERT_EQ(form->model().look(), all);
    EXPECT_FALSE(form->isWindowModified());
    EXPECT_FALSE(form->viewChangedSinceSaved());
    EXPECT_TRUE(form->windowTitle().startsWith("plain[*]"));
    form->sbSaveProjectClick();
    // Comparing the bytes shows more than comparing decoded values: the look would be noticed even
    // if the reader ignored it.
    EXPECT_EQ(readFile(project), saved) << "the project's bytes do not hold the look";

    // Open and New: the look stays, on the controls and in the model.
    formItem(8)->trigger();
    prompts->openAnswers.push_back(project);
    form->sbOpenProjectClick();
    // Form 8 was picked just before, so being back at the start form proves that the file was
    // read. Without that, an unchanged look would mean little.
    ASSERT_EQ(form->model().formIndex(), ViewModel::StartupForm) << "the project was read";
    EXPECT_EQ(form->model().look(), all);
    prompts->confirmAnswers.push_back(false);
    form->sbNewProjectClick();
    EXPECT_EQ(form->model().look(), all);
    for (const LookControl& option : LookControls) {
        EXPECT_TRUE(Control<QAction>(*form, option.item)->isChecked()) << option.item;
        EXPECT_TRUE(Control<QCheckBox>(*form, option.box)->isChecked()) << option.box;
    }
    EXPECT_FALSE(form->isWindowModified());
}

namespace {
// The settings of the studio dialog as the store holds them now, read as the next start would.
struct StoredSettings {
    // Kept as text, so that a value not yet stored ("missing") stays different from any stored
    // number.
    QString lightFromLeft, shadowStrength, shadowSoftness, reflectionStrength;
    bool operator==(const StoredSettings& o) const {
        return lightFromLeft == o.lightFromLeft && shadowStrength == o.shadowStrength &&
               shadowSoftness == o.shadowSoftness && reflectionStrength == o.reflectionStrength;
    }
};
StoredSettings storedSettings() {
    TMyRegistry reader("\\Software\\Tarvel\\Kubiqo\\");
    const auto value = [&](const char* ident) { return reader.ReadString("Look", ident, "missing"); };
    return {value("LightFromLeft"), value("ShadowStrength"), value("ShadowSoftness"),
            value("ReflectionStrength")};
}

// The box and size of the pixels of one colour in a picture.
QRect boundsOf(const QImage& picture, QRgb colour) {
    // Starts as a null rectangle, which takes on the first pixel joined to it. Matches at (2, 3)
    // and (5, 7) give a rectangle at (2, 3), 4 wide and 5 high. With no match it stays null with
    // height 0, which fails the caller's minimum height.
    QRect bounds;
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x)
            if (ColorNear(picture.pixel(x, y), colour, 6)) bounds |= QRect(x, y, 1, 1);
    return bounds;
}
} // namespace

TEST_F(BoxTest, TheStudioDialogShowsEachChangeAtOnceOkKeepsThemAndCancelPutsThemBack) {
    showView(320, 240);
    QAction* studio = Control<QAction>(*form, "Studio1");
    ASSERT_TRUE(studio);
    const QImage plain = frame();
    const StoredSettings stored0 = storedSettings();
    EXPECT_EQ(stored0.shadowStrength, "missing") << "nothing stored before the first OK";

    // A redrawn frame after a change the dialog made, read while it is still open.
    const auto frameNow = [&] {
        // Waiting with `qWait` lets the event loop run, so the redraw that the dialog's change
        // asked for can happen before the frame is read.
        QTest::qWait(60);
        return frame();
    };
    StudioLook chosen;
    // This runs while the dialog is open, inside `trigger()` below. The locals it refers to are
    // still alive then, and its result is the dialog's result. The cast to a reference throws if a
    // different dialog was opened.
    prompts->modalAnswers.push_back([&](QDialog& d) {
        auto& dialog = dynamic_cast<TStudioDialog&>(d);
        EXPECT_EQ(dialog.look(), form->model().look()) << "it opens on the look in effect";
        EXPECT_FALSE(dialog.seShadowStrength->isEnabled()) << "the shadow is off: nothing to set";
        dialog.gbShadow->setChecked(true);
        EXPECT_TRUE(form->model().look().Shadow) << "switched on from the dialog";
        EXPECT_TRUE(Control<QAction>(*form, "actShadow")->isChecked());
        EXPECT_TRUE(Control<QCheckBox>(*form, "cbShadow")->isChecked());
        const QImage shadowed = frameNow();
        EXPECT_NE(shadowed, plain);
        dialog.slShadowStrength->setValue(100);
        // The slider was moved, so the spin box is the one to look at; the softness below is set
        // the other way round.
        EXPECT_EQ(dialog.seShadowStrength->value(), 100) << "slider and box follow each other";
        EXPECT_EQ(form->model().look().ShadowStrength, 100);
        EXPECT_NE(frameNow(), shadowed) << "a darker shadow, shown at once";
        dialog.seShadowSoftness->setValue(10);
        EXPECT_EQ(dialog.slShadowSoftness->value(), 10);
        EXPECT_EQ(form->model().look().ShadowSoftness, 10);
        dialog.gbReflection->setChecked(true);
        dialog.seReflectionStrength->setValue(70);
        dialog.gbLight->setChecked(true);
        dialog.cbLightSide->setCurrentIndex(0);
        EXPECT_TRUE(form->model().look().LightFromLeft);
        EXPECT_EQ(form->model().look(), dialog.look());
        // The view follows the dialog live, but the store still has to match the snapshot taken
        // before it opened. This is what lets Cancel leave the store alone.
        EXPECT_EQ(storedSettings(), stored0) << "stored on OK only";
        // Copied out, because the dialog cannot be asked any more once it has been answered.
        chosen = dialog.look();
        return int(QDialog::Accepted);
    });
    studio->trigger();
    // An empty queue proves that the dialog opened and the checks inside the lambda ran. Otherwise
    // `chosen` would still hold the defaults and be compared for nothing.
    ASSERT_TRUE(prompts->modalAnswers.empty());
    EXPECT_EQ(form->model().look(), chosen);
    EXPECT_EQ(storedSettings(), (StoredSettings{"1", "100", "10", "70"}));
    EXPECT_EQ(storedLook(), chosen) << "the switches too";
    EXPECT_FALSE(form->isWindowModified()) << "the look is no part of the project";

    // Changes given up: the view shows the look as it was, and the store keeps it.
    prompts->modalAnswers.push_back([&](QDialog& d) {
        auto& dialog = dynamic_cast<TStudioDialog&>(d);
        EXPECT_EQ(dialog.look(), chosen);
        dialog.gbShadow->setChecked(false);
        dialog.seReflectionStrength->setValue(5);
        dialog.cbLightSide->setCurrentIndex(1);
        EXPECT_FALSE(form->model().look().Shadow);
        EXPECT_EQ(form->model().look().ReflectionStrength, 5);
        return int(QDialog::Rejected);
    });
    studio->trigger();
    EXPECT_EQ(form->model().look(), chosen);
    EXPECT_TRUE(Control<QCheckBox>(*form, "cbShadow")->isChecked());
    EXPECT_EQ(storedSettings(), (StoredSettings{"1", "100", "10", "70"}));

    // Defaults: the settings of a first start, the switches as they are.
    prompts->modalAnswers.push_back([&](QDialog& d) {
        auto& dialog = dynamic_cast<TStudioDialog&>(d);
        dialog.btDefaults->click();
        StudioLook expected;
        // The switches were turned on in the first round and the cancelled round put them back, so
        // Defaults is expected to reset the strengths, the softness and the light's side while
        // leaving these three on.
        expected.Shadow = expected.Reflection = expected.Light = true;
        EXPECT_EQ(dialog.look(), expected);
        EXPECT_EQ(form->model().look(), expected);
        return int(QDialog::Accepted);
    });
    studio->trigger();
    const StudioLook defaults;
    EXPECT_EQ(storedSettings(), (StoredSettings{"0", QString::number(defaults.ShadowStrength),
                                                QString::number(defaults.ShadowSoftness),
                                                QString::number(defaults.ReflectionStrength)}));
    EXPECT_TRUE(shownErrors().isEmpty());
}

TEST_F(BoxTest, TheStudioSettingsAreReadBackWithTheirRules) {
    // An empty `{}` is an invalid QVariant and means that the key is not written. Numbers out of
    // range go to the nearest end (250 to 100, -7 to 0, lens 500 to 200 and 10 to 24), but a lens
    // of 0 stays 0 and is not raised to 24. Text that is not a whole number, "1e2" included, falls
    // back to the default.
    const struct {
        const char* name;
        QVariant fromLeft, strength, softness, reflection, lens;
        bool readFromLeft;
        int readStrength, readSoftness, readReflection, readLens;
    } cases[] = {
        {"as stored", "1", "25", "80", "5", "135", true, 25, 80, 5, 135},
        {"missing values take the defaults", {}, {}, {}, {}, {}, false, 60, 50, 40, 0},
        {"beyond the range: the nearest end", "0", "250", "-7", "100", "500", false, 100, 0, 100, 200},
        {"a lens shorter than any: the shortest", {}, {}, {}, {}, "10", false, 60, 50, 40, 24},
        {"no lens: the view's own perspective", {}, {}, {}, {}, "0", false, 60, 50, 40, 0},
        {"text that is no number: the default", "left", "dark", "", "1e2", "long", false, 60, 50, 40, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        form.reset();
        // The window and the shared store object are both released before the file is edited
        // directly, so that neither writes its own values over the prepared ones.
        MyRegistry.reset();
        {
            // The block around this object matters: its destructor writes the pending values to
            // the file, and the window built after the block has to find them there.
            QSettings ini(store->iniPath(), QSettings::IniFormat);
            // Removes the whole group, so a case whose values are missing does not see those of
            // the case before it.
            ini.remove("Look");
            const std::pair<const char*, QVariant> values[] = {{"Look/LightFromLeft", c.fromLeft},
                                                               {"Look/ShadowStrength", c.strength},
                                                               {"Look/ShadowSoftness", c.softness},
                                                               {"Look/ReflectionStrength", c.reflection},
                                                               {"Look/Lens", c.lens}};
            for (const auto& [key, value] : values)
                if (value.isValid()) ini.setValue(key, value);
        }
        form = std::make_unique<TForm1>();
        const StudioLook& look = form->model().look();
        EXPECT_EQ(look.LightFromLeft, c.readFromLeft);
        EXPECT_EQ(look.ShadowStrength, c.readStrength);
        EXPECT_EQ(look.ShadowSoftness, c.readSoftness);
        EXPECT_EQ(look.ReflectionStrength, c.readReflection);
        EXPECT_EQ(look.LensMm, c.readLens);
        EXPECT_TRUE(shownErrors().isEmpty()) << shownErrors().join('\n').toStdString();
    }
}

TEST_F(BoxTest, FitToPhotosGivesTheFrontAndTheSpineThePhotosAspectsOnScreen) {
    showView(640, 640);
    QApplication::setActiveWindow(form.get());
    const QRgb coverColour = qRgb(230, 60, 40), spineColour = qRgb(40, 90, 220);
    const auto photo = [&](const char* name, int width, int height, QRgb colour) {
        QImage picture(width, height, QImage::Format_RGB888);
        picture.fill(colour);
        const QString path = temp.filePath(name);
        EXPECT_TRUE(picture.save(path, "PNG"));
        return path;
    };
    formItem(8)->trigger(); // the hard cover book
    // The bars are noted before any photo is loaded, to show later that loading alone moves none
    // of them.
    const int width0 = tbBreed()->value(), height0 = tbHeight()->value(), thick0 = tbThick()->value();

    // Without photos there is nothing to fit to: a message, and the bars stay.
    QTest::keyClick(form.get(), Qt::Key_F, Qt::ControlModifier);
    ASSERT_EQ(prompts->messages.size(), 1);
    EXPECT_TRUE(prompts->messages.first().contains("front or a side photo"))
        << prompts->messages.first().toStdString();

    // Loading photos changes no bar: fitting is a command.
    ASSERT_TRUE(form->loadPhotoReporting(0, photo("cover.png", 400, 600, coverColour)));
    // The spine goes into the side slot, number 1. Its height equals the cover's, so both aspects
    // can hold at once: 400 / 600 for the front and 150 / 600 for the spine.
    ASSERT_TRUE(form->loadPhotoReporting(1, photo("spine.png", 150, 600, spineColour)));
    EXPECT_EQ(tbBreed()->value(), width0);
    EXPECT_EQ(tbHeight()->value(), height0);
    EXPECT_EQ(tbThick()->value(), thick0);

    QTest::keyClick(form.get(), Qt::Key_F, Qt::ControlModifier);
    EXPECT_EQ(prompts->messages.size(), 1);
    EXPECT_TRUE(form->isWindowModified()) << "the box changed: the project did";
    // Fitting has to move the bars and the model together; if just one of them changed, the next
    // move of a bar would undo the fit.
    EXPECT_EQ(form->model().fieldWidth(), tbBreed()->value());
    EXPECT_EQ(form->model().thickness(), tbThick()->value());

    // Square on, each face shows as a rectangle of its photo's proportions.
    seEye()->setValue(0);
    tbDepth()->setValue(60);
    // The side angle turns the face in question square to the camera, and with the eye at 0 and no
    // tilt its outline is a rectangle that can be measured. The allowed error is one hundredth of
    // the aspect, so 0.0025 for the spine's 0.25.
    const struct {
        const char* face;
        float side;
        QRgb colour;
        double aspect;
    } faces[] = {{"front", 0, coverColour, 400.0 / 600}, {"right side", -90, spineColour, 150.0 / 600}};
    for (const auto& f : faces) {
        SCOPED_TRACE(f.face);
        dragTo(f.side, 0);
        QTest::qWait(60);
        const QRect shown = boundsOf(frame(), f.colour);
        ASSERT_GT(shown.height(), 300);
        // A face cut off by the view's edge would still give a rectangle, but with the wrong
        // proportions, so it has to lie at least one pixel inside.
        ASSERT_TRUE(QRect(QPoint(), GLPanel1()->size()).adjusted(1, 1, -1, -1).contains(shown))
            << "all of it";
        EXPECT_NEAR(double(shown.width()) / shown.height(), f.aspect, f.aspect * 0.01)
            << shown.width() << " x " << shown.height();
    }

    // A flat form has no thickness to fit.
    formItem(3)->trigger();
    const int thickness = tbThick()->value();
    // On a flat form the command still fits the front to 400 / 600 but has to leave the thickness
    // bar where it was, although a side photo is loaded.
    Control<QAction>(*form, "FitToPhotos1")->trigger();
    EXPECT_EQ(tbThick()->value(), thickness);
    EXPECT_NEAR(double(form->model().halfWidth()) / form->model().halfHeight(), 400.0 / 600,
                0.01 * 400 / 600);
    EXPECT_TRUE(shownErrors().isEmpty());
}

// A large striped photo on a book's spine: the view keeps its linear filter until "Smooth
// textures" is ticked, shows the smooth picture while it is, and the choice is kept for the next start.
TEST_F(BoxTest, SmoothTexturesChangeTheViewOnlyWhileTickedAndAreKept) {
    // Black and white columns one pixel wide are the finest detail a photo can hold. Drawn much
    // smaller on a spine, they come out differently under different filters, so the frames can be
    // told apart.
    QImage stripes(2000, 1000, QImage::Format_RGB888);
    for (int x = 0; x < stripes.width(); ++x)
        for (int y = 0; y < stripes.height(); ++y)
            stripes.setPixel(x, y, x % 2 ? qRgb(255, 255, 255) : qRgb(0, 0, 0));
    ASSERT_TRUE(stripes.save(temp.filePath("stripes.png"), "PNG"));
    // The project is put together as a record and encoded directly, so the same view and photo can
    // be read back later into a second window.
    Shot book;
    book.ShapeForm = 8;
    book.SideAngle = 60;
    book.TiltAngle = 0;
    book.FogPreset = 0;
    book.SideImageFile = temp.filePath("stripes.png");
    const QString project = temp.filePath("striped.kbq");
    {
        // The file closes at the end of the block, which flushes its bytes before the window reads
        // it.
        QFile file(project);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(EncodeProject(book));
    }
    showView(320, 240);
    ASSERT_TRUE(form->ReadProject(project));
    QTest::qWait(60);
    const QImage linear = frame();
    ASSERT_FALSE(form->model().look().SmoothTextures) << "the view's linear filter by default";

    // Opens the studio dialog, sets the tick, takes a frame while the dialog is still open and
    // then closes it with `answer`. The inner lambda refers to this call's locals, which is sound
    // because `trigger()` returns after the dialog has been answered. The result is therefore the
    // live preview, even when the change is then given up.
    const auto chooseSmooth = [&](bool smooth, int answer) {
        QImage shown;
        prompts->modalAnswers.push_back([&](QDialog& d) {
            auto& dialog = dynamic_cast<TStudioDialog&>(d);
            dialog.cbSmoothTextures->setChecked(smooth);
            EXPECT_EQ(form->model().look().SmoothTextures, smooth);
            QTest::qWait(60);
            shown = frame();
            return answer;
        });
        Control<QAction>(*form, "Studio1")->trigger();
        return shown;
    };
    EXPECT_NE(chooseSmooth(true, QDialog::Rejected), linear) << "ticked: the spine drawn smoothly";
    QTest::qWait(60);
    EXPECT_EQ(frame(), linear) << "given up: the linear filter again";
    EXPECT_FALSE(storedLook().SmoothTextures);

    const QImage smooth = chooseSmooth(true, QDialog::Accepted);
    EXPECT_NE(smooth, linear);
    EXPECT_TRUE(storedLook().SmoothTextures) << "kept on OK";
    // The new window is built before the old one is destroyed by the assignment, so the choice has
    // to be in the store since OK and cannot have been written by the old window's closing.
    form = std::make_unique<TForm1>();
    EXPECT_TRUE(form->model().look().SmoothTextures) << "read back at the next start";
    showView(320, 240);
    ASSERT_TRUE(form->ReadProject(project));
    QTest::qWait(60);
    // An exact comparison of the new window with the preview of the first: the same project, size
    // and look have to give the same pixels.
    EXPECT_EQ(frame(), smooth);
    EXPECT_EQ(chooseSmooth(false, QDialog::Accepted), linear) << "unticked: today's view, pixel for pixel";
    EXPECT_FALSE(storedLook().SmoothTextures);
}
