// The main window: state, controls and layout, start-up and shutdown.
#include "app/mainbox.h"

#include "app/formwidgets.h"
#include "common/errorreport.h"
#include "common/myregistry.h"
#include "dialogs/about.h"
#include "gl/glbmp.h"
#include "gl/glpanel.h"
#include "gl/mysimplegl.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenuBar>
#include <QScrollBar>
#include <QStandardPaths>
#include <QStatusBar>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWheelEvent>

namespace {
const char* const ProductKey = "\\Software\\Tarvel\\Kubiqo\\";

QScrollBar* makeBar(QWidget* parent, int minimum, int maximum, int position) {
    auto* bar = new QScrollBar(Qt::Horizontal, parent);
    bar->setRange(minimum, maximum);
    bar->setSingleStep(1);
    bar->setPageStep(std::max(1, (maximum - minimum) / 20));
    bar->setValue(position);
    bar->setFocusPolicy(Qt::StrongFocus);
    return bar;
}

QToolButton* makeButton(QWidget* parent, const QString& text, const QString& hint) {
    auto* button = new QToolButton(parent);
    button->setText(text);
    button->setToolTip(hint);
    button->setAutoRaise(false);
    button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    return button;
}

QLabel* makeValueLabel(QWidget* parent) {
    auto* label = new QLabel(parent);
    label->setMinimumWidth(30);
    label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    return label;
}

} // namespace

void TForm1::prepareSurfaceFormat() {
    QSurfaceFormat::setDefaultFormat(SurfaceFormatFor(
        PFDFlagsFrom(setOf(GLf_DOUBLEBUFFER) | setOf(GLf_DRAW_TO_WINDOW) | setOf(GLf_SUPPORT_OPENGL)), 24, 32));
}

QString TForm1::ExeFolder() {
    QString folder = QCoreApplication::applicationDirPath();
    if (!QFileInfo(folder).isWritable()) {
        folder = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
        QDir().mkpath(folder);
    }
    folder = QDir::toNativeSeparators(folder);
    if (!folder.endsWith(QDir::separator()))
        folder += QDir::separator();
    return folder;
}

TForm1::TForm1(QWidget* parent) : QMainWindow(parent) {
    buildControls();
    buildMenus();
    connectEvents();
    installExportCommands();

    // Start-up, in the order the rest of the program relies on.
    Busy = false;
    Scene = std::make_unique<TSimpleGL>();
    ResultBitmap = QImage(8, 8, QImage::Format_RGB888);
    Writing = false;
    SideStep = 0.5f;
    SideAngle = 30.0f;
    TiltStep = 0.5f;
    TiltAngle = 0;
    Turn = 0;
    FrontThumb = QImage(1, 1, QImage::Format_RGB888);
    SideThumb = QImage(1, 1, QImage::Format_RGB888);
    TopThumb = QImage(1, 1, QImage::Format_RGB888);
    FrontTexture = std::make_unique<TGLBMP>();
    SideTexture = std::make_unique<TGLBMP>();
    TopTexture = std::make_unique<TGLBMP>();
    ProjectFolder.clear();
    ProjectFile.clear();
    lbProject->clear();
    HalfWidth = 0.8f;
    HalfHeight = 1.0f;
    HalfThick = 0.3f;
    Depth = 50.0f;
    VerticalShift = 0;
    HorizontalShift = 0;
    Turn = 0;
    cbMode->clear();
    fillModeTable();
    cbClass->setCurrentIndex(1);
    cbMode->setCurrentIndex(3);
    cbFog->setCurrentIndex(0);
    tbThickChange();
    FrontImageFile.clear();
    SideImageFile.clear();
    BackRed = BackGreen = BackBlue = 1.0f;

    setWindowTitle(QStringLiteral("Kubiqo 1.1"));

    MyRegistry = std::make_unique<TMyRegistry>(QString::fromLatin1(ProductKey));
    if (!MyRegistry->openProblem().isEmpty())
        showErrorMessage(MyRegistry->openProblem());
    runReportingErrors([this] {
        InstallGuid = MyRegistry->ReadString("Main", "GUID", QString());
        if (InstallGuid.isEmpty()) {
            InstallGuid = NewGUIDText();
            MyRegistry->WriteString("Main", "GUID", InstallGuid);
        }
    });

    const QString exeFolder = ExeFolder();
    OutputFolder = exeFolder + "Output" + QDir::separator();
    DataFolder = exeFolder;
    ProjectFolder = exeFolder + "Projects" + QDir::separator();
    QDir().mkpath(OutputFolder);
    QDir().mkpath(ProjectFolder);

    OutputFormat = 0;
    OutputQuality = 70;
    OutputTransparent = false;

    ResetProject();
    ReadPreferences();

    cbMode->setCurrentIndex(3);
    cbClass->setCurrentIndex(2);
    cbClassChange();
    cbModeChange();
    cbFogChange();

    runReportingErrors([this] {
        const bool automatic = MyRegistry->ReadBool("Preference", "Automatic update check", false);
        Checkupdateautomatically1->setChecked(automatic);
        automaticCheckPending = automatic;
        if (automatic)
            TimerUpdate->start();
    });
}

