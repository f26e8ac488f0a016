// The box within reach: the Box menu and the Box group of the left column. The hidden panel's
// combo boxes keep holding the form, fog and size class; these controls show their selection and
// pick in them, calling the same handlers a pick in the hidden combo box would. The studio look's
// options are the program's, not the project's: the model holds them and the preferences keep them;
// its dialog sets them all. "Fit to photos" gives the box the proportions of its photos.
#include "app/mainbox.h"
#include "common/errorreport.h"
#include "dialogs/anglesdlg.h"
#include "dialogs/studiodlg.h"
#include "model/viewmodel.h"
#include "platform/prompts.h"
#include "platform/services.h"
#include "scene/glbmp.h"

#include <QAction>
#include <QActionGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QScrollBar>
#include <QSpinBox>
#include <QVBoxLayout>

namespace {
// Ctrl+1 ... Ctrl+9 for the first nine forms, Ctrl+0 for the tenth.
QKeySequence formShortcut(int index) {
    return QKeySequence(Qt::CTRL | Qt::Key(Qt::Key_0 + (index + 1) % 10));
}

// The studio look's options, in the order of the menu and the group.
struct LookOption {
    const char* caption;
    const char* boxName;
    const char* itemName;
    bool StudioLook::*member;
};
constexpr LookOption LookOptions[] = {
    {QT_TR_NOOP("Floor shadow"), "cbShadow", "actShadow", &StudioLook::Shadow},
    {QT_TR_NOOP("Reflection"), "cbReflection", "actReflection", &StudioLook::Reflection},
    {QT_TR_NOOP("Studio light"), "cbLight", "actLight", &StudioLook::Light},
};
static_assert(std::size(LookOptions) == 3, "one check box and one menu item per option");

QStringList itemsOf(const QComboBox* combo) {
    QStringList items;
    for (int i = 0; i < combo->count(); ++i)
        items << combo->itemText(i);
    return items;
}
} // namespace

void TForm1::buildBoxGroup(QWidget* column) {
    boxGroup = new QGroupBox(tr("Box"), column);
    auto* layout = new QGridLayout(boxGroup);
    cbBoxForm = new QComboBox(boxGroup);
    cbBoxForm->setMaxVisibleItems(20);
    cbBoxForm->setToolTip(tr("Shape form of the box (Ctrl+1 ... Ctrl+0)"));
    cbBoxFog = new QComboBox(boxGroup);
    cbBoxFog->addItems(itemsOf(cbFog));
    cbBoxFog->setToolTip(tr("Fog"));
    // The thickness bar and its label leave the hidden panel for this group.
    tbThick->setParent(boxGroup);
    lbThick->setParent(boxGroup);
    lbBoxThick = new QLabel(tr("Thickness"), boxGroup);
    layout->setVerticalSpacing(2);
    // The form names are long: the list has the group's whole width under its caption, and the
    // column is made as wide as the longest name needs.
    auto* formRow = new QVBoxLayout;
    formRow->setSpacing(2);
    formRow->addWidget(new QLabel(tr("Form"), boxGroup));
    formRow->addWidget(cbBoxForm);
    layout->addLayout(formRow, 0, 0, 1, 2);
    layout->addWidget(new QLabel(tr("Fog"), boxGroup), 1, 0);
    layout->addWidget(cbBoxFog, 1, 1);
    // As the field bars: caption and value above the bar, so the bar has the group's width.
    layout->setRowMinimumHeight(2, 4);
    layout->addWidget(lbBoxThick, 3, 0);
    lbThick->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    layout->addWidget(lbThick, 3, 1);
    layout->addWidget(tbThick, 4, 0, 1, 2);
    // The look's options, one a line: the column is too narrow for two captions side by side.
    layout->setRowMinimumHeight(5, 4);
    for (size_t i = 0; i < LookBoxes.size(); ++i) {
        auto* box = new QCheckBox(tr(LookOptions[i].caption), boxGroup);
        box->setObjectName(QString::fromLatin1(LookOptions[i].boxName));
        layout->addWidget(box, 6 + int(i), 0, 1, 2);
        LookBoxes[i] = box;
    }
    cbPageEdges = new QCheckBox(tr("Page edges"), boxGroup);
    cbPageEdges->setObjectName("cbPageEdges");
    cbPageEdges->setToolTip(tr("Paper on the fore-edge, top and bottom of the book forms"));
    layout->addWidget(cbPageEdges, 6 + int(LookBoxes.size()), 0);
    // Rounded edges beside the page edges: the spin box says what it is, so the group keeps its
    // height (and the window its size).
    seEdgeRounding = new QSpinBox(boxGroup);
    seEdgeRounding->setObjectName("seEdgeRounding");
    seEdgeRounding->setRange(ViewModel::EdgeRoundingRange.minimum, ViewModel::EdgeRoundingRange.maximum);
    seEdgeRounding->setPrefix(tr("Round "));
    seEdgeRounding->setSuffix(tr(" %"));
    seEdgeRounding->setAccessibleName(tr("Round edges"));
    seEdgeRounding->setToolTip(
        tr("Round edges: rounded edges and corners, the radius in percent of the box's smallest side"));
    layout->addWidget(seEdgeRounding, 6 + int(LookBoxes.size()), 1);
    layout->setColumnStretch(1, 1);
    for (const TModeData& form : ViewModel::forms())
        cbBoxForm->addItem(form.Name);
    cbBoxForm->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    cbBoxFog->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    cbBoxFog->setMinimumContentsLength(8);
    static_cast<QVBoxLayout*>(column->layout())->insertWidget(0, boxGroup);

    cbBoxForm->setObjectName("cbBoxForm");
    cbBoxFog->setObjectName("cbBoxFog");
    boxGroup->setObjectName("boxGroup");
}

