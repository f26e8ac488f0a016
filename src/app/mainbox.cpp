// The main window: state, controls and layout, start-up and shutdown.
#include "app/mainbox.h"

#include "app/formwidgets.h"
#include "app/photoloading.h"
#include "common/accesskeys.h"
#include "common/errorreport.h"
#include "common/myregistry.h"
#include "dialogs/about.h"
#include "gl/glpanel.h"
#include "scene/glbmp.h"
#include "scene/mysimplegl.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMenuBar>
#include <QMouseEvent>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QStandardPaths>
#include <QStatusBar>
#include <QStyle>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWheelEvent>
#include <algorithm>
#include <tuple>
#include <vector>

namespace {
const char* const ProductKey = "\\Software\\Tarvel\\Kubiqo\\";

QScrollBar* makeBar(QWidget* parent, ValueRange range, int position) {
    auto* bar = new FocusBar(Qt::Horizontal, parent);
    bar->setRange(range.minimum, range.maximum);
    bar->setSingleStep(1);
    bar->setPageStep(std::max(1, (range.maximum - range.minimum) / 20));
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

// Wide enough for the widest value a bar shows; left-aligned, for it stands right after its bar.
QLabel* makeValueLabel(QWidget* parent) {
    auto* label = new QLabel(parent);
    label->setMinimumWidth(label->fontMetrics().horizontalAdvance(QStringLiteral("-8888")));
    label->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    return label;
}

// A bar shorter than this has no room left for its thumb to travel.
int minimumBarLength(const QScrollBar* bar) {
    return 10 * bar->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, bar);
}

// The widgets Tab reaches inside a layout, in reading order: a grid row by row, left to right, a
// box in its own order, nested layouts and the layouts of group boxes in place.
void collectTabStops(const QLayout* layout, const QWidget* window, std::vector<QWidget*>& stops) {
    std::vector<std::pair<std::pair<int, int>, QLayoutItem*>> items;
    const auto* grid = qobject_cast<const QGridLayout*>(layout);
    for (int i = 0; i < layout->count(); ++i) {
        int row = 0, column = i, rowSpan = 0, columnSpan = 0;
        if (grid) grid->getItemPosition(i, &row, &column, &rowSpan, &columnSpan);
        items.push_back({{row, column}, layout->itemAt(i)});
    }
    std::stable_sort(items.begin(), items.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    for (const auto& [position, item] : items) {
        if (const QLayout* inner = item->layout()) {
            collectTabStops(inner, window, stops);
        } else if (QWidget* widget = item->widget()) {
            if (!widget->isVisibleTo(window)) continue;
            if (widget->focusPolicy() & Qt::TabFocus) stops.push_back(widget);
            if (const QLayout* own = widget->layout()) collectTabStops(own, window, stops);
        }
    }
}

} // namespace

void TForm1::prepareSurfaceFormat() {
    QSurfaceFormat::setDefaultFormat(SurfaceFormatFor(
        PFDFlagsFrom(setOf(GLf_DOUBLEBUFFER) | setOf(GLf_DRAW_TO_WINDOW) | setOf(GLf_SUPPORT_OPENGL)), 24,
        32));
}

namespace {
QString& programFolderOverride() {
    static QString folder;
    return folder;
}
} // namespace

void TForm1::setProgramFolder(const QString& folder) {
    programFolderOverride() = folder;
}

QString TForm1::ExeFolder() {
    QString folder = programFolderOverride();
    if (folder.isEmpty()) folder = QCoreApplication::applicationDirPath();
    if (!QFileInfo(folder).isWritable() || IsInstalledProgram(folder)) {
        folder = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
        QDir().mkpath(folder);
    }
    folder = QDir::toNativeSeparators(folder);
    if (!folder.endsWith(QDir::separator())) folder += QDir::separator();
    return folder;
}

TForm1::TForm1(QWidget* parent) : QMainWindow(parent), photoLoadFrameMs(PhotoLoadFrameMs) {
    // Start-up is no step: undo begins from the window as it first shows.
    const StepsQuiet quiet(*this);
    buildControls();
    buildMenus();
    nameControls();
    connectEvents();
    installExportCommands();
    connectBoxControls();
    connectDocumentEvents();
    connectStepEvents();

    // Start-up, in the order the rest of the program relies on.
    Scene = std::make_unique<TSimpleGL>();
    FrontThumb = QImage(1, 1, QImage::Format_RGB888);
    SideThumb = QImage(1, 1, QImage::Format_RGB888);
    TopThumb = QImage(1, 1, QImage::Format_RGB888);
    BackThumb = QImage(1, 1, QImage::Format_RGB888);
    RightThumb = QImage(1, 1, QImage::Format_RGB888);
    BottomThumb = QImage(1, 1, QImage::Format_RGB888);
    FrontTexture = std::make_unique<TGLBMP>();
    SideTexture = std::make_unique<TGLBMP>();
    TopTexture = std::make_unique<TGLBMP>();
    BackTexture = std::make_unique<TGLBMP>();
    RightTexture = std::make_unique<TGLBMP>();
    BottomTexture = std::make_unique<TGLBMP>();
    PagesTexture = std::make_unique<TGLBMP>();
    lbProject->clear();
    cbMode->clear();
    fillModeTable();
    cbClass->setCurrentIndex(1);
    cbMode->setCurrentIndex(ViewModel::StartupForm);
    cbFog->setCurrentIndex(0);
    tbThickChange();

    setWindowTitle(ProgramCaption());
    fitLeftColumn();

    MyRegistry = std::make_unique<TMyRegistry>(QString::fromLatin1(ProductKey));
    if (!MyRegistry->openProblem().isEmpty()) showErrorMessage(MyRegistry->openProblem());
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
    readRecentProjects();

    cbMode->setCurrentIndex(ViewModel::StartupForm);
    cbClass->setCurrentIndex(2);
    cbClassChange();
    cbModeChange();
    cbFogChange();

    runReportingErrors([this] {
        const bool automatic = MyRegistry->ReadBool("Preference", "Automatic update check", false);
        Checkupdateautomatically1->setChecked(automatic);
        automaticCheckPending = automatic;
        if (automatic) TimerUpdate->start();
    });
    markProjectSaved();
    startStepsAfresh();
    GLPanel1->WatchFrameState([this] { return frameState(); });
    orderTabs();
    // Every menu, button and field label gets its underlined letter once all of them exist.
    GiveAccessKeys(menuBar());
    for (QAction* title : menuBar()->actions())
        if (title->menu()) GiveAccessKeys(title->menu());
    GiveAccessKeys(this);
}

TForm1::~TForm1() {
    qApp->removeEventFilter(this);
    // The frame state reads the textures, which go first.
    GLPanel1->WatchFrameState({});
    runReportingErrors([this] { WritePreferences(); });
    // The textures belong to the view's context: release them while it can still be made current.
    if (GLPanel1->isInitialised() && GLPanel1->context()) {
        GLPanel1->makeCurrent();
        FrontTexture.reset();
        SideTexture.reset();
        TopTexture.reset();
        BackTexture.reset();
        RightTexture.reset();
        BottomTexture.reset();
        PagesTexture.reset();
        GLPanel1->doneCurrent();
    } else {
        for (auto* texture : {FrontTexture.get(), SideTexture.get(), TopTexture.get(), BackTexture.get(),
                              RightTexture.get(), BottomTexture.get(), PagesTexture.get()})
            if (texture) texture->ForgetTexture();
    }
    FrontTexture.reset();
    SideTexture.reset();
    TopTexture.reset();
    BackTexture.reset();
    RightTexture.reset();
    BottomTexture.reset();
    PagesTexture.reset();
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
    sbBrowse = makeButton(resultBox, tr("Browse"), tr("Browse result (F3)"));
    sbWrite = makeButton(resultBox, tr("Write"), tr("Write project result as image (Press F2)"));
    resultLayout->addWidget(sbSettings, 0, 0);
    resultLayout->addWidget(sbBrowse, 0, 1);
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
    // The back photo, smaller, beside its caption: the column has no room for two of full size.
    auto* backRow = new QHBoxLayout;
    auto* backNote = new QLabel(tr("Back\n(click to load;\nnone: as front)"), sourceBox);
    imBack = new ImageView(84, 56, sourceBox);
    backRow->addWidget(imBack);
    backRow->addWidget(backNote, 1);
    sourceLayout->addLayout(backRow);
    // The right and bottom photos, side by side under the back's, each with its caption.
    auto* facesRow = new QGridLayout;
    imRight = new ImageView(84, 56, sourceBox);
    imBottom = new ImageView(84, 56, sourceBox);
    facesRow->addWidget(imRight, 0, 0);
    facesRow->addWidget(imBottom, 0, 1);
    facesRow->addWidget(new QLabel(tr("Right\n(none: as left)"), sourceBox), 1, 0);
    facesRow->addWidget(new QLabel(tr("Bottom\n(none: as top)"), sourceBox), 1, 1);
    sourceLayout->addLayout(facesRow);
    leftLayout->addWidget(sourceBox);

    // The column is narrow: caption and value sit above their bar, so the bar gets the whole width.
    auto* fieldBox = new QGroupBox(tr("Field dimension"), left);
    auto* fieldLayout = new QGridLayout(fieldBox);
    fieldLayout->setVerticalSpacing(2);
    tbBreed = makeBar(fieldBox, ViewModel::ExtentRange, 50);
    tbHeight = makeBar(fieldBox, ViewModel::ExtentRange, 50);
    lbBreed = makeValueLabel(fieldBox);
    lbHeight = makeValueLabel(fieldBox);
    const std::tuple<QString, QScrollBar*, QLabel*> fieldBars[] = {{tr("Width"), tbBreed, lbBreed},
                                                                   {tr("Height"), tbHeight, lbHeight}};
    int fieldRow = 0;
    for (const auto& [name, bar, label] : fieldBars) {
        if (fieldRow > 0) fieldLayout->setRowMinimumHeight(fieldRow++, fieldLayout->verticalSpacing() * 2);
        fieldLayout->addWidget(new QLabel(name, fieldBox), fieldRow, 0);
        label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        fieldLayout->addWidget(label, fieldRow++, 1);
        bar->setMinimumWidth(minimumBarLength(bar));
        fieldLayout->addWidget(bar, fieldRow++, 0, 1, 2);
    }
    fieldLayout->setColumnStretch(0, 1);
    leftLayout->addWidget(fieldBox);

    auto* colorBox = new QGroupBox(tr("Backgroud color"), left);
    auto* colorLayout = new QHBoxLayout(colorBox);
    pColor = new ColorPanel(colorBox);
    pColor->setMinimumHeight(24);
    sbSetColor = makeButton(colorBox, tr("Set"), tr("Choose the background colour"));
    sbSetColor->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    colorLayout->addWidget(pColor, 1);
    colorLayout->addWidget(sbSetColor);
    leftLayout->addWidget(colorBox);
    leftLayout->addStretch(1);
    // The column scrolls rather than setting the window's minimum height, so the window still fits
    // a small screen; it widens by the scroll bar only while the bar is needed.
    leftScroll = new QScrollArea(central);
    leftScroll->setFrameShape(QFrame::NoFrame);
    leftScroll->setFocusPolicy(Qt::NoFocus); // Tab goes to the controls in it, not to the area
    leftScroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    leftScroll->setWidget(left);
    leftScroll->setWidgetResizable(true);
    leftScroll->setFixedWidth(left->width());
    QScrollBar* columnBar = leftScroll->verticalScrollBar();
    connect(columnBar, &QScrollBar::rangeChanged, leftScroll, [this, left, columnBar](int, int maximum) {
        leftScroll->setFixedWidth(left->width() + (maximum > 0 ? columnBar->sizeHint().width() : 0));
    });
    mainLayout->addWidget(leftScroll);

    // The view with the strip of view controls under it.
    auto* viewArea = new QWidget(central);
    auto* viewLayout = new QVBoxLayout(viewArea);
    viewLayout->setContentsMargins(0, 0, 0, 0);
    viewLayout->setSpacing(2);
    GLPanel1 = new TGLPanel(viewArea);
    GLPanel1->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    GLPanel1->setMinimumSize(1, 1);
    viewLayout->addWidget(GLPanel1, 1);

    // Two rows of view controls, so that every bar keeps a usable length in a window of normal
    // size; a wider gap parts one bar's value from the next caption.
    auto* strip = new QWidget(viewArea);
    viewStrip = strip;
    strip->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    auto* stripLayout = new QGridLayout(strip);
    stripLayout->setContentsMargins(2, 2, 2, 2);
    stripLayout->setVerticalSpacing(2);
    seEye = new ArrowSpinBox(strip);
    seEye->setRange(ViewModel::EyeRange.minimum, ViewModel::EyeRange.maximum);
    seEye->setValue(30);
    tbVertical = makeBar(strip, ViewModel::ShiftRange, -2);
    tbHoriz = makeBar(strip, ViewModel::ShiftRange, -2);
    tbDepth = makeBar(strip, ViewModel::DepthRange, 4);
    tbTurn = makeBar(strip, ViewModel::TurnRange, 0);
    lbVertical = makeValueLabel(strip);
    lbHoriz = makeValueLabel(strip);
    lbDepth = makeValueLabel(strip);
    lbTurn = makeValueLabel(strip);
    auto* angleLabel = new QLabel(tr("Angle"), strip);
    angleLabel->setBuddy(seEye); // its access key takes the focus to the box for typing
    stripLayout->addWidget(angleLabel, 0, 0);
    stripLayout->addWidget(seEye, 0, 1);
    const std::tuple<QString, QScrollBar*, QLabel*> bars[] = {{tr("Vertical"), tbVertical, lbVertical},
                                                              {tr("Horiz."), tbHoriz, lbHoriz},
                                                              {tr("Depth"), tbDepth, lbDepth},
                                                              {tr("Turn"), tbTurn, lbTurn}};
    const int gap = 2 * stripLayout->horizontalSpacing();
    int barIndex = 0;
    for (const auto& [name, bar, label] : bars) {
        const int row = barIndex / 2;
        const int column = 2 + 4 * (barIndex % 2); // gap, caption, bar, value
        stripLayout->setColumnMinimumWidth(column, gap);
        stripLayout->addWidget(new QLabel(name, strip), row, column + 1);
        bar->setMinimumWidth(minimumBarLength(bar));
        stripLayout->addWidget(bar, row, column + 2);
        stripLayout->setColumnStretch(column + 2, 1);
        stripLayout->addWidget(label, row, column + 3);
        ++barIndex;
    }
    viewLayout->addWidget(strip);
    mainLayout->addWidget(viewArea, 1);

    // The panel that is never shown: its controls hold state that code drives.
    HiddenPanel = new QWidget(viewArea);
    HiddenPanel->hide();
    tbThick = makeBar(HiddenPanel, ViewModel::ExtentRange, 50);
    lbThick = makeValueLabel(HiddenPanel);
    tbImageWidth = makeBar(HiddenPanel, {1, 10}, 10);
    tbImageHeight = makeBar(HiddenPanel, {1, 10}, 10);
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
        if (i < 2) {
            StatusPanels[i]->setFixedWidth(120);
            StatusPanels[i]->setToolTip(tr("Double-click to type the angles"));
        }
        statusBar()->addWidget(StatusPanels[i], i == 2 ? 1 : 0);
    }