TForm1::~TForm1() {
    qApp->removeEventFilter(this);
    runReportingErrors([this] { WritePreferences(); });
    // The textures belong to the view's context: release them while it can still be made current.
    if (GLPanel1->isInitialised() && GLPanel1->context()) {
        GLPanel1->makeCurrent();
        FrontTexture.reset();
        SideTexture.reset();
        TopTexture.reset();
        GLPanel1->doneCurrent();
    } else {
        for (auto* texture : {FrontTexture.get(), SideTexture.get(), TopTexture.get()})
            if (texture)
                texture->ForgetTexture();
    }
    FrontTexture.reset();
    SideTexture.reset();
    TopTexture.reset();
    Scene.reset();
}

void TForm1::buildControls() {
    resize(753, 540);
    auto* central = new QWidget(this);
    setCentralWidget(central);
    auto* mainLayout = new QHBoxLayout(central);
    mainLayout->setContentsMargins(4, 4, 4, 4);

    // Left column.
    auto* left = new QWidget(central);
    left->setFixedWidth(185);
    auto* leftLayout = new QVBoxLayout(left);
    leftLayout->setContentsMargins(0, 0, 0, 0);

    auto* projectBox = new QGroupBox(tr("Project"), left);
    auto* projectLayout = new QVBoxLayout(projectBox);
    auto* projectButtons = new QHBoxLayout;
    sbNewProject = makeButton(projectBox, tr("New"), tr("Start a new project"));
    sbOpenProject = makeButton(projectBox, tr("Open"), tr("Open existing project"));
    sbSaveProject = makeButton(projectBox, tr("Save"), tr("Save project"));
    projectButtons->addWidget(sbNewProject);
    projectButtons->addWidget(sbOpenProject);
    projectButtons->addWidget(sbSaveProject);
    projectLayout->addLayout(projectButtons);
    lbProject = new QLabel(projectBox);
    projectLayout->addWidget(lbProject);
    leftLayout->addWidget(projectBox);

    auto* resultBox = new QGroupBox(tr("Result"), left);
    // A grid: the export command adds its button under Write.
    auto* resultLayout = new QGridLayout(resultBox);
    sbSettings = makeButton(resultBox, tr("Settings"), tr("Result settings (F4)"));
    SpeedButton3 = makeButton(resultBox, tr("Browse"), tr("Browse result (F3)"));
    sbWrite = makeButton(resultBox, tr("Write"), tr("Write project result as image (Press F2)"));
    resultLayout->addWidget(sbSettings, 0, 0);
    resultLayout->addWidget(SpeedButton3, 0, 1);
    resultLayout->addWidget(sbWrite, 0, 2);
    leftLayout->addWidget(resultBox);

    auto* sourceBox = new QGroupBox(tr("Source image"), left);
    auto* sourceLayout = new QVBoxLayout(sourceBox);
    sourceLayout->setContentsMargins(2, 4, 2, 2); // the picture is 175 wide in a 185 column
    imFront = new ImageView(175, 117, sourceBox);
    sourceLayout->addWidget(imFront, 0, Qt::AlignHCenter);
    auto* clickNote = new QLabel(tr("(click to load)"), sourceBox);
    clickNote->setAlignment(Qt::AlignHCenter);
    sourceLayout->addWidget(clickNote);
    leftLayout->addWidget(sourceBox);

    auto* fieldBox = new QGroupBox(tr("Field dimension"), left);
    auto* fieldLayout = new QGridLayout(fieldBox);
    tbBreed = makeBar(fieldBox, 1, 100, 50);
    tbHeight = makeBar(fieldBox, 1, 100, 50);
    lbBreed = makeValueLabel(fieldBox);
    lbHeight = makeValueLabel(fieldBox);
    fieldLayout->addWidget(new QLabel(tr("Width"), fieldBox), 0, 0);
    fieldLayout->addWidget(tbBreed, 0, 1);
    fieldLayout->addWidget(lbBreed, 0, 2);
    fieldLayout->addWidget(new QLabel(tr("Height"), fieldBox), 1, 0);
    fieldLayout->addWidget(tbHeight, 1, 1);
    fieldLayout->addWidget(lbHeight, 1, 2);
    fieldLayout->setColumnStretch(1, 1);
    leftLayout->addWidget(fieldBox);

    auto* colorBox = new QGroupBox(tr("Backgroud color"), left);
    auto* colorLayout = new QHBoxLayout(colorBox);
    pColor = new ColorPanel(colorBox);
    pColor->setMinimumHeight(24);
    SpeedButton2 = makeButton(colorBox, tr("Set"), tr("Choose the background colour"));
    SpeedButton2->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    colorLayout->addWidget(pColor, 1);
    colorLayout->addWidget(SpeedButton2);
    leftLayout->addWidget(colorBox);
    leftLayout->addStretch(1);
    mainLayout->addWidget(left);

    // The view with the strip of view controls under it.
    auto* viewArea = new QWidget(central);
    auto* viewLayout = new QVBoxLayout(viewArea);
    viewLayout->setContentsMargins(0, 0, 0, 0);
    viewLayout->setSpacing(2);
    GLPanel1 = new TGLPanel(viewArea);
    GLPanel1->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    GLPanel1->setMinimumSize(1, 1);
    viewLayout->addWidget(GLPanel1, 1);

    auto* strip = new QWidget(viewArea);
    strip->setFixedHeight(41);
    auto* stripLayout = new QHBoxLayout(strip);
    stripLayout->setContentsMargins(2, 2, 2, 2);
    seEye = new ArrowSpinBox(strip);
    seEye->setRange(0, 60);
    seEye->setValue(30);
    tbVertical = makeBar(strip, -300, 300, -2);
    tbHoriz = makeBar(strip, -300, 300, -2);
    tbDepth = makeBar(strip, 2, 80, 4);
    tbTurn = makeBar(strip, -1800, 1800, 0);
    lbVertical = makeValueLabel(strip);
    lbHoriz = makeValueLabel(strip);
    lbDepth = makeValueLabel(strip);
    lbTurn = makeValueLabel(strip);
    const std::pair<QString, QWidget*> stripItems[] = {{tr("Angle"), seEye}};
    for (const auto& item : stripItems) {
        stripLayout->addWidget(new QLabel(item.first, strip));
        stripLayout->addWidget(item.second);
    }
    const std::tuple<QString, QScrollBar*, QLabel*> bars[] = {{tr("Vertical"), tbVertical, lbVertical},
                                                             {tr("Horiz."), tbHoriz, lbHoriz},
                                                             {tr("Depth"), tbDepth, lbDepth},
                                                             {tr("Turn"), tbTurn, lbTurn}};
    for (const auto& [name, bar, label] : bars) {
        stripLayout->addWidget(new QLabel(name, strip));
        stripLayout->addWidget(bar, 1);
        stripLayout->addWidget(label);
    }
    viewLayout->addWidget(strip);
    mainLayout->addWidget(viewArea, 1);

    // The panel that is never shown: its controls hold state that code drives.
    HiddenPanel = new QWidget(viewArea);
    HiddenPanel->hide();
    tbThick = makeBar(HiddenPanel, 1, 100, 50);
    lbThick = makeValueLabel(HiddenPanel);
    tbImageWidth = makeBar(HiddenPanel, 1, 10, 10);
    tbImageHeight = makeBar(HiddenPanel, 1, 10, 10);
    cbMode = new QComboBox(HiddenPanel);
    cbMode->setMaxVisibleItems(20);
    cbClass = new QComboBox(HiddenPanel);
    cbClass->addItems({tr("Small"), tr("Medium"), tr("Large")});
    cbClass->setCurrentIndex(1);
    cbFog = new QComboBox(HiddenPanel);
    cbFog->addItems({tr("Clear view"), tr("Natural view"), tr("dimmed light"), tr("Dark")});
    cbFog->setCurrentIndex(0);
    imSide = new ImageView(56, 91, HiddenPanel);
    imTop = new ImageView(56, 91, HiddenPanel);

    // Status bar: side angle, tilt angle, output folder.
    for (int i = 0; i < 3; ++i) {
        StatusPanels[i] = new QLabel(this);
        if (i < 2)
            StatusPanels[i]->setFixedWidth(120);
        statusBar()->addWidget(StatusPanels[i], i == 2 ? 1 : 0);
    }

    TimerUpdate = new QTimer(this);
    TimerUpdate->setInterval(5000);
}