void TForm1::buildBoxMenu() {
    QMenu* box = menuBar()->addMenu(tr("&Box"));
    box->setObjectName("BoxMenu");
    auto* forms = new QActionGroup(this);
    auto* fogs = new QActionGroup(this);
    auto* classes = new QActionGroup(this);
    const auto& shapes = ViewModel::forms();
    // The cases after the ten, in a menu of their own: the Box menu has a letter for each of its
    // items only so long as they are no more.
    QMenu* cases = nullptr;
    for (int i = 0; i < int(shapes.size()); ++i) {
        if (i == ViewModel::OriginalFormCount) {
            cases = box->addMenu(tr("DVD, Blu-ray and CD cases"));
            cases->setObjectName("BoxCasesMenu");
        }
        QAction* item = (cases ? cases : box)->addAction(shapes[size_t(i)].Name);
        item->setCheckable(true);
        // Ctrl+1 .. Ctrl+0 pick the original ten; the cases are picked from the menu.
        if (i < ViewModel::OriginalFormCount) item->setShortcut(formShortcut(i));
        item->setObjectName(QStringLiteral("BoxForm%1").arg(i));
        forms->addAction(item);
        FormItems[size_t(i)] = item;
    }
    box->addSeparator();
    const QStringList fogNames = itemsOf(cbFog);
    for (int i = 0; i < int(FogItems.size()); ++i) {
        QAction* item = box->addAction(fogNames.value(i));
        item->setCheckable(true);
        item->setObjectName(QStringLiteral("BoxFog%1").arg(i));
        fogs->addAction(item);
        FogItems[size_t(i)] = item;
    }
    box->addSeparator();
    const QStringList classNames = itemsOf(cbClass);
    for (int i = 0; i < int(ClassItems.size()); ++i) {
        QAction* item = box->addAction(classNames.value(i));
        item->setCheckable(true);
        item->setObjectName(QStringLiteral("BoxClass%1").arg(i));
        classes->addAction(item);
        ClassItems[size_t(i)] = item;
    }
    box->addSeparator();
    FitToPhotos1 = box->addAction(tr("Fit to photos"));
    FitToPhotos1->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_F));
    FitToPhotos1->setObjectName("FitToPhotos1");
    FitToPhotos1->setStatusTip(tr("Width and height as the front photo, thickness as the side photo"));
    ViewAngles1 = box->addAction(tr("View angles..."));
    ViewAngles1->setObjectName("ViewAngles1");
    ViewAngles1->setStatusTip(tr("Type the side and tilt angles (or double-click them in the status bar)"));
    box->addSeparator();
    for (size_t i = 0; i < LookItems.size(); ++i) {
        QAction* item = box->addAction(tr(LookOptions[i].caption));
        item->setCheckable(true);
        item->setObjectName(QString::fromLatin1(LookOptions[i].itemName));
        LookItems[i] = item;
    }
    Studio1 = box->addAction(tr("Studio..."));
    Studio1->setObjectName("Studio1");
    box->addSeparator();
    buildBookShapeMenu(box);
    buildRoundingMenu(box);
}