    TimerUpdate = new QTimer(this);
    TimerUpdate->setInterval(5000);

    buildBoxGroup(left);
    // The column is as wide as its widest control needs at the platform's font.
    left->setFixedWidth(std::max(left->width(), left->layout()->minimumSize().width()));
    leftScroll->setFixedWidth(left->width());
}

void TForm1::fitLeftColumn() {
    // At its normal size the window shows the whole column, as far as the screen has room.
    // The style and the layout place the column first, so the part it lacks is known (the area
    // has no frame).
    ensurePolished();
    layout()->activate();
    centralWidget()->layout()->activate();
    const int lacking = leftScroll->widget()->sizeHint().height() - leftScroll->height();
    if (lacking <= 0) return;
    int wanted = height() + lacking;
    if (const QScreen* screen = this->screen())
        wanted = std::min(wanted, screen->availableGeometry().height() - 40); // the title bar
    if (wanted > height()) resize(width(), wanted);
}

// The column's final height is known only once it is shown; the first time the window is shown
// at its normal size (at start-up, or when it leaves the maximised state), it is made tall enough.
// A window shown maximised keeps the normal size fitted before it was shown: a resize while the
// window manager maximises it (its state may pass through "normal" on the way) would undo that.
void TForm1::fitLeftColumnOnce() {
    const auto notNormal = Qt::WindowMaximized | Qt::WindowFullScreen | Qt::WindowMinimized;
    if (!columnFitPending || (windowState() & notNormal)) return;
    columnFitPending = false;
    QTimer::singleShot(0, this, [this, notNormal] {
        if (!(windowState() & notNormal)) fitLeftColumn();
    });
}