void TForm1::buildMenus() {
    QMenu* files = menuBar()->addMenu(tr("Files"));
    NewProject1 = files->addAction(tr("New project"));
    Saveproject1 = files->addAction(tr("Save project"));
    Saveprojectas1 = files->addAction(tr("Save project as..."));
    Openproject1 = files->addAction(tr("Open project..."));
    files->addSeparator();
    Selectfrontimage1 = files->addAction(tr("Select front/back image..."));
    Selectsideimage1 = files->addAction(tr("Select left/right image..."));
    Selecttopimage1 = files->addAction(tr("Select top/bottom image..."));
    files->addSeparator();
    Writeresult1 = files->addAction(tr("Write result..."));
    Writeresult1->setShortcut(Qt::Key_F2);
    Browse1 = files->addAction(tr("Browse"));
    Browse1->setShortcut(Qt::Key_F3);
    Settings1 = files->addAction(tr("Settings"));
    Settings1->setShortcut(Qt::Key_F4);
    files->addSeparator();
    Exit1 = files->addAction(tr("Exit"));

    QMenu* help = menuBar()->addMenu(tr("&Help"));
    Contents1 = help->addAction(tr("Help contents"));
    Checkupdateautomatically1 = help->addAction(tr("Automatic update check"));
    Checkupdateautomatically1->setCheckable(true);
    Checkupdate1 = help->addAction(tr("Check update"));
    Emailsupport1 = help->addAction(tr("E-mail support"));
    Website1 = help->addAction(tr("Website: %1").arg(WebSiteHost()));
    help->addSeparator();
    About1 = help->addAction(tr("About"));
}