void TForm1::buildBookShapeMenu(QMenu* box) {
    // The book forms' own choices together: the page edges, and the block or the binding (the Box
    // group has no room left for them without making the view smaller). One menu for both keeps
    // the Box menu's items few enough for each to have a letter of its own.
    QMenu* shapes = box->addMenu(tr("Book shape"));
    shapes->setObjectName("BookShapeMenu");
    PageEdges1 = shapes->addAction(tr("Page edges"));
    PageEdges1->setCheckable(true);
    PageEdges1->setObjectName("PageEdges1");
    PageEdges1->setStatusTip(tr("Paper on the fore-edge, top and bottom of the book forms"));
    shapes->addSeparator();
    auto* group = new QActionGroup(this);
    BookBlock1 = shapes->addAction(tr("Block"));
    BookBlock1->setObjectName("BookBlock1");
    BookBlock1->setStatusTip(tr("The book forms as a plain block: paper flush with the covers"));
    BookBound1 = shapes->addAction(tr("Bound"));
    BookBound1->setObjectName("BookBound1");
    BookBound1->setStatusTip(tr("The book forms bound: a hard cover's boards overhang the pages, the spine is "
                                "rounded"));
    for (QAction* item : {BookBlock1, BookBound1}) {
        item->setCheckable(true);
        group->addAction(item);
    }
    BookBlock1->setChecked(true);
}

void TForm1::buildRoundingMenu(QMenu* box) {
    // The Box group's "Round" spin box as menu items, one per percent. Its title has the "q" the
    // Box menu's access keys have left.
    QMenu* radii = box->addMenu(tr("Square or rounded edges"));
    radii->setObjectName("RoundedEdgesMenu");
    auto* group = new QActionGroup(this);
    for (int percent = ViewModel::EdgeRoundingRange.minimum; percent <= ViewModel::EdgeRoundingRange.maximum;
         ++percent) {
        QAction* item = radii->addAction(percent == 0 ? tr("Sharp") : tr("%1 %").arg(percent));
        item->setCheckable(true);
        item->setObjectName(QStringLiteral("RoundEdges%1").arg(percent));
        item->setStatusTip(tr("Rounded edges and corners, the radius in percent of the box's smallest side"));
        group->addAction(item);
        RoundingItems.push_back(item);
    }
    syncRoundingItems();
}