// Some window managers drop the maximised state a window was mapped with a moment after mapping
// it (openbox, when the map and the first configure cross). The program starts maximised, and no
// user restores a window within a second of its appearing: the state is asked for again then.
bool TForm1::keepMaximisedAtStart() {
    if (!isVisible() || !shownSince.isValid() || shownSince.elapsed() > StartMaximisedGraceMs) return false;
    if (cbClass->currentIndex() != 2 || (windowState() & (Qt::WindowMaximized | Qt::WindowFullScreen)))
        return false;
    if (windowState() & Qt::WindowMinimized) return false;
    setWindowState(windowState() | Qt::WindowMaximized);
    return true;
}

void TForm1::changeEvent(QEvent* event) {
    QMainWindow::changeEvent(event);
    if (event->type() == QEvent::WindowStateChange && keepMaximisedAtStart()) return;
    if (event->type() == QEvent::WindowStateChange && isVisible()) fitLeftColumnOnce();
}

void TForm1::orderTabs() {
    // Tab follows the left column from top to bottom, then the strip under the view.
    std::vector<QWidget*> stops;
    collectTabStops(leftScroll->widget()->layout(), this, stops);
    collectTabStops(viewStrip->layout(), this, stops);
    for (size_t i = 1; i < stops.size(); ++i)
        setTabOrder(stops[i - 1], stops[i]);
}