void TForm1::connectEvents() {
    for (QScrollBar* bar : {tbBreed, tbHeight, tbThick, tbDepth, tbVertical, tbHoriz, tbTurn}) {
        connect(bar, &QScrollBar::valueChanged, this, [this] { tbThickChange(); });
        connect(bar, &QScrollBar::actionTriggered, this, [this] { tbDepthScroll(); });
    }
    for (QScrollBar* bar : {tbImageWidth, tbImageHeight})
        connect(bar, &QScrollBar::actionTriggered, this, [this] { tbDepthScroll(); });
    connect(seEye, &QSpinBox::valueChanged, this, [this] { tbThickChange(); });
    // Combo boxes call their handler only for the user's choice; code calls it itself.
    connect(cbMode, &QComboBox::activated, this, [this] { cbModeChange(); });
    connect(cbClass, &QComboBox::activated, this, [this] { cbClassChange(); });
    connect(cbFog, &QComboBox::activated, this, [this] { cbFogChange(); });
    connect(pColor, &ColorPanel::clicked, this, [this] { pColorClick(); });
    connect(SpeedButton2, &QToolButton::clicked, this, [this] { pColorClick(); });
    for (ImageView* view : {imFront, imSide, imTop})
        connect(view, &ImageView::clicked, this, [this, view] { ImageSelectClick(view); });
    for (QAction* item : {Selectfrontimage1, Selectsideimage1, Selecttopimage1})
        connect(item, &QAction::triggered, this, [this, item] { ImageSelectClick(item); });

    connect(sbNewProject, &QToolButton::clicked, this, [this] { sbNewProjectClick(); });
    connect(NewProject1, &QAction::triggered, this, [this] { sbNewProjectClick(); });
    connect(sbOpenProject, &QToolButton::clicked, this, [this] { sbOpenProjectClick(); });
    connect(Openproject1, &QAction::triggered, this, [this] { sbOpenProjectClick(); });
    connect(sbSaveProject, &QToolButton::clicked, this, [this] { sbSaveProjectClick(); });
    connect(Saveproject1, &QAction::triggered, this, [this] { sbSaveProjectClick(); });
    connect(Saveprojectas1, &QAction::triggered, this, [this] { Saveprojectas1Click(); });
    connect(sbWrite, &QToolButton::clicked, this, [this] { sbWriteClick(); });
    connect(Writeresult1, &QAction::triggered, this, [this] { sbWriteClick(); });
    connect(SpeedButton3, &QToolButton::clicked, this, [this] { sbBrowseClick(); });
    connect(Browse1, &QAction::triggered, this, [this] { sbBrowseClick(); });
    connect(sbSettings, &QToolButton::clicked, this, [this] { sbSettingsClick(); });
    connect(Settings1, &QAction::triggered, this, [this] { sbSettingsClick(); });
    connect(Exit1, &QAction::triggered, this, [this] { Exit1Click(); });
    connect(Contents1, &QAction::triggered, this, [this] { Contents1Click(); });
    connect(Checkupdateautomatically1, &QAction::triggered, this, [this] { Checkupdateautomatically1Click(); });
    connect(Checkupdate1, &QAction::triggered, this, [this] { Checkupdate1Click(); });
    connect(Emailsupport1, &QAction::triggered, this, [this] { Emailsupport1Click(); });
    connect(Website1, &QAction::triggered, this, [this] { Website1Click(); });
    connect(About1, &QAction::triggered, this, [this] { About1Click(); });
    connect(TimerUpdate, &QTimer::timeout, this, [this] { TimerUpdateTimer(); });

    connect(GLPanel1, &TGLPanel::OnGLInit, this, [this] { GLPanel1GLInit(); });
    connect(GLPanel1, &TGLPanel::OnGLPrep, this, [this] { GLPanel1GLPrep(); });
    connect(GLPanel1, &TGLPanel::OnGLReinit, this, [this] { GLPanel1GLReinit(); });
    connect(GLPanel1, &TGLPanel::OnGLDraw, this, [this] { GLPanel1GLDraw(); });
    connect(GLPanel1, &TGLPanel::OnResize, this, [this](int w, int h) { GLPanel1Resize(w, h); });
    connect(GLPanel1, &TGLPanel::mouseDown, this, [this](int x, int y) { GLPanel1MouseDown(x, y); });
    connect(GLPanel1, &TGLPanel::mouseMove, this, [this](int x, int y) { GLPanel1MouseMove(x, y); });
    connect(GLPanel1, &TGLPanel::mouseUp, this, [this] { GLPanel1MouseUp(); });

    // The wheel moves the focused scroll bar wherever it is turned in the window.
    qApp->installEventFilter(this);
}