void TForm1::connectBoxControls() {
    // A pick in the menu or the visible lists is a pick in the hidden combo box.
    const auto pickForm = [this](int index) {
        asUserStep(StepKind::Form, [this, index] {
            cbMode->setCurrentIndex(index);
            cbModeChange();
        });
    };
    const auto pickFog = [this](int index) {
        asUserStep(StepKind::Fog, [this, index] {
            cbFog->setCurrentIndex(index);
            cbFogChange();
        });
    };
    const auto pickClass = [this](int index) {
        asUserStep(StepKind::Size, [this, index] {
            cbClass->setCurrentIndex(index);
            cbClassChange();
        });
    };
    connect(cbBoxForm, &QComboBox::activated, this, pickForm);
    connect(cbBoxFog, &QComboBox::activated, this, pickFog);
    for (int i = 0; i < int(FormItems.size()); ++i)
        connect(FormItems[size_t(i)], &QAction::triggered, this, [pickForm, i] { pickForm(i); });
    for (int i = 0; i < int(FogItems.size()); ++i)
        connect(FogItems[size_t(i)], &QAction::triggered, this, [pickFog, i] { pickFog(i); });
    for (int i = 0; i < int(ClassItems.size()); ++i)
        connect(ClassItems[size_t(i)], &QAction::triggered, this, [pickClass, i] { pickClass(i); });

    // Whatever selects in the hidden combo boxes (start-up, New, Open, the preferences), the
    // visible controls follow.
    for (QComboBox* holder : {cbMode, cbFog, cbClass})
        connect(holder, &QComboBox::currentIndexChanged, this, [this] { syncBoxControls(); });

    // Whichever of the pair changes, by the user or by code, the model follows; the other one is
    // then set to match and, finding the model already so, does nothing more.
    const StepKind lookSteps[] = {StepKind::Shadow, StepKind::Reflection, StepKind::Light};
    for (int i = 0; i < int(LookBoxes.size()); ++i) {
        const auto toggled = [this, i, step = lookSteps[i]](bool on) {
            asUserStep(step, [this, i, on] { lookOptionToggled(i, on); });
        };
        connect(LookBoxes[size_t(i)], &QCheckBox::toggled, this, toggled);
        connect(LookItems[size_t(i)], &QAction::toggled, this, toggled);
    }
    // Page edges are kept as the look's options are, and also in the project.
    const auto pagesToggled = [this](bool on) {
        if (on == view.pageEdges()) return;
        asUserStep(StepKind::PageEdges, [this, on] {
            setPageEdgesShown(on);
            PageEdgesChoice = on;
            runReportingErrors([this] { writeLookPreferences(); });
        });
        noteViewChange();
    };
    connect(cbPageEdges, &QCheckBox::toggled, this, pagesToggled);
    // The rounding likewise; a run of changes within a second is one step.
    connect(seEdgeRounding, &QSpinBox::valueChanged, this, [this](int percent) {
        if (percent == view.edgeRounding()) return;
        asUserStep(StepKind::EdgeRounding, [this, percent] {
            setEdgeRoundingShown(percent);
            EdgeRoundingChoice = percent;
            runReportingErrors([this] { writeLookPreferences(); });
        });
        noteViewChange();
    });
    connect(PageEdges1, &QAction::toggled, this, pagesToggled);
    // A menu item sets the spin box, which takes the step as a change of its own does.
    for (size_t percent = 0; percent < RoundingItems.size(); ++percent)
        connect(RoundingItems[percent], &QAction::triggered, this,
                [this, percent] { seEdgeRounding->setValue(int(percent)); });
    const auto pickBookShape = [this](BookShape shape) {
        if (shape == view.bookShape()) return;
        asUserStep(StepKind::BookShape, [this, shape] {
            setBookShapeShown(shape);
            BookShapeChoice = shape;
            runReportingErrors([this] { writeLookPreferences(); });
        });
        noteViewChange();
    };
    connect(BookBlock1, &QAction::triggered, this, [pickBookShape] { pickBookShape(BookShape::Block); });
    connect(BookBound1, &QAction::triggered, this, [pickBookShape] { pickBookShape(BookShape::Bound); });
    connect(Studio1, &QAction::triggered, this, [this] { StudioClick(); });
    connect(FitToPhotos1, &QAction::triggered, this, [this] { FitToPhotosClick(); });
    connect(ViewAngles1, &QAction::triggered, this, [this] { ViewAnglesClick(); });
}

void TForm1::lookOptionToggled(int option, bool on) {
    StudioLook look = view.look();
    bool& value = look.*LookOptions[option].member;
    if (value == on) return;
    value = on;
    view.setLook(look);
    syncLookControls();
    // Kept at once: the option is the program's, and a crash or a kill must not lose it.
    runReportingErrors([this] { writeLookPreferences(); });
}

void TForm1::showLook(const StudioLook& look) {
    view.setLook(look);
    syncLookControls();
}

void TForm1::StudioClick() {
    // One session of the dialog is one step.
    asUserStep(StepKind::Studio, [this] { runStudioDialog(); });
}