void TForm1::buildMenus() {
    QMenu* files = menuBar()->addMenu(tr("&Files"));
    NewProject1 = files->addAction(tr("New project"));
    Saveproject1 = files->addAction(tr("Save project"));
    Saveprojectas1 = files->addAction(tr("Save project &as..."));
    Openproject1 = files->addAction(tr("Open project..."));
    RecentProjects1 = files->addMenu(tr("Recent projects"));
    files->addSeparator();
    Selectfrontimage1 = files->addAction(tr("Select front/back image..."));
    Selectsideimage1 = files->addAction(tr("Select left/right image..."));
    Selecttopimage1 = files->addAction(tr("Select top/bottom image..."));
    Selectbackimage1 = files->addAction(tr("Select back image..."));
    Selectrightimage1 = files->addAction(tr("Select right image..."));
    Selectbottomimage1 = files->addAction(tr("Select bottom image..."));
    Wrapcover1 = files->addAction(tr("Wrap cover..."));
    Wrapcover1->setStatusTip(tr("One picture with back, spine and front side by side, cut into the three"));
    files->addSeparator();
    Writeresult1 = files->addAction(tr("Write result..."));
    Writeresult1->setShortcut(Qt::Key_F2);
    Browse1 = files->addAction(tr("Browse"));
    Browse1->setShortcut(Qt::Key_F3);
    Settings1 = files->addAction(tr("Settings"));
    Settings1->setShortcut(Qt::Key_F4);
    files->addSeparator();
    Exit1 = files->addAction(tr("E&xit"));
    // The platform's standard keys for the commands every desktop program has; where the platform
    // names none (Save as and Quit on some desktops), the usual ones.
    const std::tuple<QAction*, QKeySequence::StandardKey, QKeySequence> standardKeys[] = {
        {NewProject1, QKeySequence::New, QKeySequence(Qt::CTRL | Qt::Key_N)},
        {Openproject1, QKeySequence::Open, QKeySequence(Qt::CTRL | Qt::Key_O)},
        {Saveproject1, QKeySequence::Save, QKeySequence(Qt::CTRL | Qt::Key_S)},
        {Saveprojectas1, QKeySequence::SaveAs, QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_S)},
        {Exit1, QKeySequence::Quit, QKeySequence(Qt::CTRL | Qt::Key_Q)}};
    for (const auto& [action, standard, usual] : standardKeys) {
        QList<QKeySequence> keys = QKeySequence::keyBindings(standard);
        if (keys.isEmpty()) keys << usual;
        action->setShortcuts(keys);
    }

    buildEditMenu();
    buildBoxMenu();

    QMenu* help = menuBar()->addMenu(tr("&Help"));
    Contents1 = help->addAction(tr("Help contents"));
    Contents1->setShortcuts(QKeySequence::keyBindings(QKeySequence::HelpContents).isEmpty()
                                ? QList<QKeySequence>{QKeySequence(Qt::Key_F1)}
                                : QKeySequence::keyBindings(QKeySequence::HelpContents));
    Checkupdateautomatically1 = help->addAction(tr("Automatic update check"));
    Checkupdateautomatically1->setCheckable(true);
    Checkupdate1 = help->addAction(tr("Check update"));
    Emailsupport1 = help->addAction(tr("E-mail support"));
    Website1 = help->addAction(tr("Website: %1").arg(EscapeAccessKeys(WebSiteHost())));
    help->addSeparator();
    About1 = help->addAction(tr("&About"));
    OpenSample1 = new QAction(tr("Open sample project"), this);
    help->insertAction(Checkupdateautomatically1, OpenSample1);
}