bool TForm1::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::Wheel) {
        auto* widget = qobject_cast<QWidget*>(watched);
        if (widget && widget->window() == this) {
            FormMouseWheel(static_cast<QWheelEvent*>(event)->angleDelta().y());
            return true;
        }
    }
    return QMainWindow::eventFilter(watched, event);
}

void TForm1::ResetProject() {
    cbMode->setCurrentIndex(0);
    cbFog->setCurrentIndex(0);
    pColor->setColor(0x000000);
    FrontImageFile.clear();
    SideImageFile.clear();
    TopImageFile.clear();
    FrontThumb = placeholderFor(0);
    SideThumb = placeholderFor(1);
    TopThumb = placeholderFor(2);
    imFront->setPicture(FrontThumb);
    imSide->setPicture(SideThumb);
    imTop->setPicture(TopThumb);
    tbThick->setValue(tbThick->maximum() / 2);
    tbHeight->setValue(tbHeight->maximum() / 2);
    tbBreed->setValue(tbBreed->maximum() / 2);
    seEye->setValue(30);
}

void TForm1::showEvent(QShowEvent* event) {
    QMainWindow::showEvent(event);
    // The wheel moves the distance until the user focuses another control.
    if (tbDepth->isVisibleTo(this) && tbDepth->isEnabled())
        tbDepth->setFocus();
}

void TForm1::closeEvent(QCloseEvent* event) {
    // An export draws with the view's context between its parts: the window stays until it ends.
    if (Exporting) {
        event->ignore();
        return;
    }
    GLPanel1->SetRunning(false);
    QMainWindow::closeEvent(event);
}

void TForm1::Exit1Click() { close(); }

uint32_t TForm1::backgroundColor() const { return pColor->color(); }
void TForm1::setBackgroundColor(uint32_t color) { pColor->setColor(color); }