void TForm1::runStudioDialog() {
    // Each change shows in the view at once; Cancel puts back what there was, OK keeps it.
    const StudioLook before = view.look();
    TStudioDialog dialog(before, this);
    connect(&dialog, &TStudioDialog::lookChanged, this, [this](const StudioLook& look) { showLook(look); });
    // Over the left column, which it blocks anyway, so that the view shows what it changes.
    dialog.move(mapToGlobal(QPoint(0, menuBar()->height())));
    if (prompts().runModal(dialog) != QDialog::Accepted) {
        showLook(before);
        return;
    }
    showLook(dialog.look());
    writeLookPreferences();
}

void TForm1::ViewAnglesClick(int field) {
    TAnglesDialog dialog(view.sideAngle(), view.tiltAngle(), this);
    (field == 1 ? dialog.seTiltAngle : dialog.seSideAngle)->setFocus();
    if (prompts().runModal(dialog) != QDialog::Accepted) return;
    asUserStep(StepKind::ViewAngles, [&] {
        view.setAngles(float(dialog.sideAngle()), float(dialog.tiltAngle()));
        ShowAngles();
        noteViewChange();
    });
}

QSize TForm1::slotPhotoSize(int slot) const {
    // A slot keeps the path of a photo that could not be loaded, and shows its placeholder.
    if (photoPath(slot).isEmpty() || thumbnail(slot) == placeholderFor(slot)) return {};
    const TGLBMP& photo = texture(slot);
    return {photo.Width, photo.Height};
}

void TForm1::FitToPhotosClick() {
    asUserStep(StepKind::Fit, [this] { fitToPhotos(); });
}

void TForm1::fitToPhotos() {
    const auto aspectOf = [](QSize size) {
        return size.isEmpty() ? 0.0 : double(size.width()) / size.height();
    };
    const double front = aspectOf(slotPhotoSize(0)), side = aspectOf(slotPhotoSize(1)),
                 top = aspectOf(slotPhotoSize(2));
    if (ViewModel::CoverIsTopFace(view.formIndex())) {
        if (top == 0 && side == 0) {
            prompts().message(this, tr("Fit to photos needs a top or a side photo: load one first."));
            return;
        }
    } else if (front == 0 && side == 0) {
        prompts().message(this, tr("Fit to photos needs a front or a side photo: load one first."));
        return;
    }
    // The bars take the fitted positions and hand them to the model, as a user's moves do.
    ViewModel fitted = view;
    if (!fitted.fitToPhotos(front, side, top)) return;
    tbBreed->setValue(fitted.fieldWidth());
    tbHeight->setValue(fitted.fieldHeight());
    tbThick->setValue(fitted.thickness());
}

void TForm1::syncLookControls() {
    const StudioLook& look = view.look();
    for (size_t i = 0; i < LookBoxes.size(); ++i) {
        const bool on = look.*LookOptions[i].member;
        LookBoxes[i]->setChecked(on);
        LookItems[i]->setChecked(on);
    }
}

void TForm1::syncBoxControls() {
    // The form list is filled at start-up, after the controls are made.
    if (cbBoxForm->count() != cbMode->count()) {
        cbBoxForm->clear();
        cbBoxForm->addItems(itemsOf(cbMode));
    }
    const int form = cbMode->currentIndex();
    const int fog = cbFog->currentIndex();
    const int sizeClass = cbClass->currentIndex();
    cbBoxForm->setCurrentIndex(form);
    cbBoxFog->setCurrentIndex(fog);
    const auto check = [](auto& items, int selected) {
        // With no selection (a project naming no valid entry) no item is checked.
        for (int i = 0; i < int(items.size()); ++i)
            items[size_t(i)]->setChecked(i == selected);
    };
    check(FormItems, form);
    check(FogItems, fog);
    check(ClassItems, sizeClass);
    // A flat form has no thickness to set.
    const auto& shapes = ViewModel::forms();
    const bool flat = form >= 0 && form < int(shapes.size()) && shapes[size_t(form)].ThickScale == 0;
    tbThick->setEnabled(!flat);
    lbThick->setEnabled(!flat);
    lbBoxThick->setEnabled(!flat);
}