void TForm1::nameControls() {
    const std::pair<QObject*, const char*> named[] = {
        {tbBreed, "tbBreed"},
        {tbHeight, "tbHeight"},
        {tbThick, "tbThick"},
        {tbDepth, "tbDepth"},
        {tbVertical, "tbVertical"},
        {tbHoriz, "tbHoriz"},
        {tbTurn, "tbTurn"},
        {tbImageWidth, "tbImageWidth"},
        {tbImageHeight, "tbImageHeight"},
        {seEye, "seEye"},
        {cbMode, "cbMode"},
        {cbClass, "cbClass"},
        {cbFog, "cbFog"},
        {pColor, "pColor"},
        {imFront, "imFront"},
        {imSide, "imSide"},
        {imTop, "imTop"},
        {imBack, "imBack"},
        {imRight, "imRight"},
        {imBottom, "imBottom"},
        {lbBreed, "lbBreed"},
        {lbHeight, "lbHeight"},
        {lbThick, "lbThick"},
        {lbDepth, "lbDepth"},
        {lbVertical, "lbVertical"},
        {lbHoriz, "lbHoriz"},
        {lbTurn, "lbTurn"},
        {lbProject, "lbProject"},
        {StatusPanels[0], "StatusPanel0"},
        {StatusPanels[1], "StatusPanel1"},
        {StatusPanels[2], "StatusPanel2"},
        {GLPanel1, "GLPanel1"},
        {HiddenPanel, "HiddenPanel"},
        {sbNewProject, "sbNewProject"},
        {sbOpenProject, "sbOpenProject"},
        {sbSaveProject, "sbSaveProject"},
        {sbSettings, "sbSettings"},
        {sbBrowse, "sbBrowse"},
        {sbWrite, "sbWrite"},
        {sbSetColor, "sbSetColor"},
        {NewProject1, "NewProject1"},
        {Saveproject1, "Saveproject1"},
        {Saveprojectas1, "Saveprojectas1"},
        {Openproject1, "Openproject1"},
        {Selectfrontimage1, "Selectfrontimage1"},
        {Selectsideimage1, "Selectsideimage1"},
        {Selecttopimage1, "Selecttopimage1"},
        {Selectbackimage1, "Selectbackimage1"},
        {Selectrightimage1, "Selectrightimage1"},
        {Selectbottomimage1, "Selectbottomimage1"},
        {Wrapcover1, "Wrapcover1"},
        {Writeresult1, "Writeresult1"},
        {Browse1, "Browse1"},
        {Settings1, "Settings1"},
        {Exit1, "Exit1"},
        {RecentProjects1, "RecentProjects1"},
        {Contents1, "Contents1"},
        {Checkupdateautomatically1, "Checkupdateautomatically1"},
        {Checkupdate1, "Checkupdate1"},
        {Emailsupport1, "Emailsupport1"},
        {Website1, "Website1"},
        {About1, "About1"},
        {OpenSample1, "OpenSample1"},
        {TimerUpdate, "TimerUpdate"}};
    for (const auto& [object, name] : named)
        object->setObjectName(QString::fromLatin1(name));
}

void TForm1::connectEvents() {
    // Each control hands its position to the model, which the labels then show.
    const std::pair<QScrollBar*, void (ViewModel::*)(int)> positions[] = {
        {tbBreed, &ViewModel::setFieldWidth},
        {tbHeight, &ViewModel::setFieldHeight},
        {tbThick, &ViewModel::setThickness},
        {tbDepth, &ViewModel::setDepth},
        {tbVertical, &ViewModel::setVerticalShift},
        {tbHoriz, &ViewModel::setHorizontalShift},
        {tbTurn, &ViewModel::setTurn}};
    for (const auto& [bar, set] : positions) {
        connect(bar, &QScrollBar::valueChanged, this, [this, set = set](int value) {
            (view.*set)(value);
            tbThickChange();
        });
        connect(bar, &QScrollBar::actionTriggered, this, [this] { tbDepthScroll(); });
    }
    connect(tbImageWidth, &QScrollBar::valueChanged, this,
            [this](int value) { view.setResultSize(value, view.resultHeight()); });
    connect(tbImageHeight, &QScrollBar::valueChanged, this,
            [this](int value) { view.setResultSize(view.resultWidth(), value); });
    for (QScrollBar* bar : {tbImageWidth, tbImageHeight})
        connect(bar, &QScrollBar::actionTriggered, this, [this] { tbDepthScroll(); });
    connect(seEye, &QSpinBox::valueChanged, this, [this](int value) {
        view.setEyeAngle(value);
        tbThickChange();
    });
    // Combo boxes call their handler only for the user's choice; code calls it itself.
    connect(cbMode, &QComboBox::activated, this,
            [this] { asUserStep(StepKind::Form, [this] { cbModeChange(); }); });
    connect(cbClass, &QComboBox::activated, this,
            [this] { asUserStep(StepKind::Size, [this] { cbClassChange(); }); });
    connect(cbFog, &QComboBox::activated, this,
            [this] { asUserStep(StepKind::Fog, [this] { cbFogChange(); }); });
    connect(pColor, &ColorPanel::clicked, this, [this] { pColorClick(); });
    connect(sbSetColor, &QToolButton::clicked, this, [this] { pColorClick(); });
    for (ImageView* view : {imFront, imSide, imTop, imBack, imRight, imBottom})
        connect(view, &ImageView::clicked, this, [this, view] { ImageSelectClick(view); });
    for (QAction* item : {Selectfrontimage1, Selectsideimage1, Selecttopimage1, Selectbackimage1,
                          Selectrightimage1, Selectbottomimage1})
        connect(item, &QAction::triggered, this, [this, item] { ImageSelectClick(item); });
    connect(Wrapcover1, &QAction::triggered, this, [this] { WrapCoverClick(); });

    connect(sbNewProject, &QToolButton::clicked, this, [this] { sbNewProjectClick(); });
    connect(NewProject1, &QAction::triggered, this, [this] { sbNewProjectClick(); });
    connect(sbOpenProject, &QToolButton::clicked, this, [this] { sbOpenProjectClick(); });
    connect(Openproject1, &QAction::triggered, this, [this] { sbOpenProjectClick(); });
    connect(sbSaveProject, &QToolButton::clicked, this, [this] { sbSaveProjectClick(); });
    connect(Saveproject1, &QAction::triggered, this, [this] { sbSaveProjectClick(); });
    connect(Saveprojectas1, &QAction::triggered, this, [this] { Saveprojectas1Click(); });
    connect(sbWrite, &QToolButton::clicked, this, [this] { sbWriteClick(); });
    connect(Writeresult1, &QAction::triggered, this, [this] { sbWriteClick(); });
    connect(sbBrowse, &QToolButton::clicked, this, [this] { sbBrowseClick(); });
    connect(Browse1, &QAction::triggered, this, [this] { sbBrowseClick(); });
    connect(sbSettings, &QToolButton::clicked, this, [this] { sbSettingsClick(); });
    connect(Settings1, &QAction::triggered, this, [this] { sbSettingsClick(); });
    connect(Exit1, &QAction::triggered, this, [this] { Exit1Click(); });
    connect(Contents1, &QAction::triggered, this, [this] { Contents1Click(); });
    connect(Checkupdateautomatically1, &QAction::triggered, this,
            [this] { Checkupdateautomatically1Click(); });
    connect(Checkupdate1, &QAction::triggered, this, [this] { Checkupdate1Click(); });
    connect(Emailsupport1, &QAction::triggered, this, [this] { Emailsupport1Click(); });
    connect(Website1, &QAction::triggered, this, [this] { Website1Click(); });
    connect(About1, &QAction::triggered, this, [this] { About1Click(); });
    connect(OpenSample1, &QAction::triggered, this, [this] { OpenSampleClick(); });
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
    // The angle box's text field would take the undo keys for its own text: in this window they
    // undo the view, whatever has the focus.
    if (event->type() == QEvent::ShortcutOverride) {
        auto* widget = qobject_cast<QWidget*>(watched);
        const QKeySequence key(static_cast<QKeyEvent*>(event)->keyCombination());
        if (widget && (widget == seEye || seEye->isAncestorOf(widget)) &&
            (Undo1->shortcuts().contains(key) || Redo1->shortcuts().contains(key))) {
            event->ignore();
            return true;
        }
    }
    // A double-click on the side or tilt angle in the status bar lets the user type them.
    if (event->type() == QEvent::MouseButtonDblClick &&
        (watched == StatusPanels[0] || watched == StatusPanels[1]) &&
        static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
        ViewAnglesClick(watched == StatusPanels[1] ? 1 : 0);
        return true;
    }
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
    Edited.FrontImageFile.clear();
    Edited.SideImageFile.clear();
    Edited.TopImageFile.clear();
    // Page edges are the user's choice from the preferences, not the old project's.
    Edited.Additions = ProjectAdditions();
    setPageEdgesShown(PageEdgesChoice);
    setEdgeRoundingShown(EdgeRoundingChoice);
    setBookShapeShown(BookShapeChoice);
    for (int slot = 0; slot < SlotCount; ++slot)
        setThumb(slot, placeholderFor(slot));
    tbThick->setValue(tbThick->maximum() / 2);
    tbHeight->setValue(tbHeight->maximum() / 2);
    tbBreed->setValue(tbBreed->maximum() / 2);
    seEye->setValue(30);
}

void TForm1::showEvent(QShowEvent* event) {
    QMainWindow::showEvent(event);
    orderTabs();
    if (windowState() & (Qt::WindowMaximized | Qt::WindowFullScreen)) columnFitPending = false;
    if (!shownSince.isValid()) shownSince.start();
    fitLeftColumnOnce();
    // The wheel moves the distance until the user focuses another control.
    if (tbDepth->isVisibleTo(this) && tbDepth->isEnabled()) tbDepth->setFocus();
}

void TForm1::closeEvent(QCloseEvent* event) {
    // An export draws with the view's context between its parts: the window stays until it ends.
    if (Exporting) {
        event->ignore();
        return;
    }
    if (!askToKeepChanges()) {
        event->ignore();
        return;
    }
    GLPanel1->SetRunning(false);
    QMainWindow::closeEvent(event);
}

void TForm1::Exit1Click() {
    close();
}

uint32_t TForm1::backgroundColor() const {
    return pColor->color();
}
void TForm1::setBackgroundColor(uint32_t color) {
    pColor->setColor(color);
}

const QString& TForm1::photoPath(int slot) const {
    return const_cast<TForm1*>(this)->slotPath(slot);
}

const QImage& TForm1::thumbnail(int slot) const {
    return const_cast<TForm1*>(this)->slotThumb(slot);
}

const TGLBMP& TForm1::texture(int slot) const {
    return *slotTexture(slot);
}
