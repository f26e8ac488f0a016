#pragma once
// The main window. The view's values and the scene they give live in a ViewModel; the window
// holds the widgets, the photos and the files, and calls the model. Its behaviour is split over
// several sources by concern: mainbox.cpp (controls, start-up and shutdown), mainbox_shapes.cpp,
// mainbox_render.cpp, mainbox_interact.cpp, mainbox_images.cpp, mainbox_project.cpp,
// mainbox_result.cpp, mainbox_export.cpp, mainbox_prefs.cpp, mainbox_help.cpp and mainbox_undo.cpp. Every
// control has its name as object name, so tests find it with findChild.
#include "app/viewsteps.h"
#include "model/viewmodel.h"
#include "project/projectfile.h"
#include "scene/scenedraw.h"

#include <QElapsedTimer>
#include <QImage>
#include <QMainWindow>
#include <QSize>
#include <QString>
#include <QStringList>
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

class QAction;
class QCheckBox;
class QComboBox;
class QGroupBox;
class QMimeData;
class QLabel;
class QMenu;
class QScrollArea;
class QScrollBar;
class QSpinBox;
class QTimer;
class QToolButton;
class QUndoStack;
class TGLBMP;
struct SpineEdges;
class TGLPanel;
class TSimpleGL;
class ColorPanel;
class ImageView;
struct DecodedPhoto;
struct Shot;
struct PreferenceReader;
struct ExportSettings;
struct TurntableSettings;

// The thumbnail of a picture inside a control: aspect kept, quotient rounded half to even.
QSize ThumbnailSize(int controlWidth, int controlHeight, int pictureWidth, int pictureHeight);
// A thumbnail of a picture object's pixels (top row first, 24 bits), averaged over each area.
QImage ThumbnailOf(const TGLBMP& picture, int width, int height);
// The help page of a program in the given folder.
QString HelpPagePath(const QString& programFolder);
// The sample project installed with a program in the given folder (its bin folder), or an empty
// text when there is none.
QString SampleProjectPath(const QString& programFolder);
// Whether the program in that folder is installed: its data lives in the share folder of its
// prefix (bin/../share/<organisation>/<name>), as a package lays it out.
bool IsInstalledProgram(const QString& programFolder);

// The program's name and version, as the title bar and the support mail show them.
inline QString ProgramCaption() {
    return QStringLiteral("Kubiqo 1.1");
}

class TForm1 : public QMainWindow {
    Q_OBJECT
  public:
    explicit TForm1(QWidget* parent = nullptr);
    ~TForm1() override;

    // Asks for the GL surface the view needs; call before the application object exists.
    static void prepareSurfaceFormat();
    // Where Output/ and Projects/ are made: beside the program, or the per-user data folder when
    // that is not writable or the program is installed (a system's bin folder is never written
    // to, not even by root), unless set here first (tests use a temporary folder). Ends with a
    // separator.
    static QString ExeFolder();
    static void setProgramFolder(const QString& folder);

    // --- What the window shows, read only ---
    const ViewModel& model() const { return view; }
    bool isBusy() const { return Busy; }
    bool isWriting() const { return Writing; }
    // Slots: 0 front/back, 1 left/right, 2 top/bottom, 3 back (when empty the back shows slot 0),
    // 4 right (when empty the right shows slot 1), 5 bottom (when empty the bottom shows slot 2).
    static constexpr int SlotCount = 6;
    static constexpr int TopSlot = 2;
    static constexpr int BackSlot = 3;
    static constexpr int RightSlot = 4;
    static constexpr int BottomSlot = 5;
    const QString& photoPath(int slot) const;
    const QImage& thumbnail(int slot) const;
    const TGLBMP& texture(int slot) const;
    const QString& projectFile() const { return ProjectFile; }
    const QString& projectFolder() const { return ProjectFolder; }
    const QString& dataFolder() const { return DataFolder; }
    const QString& outputFolder() const { return OutputFolder; }
    const QString& baseName() const { return BaseName; }
    int outputFormat() const { return OutputFormat; }
    int outputQuality() const { return OutputQuality; }
    bool outputTransparent() const { return OutputTransparent; }
    const QString& installGuid() const { return InstallGuid; }
    // The background colour as the program stores it: 0x00BBGGRR (the colour panel's).
    uint32_t backgroundColor() const;
    void setBackgroundColor(uint32_t color);
    // The time between the view's frames while photos load (tests shorten it to see frames
    // during loads that take less).
    void setPhotoLoadFrameMs(int ms) { photoLoadFrameMs = ms; }
    // A run of changes on one control is one undo step while its changes come less than this
    // apart (a second; tests on a busy machine lengthen it).
    void setStepRunMs(int ms) { stepRunMs = ms; }

    // --- Behaviours (the names of the original form's handlers) ---
    void ResetProject();
    void Exit1Click();
    void cbModeChange();
    void cbClassChange();
    void tbThickChange();
    void ShowAngles();
    void GLPanel1GLInit();
    void GLPanel1GLPrep();
    void GLPanel1GLDraw();
    void GLPanel1GLReinit();
    void cbFogChange();
    void SetFogPreset(uint8_t Preset);
    void pColorClick();
    void ApplyBackgroundColor();
    void GLPanel1MouseDown(int X, int Y);
    void GLPanel1MouseMove(int X, int Y);
    void GLPanel1MouseUp();
    bool FormMouseWheel(int WheelDelta); // always true: the wheel event is handled
    void tbDepthScroll();
    void GLPanel1Resize(int Width, int Height);
    void ImageSelectClick(QObject* Sender);
    bool LoadSourceImage(int Slot, bool Silent);
    bool LoadImageToBitmap(const QString& FileName, QImage& Bitmap);
    bool WriteProject(const QString& FileName);
    bool ReadProject(const QString& FileName);
    bool SaveProject();
    void sbNewProjectClick();
    void sbOpenProjectClick();
    void sbSaveProjectClick();
    void Saveprojectas1Click();
    Shot currentShot() const;
    void applyShot(const Shot& record);
    void sbWriteClick();
    void SaveResultImage(const QImage& Bitmap);
    void sbBrowseClick();
    // The Box menu's commands for product shots: the studio look's dialog, and the box's
    // proportions taken from the photos.
    void StudioClick();
    void FitToPhotosClick();
    // Files > Wrap cover...: one picture cut into back, spine and front in its dialog.
    void WrapCoverClick();
    // Puts the parts of a wrap cover into the back, side and front slots: false when the picture
    // did not load or the edges do not fit it (the slots are as they were then); raises the
    // decoder's error.
    bool applyWrapCover(const QString& path, int spineLeft, int spineRight);
    // The Box menu's "Page edges" and its check box: paper on the fore-edge, top and bottom of books.
    void setPageEdgesShown(bool on);
    // The side and tilt angles typed in a dialog; field 1 starts on the tilt, else on the side.
    void ViewAnglesClick(int field = 0);
    void ExportPictureClick();
    void CopyPictureClick();
    // Draws the view at the settings' size and writes it into the output folder, time-stamped,
    // or into the named file; the file's path, or empty when nothing was written (the reason
    // was shown).
    QString ExportPicture(const ExportSettings& settings, const QString& fileName = QString());
    // Files > Export turntable...: the box turning on its table, set up in its dialog.
    void ExportTurntableClick();
    // Draws the turntable's frames and writes them into the output folder, time-stamped, or into
    // the named file (for PNG frames a name holding %04d); the file's path, or empty when nothing
    // was written (the reason was shown).
    QString ExportTurntable(const TurntableSettings& settings, const QString& fileName = QString());
    void ReadPreferences();
    void ReadOutputSettings(); // only what every result write needs: folder, base name, format, quality
    void WritePreferences();
    void sbSettingsClick();
    void Contents1Click();
    void Emailsupport1Click();
    void Website1Click();
    void About1Click();
    void OpenSampleClick();
    void Checkupdate1Click();
    void Checkupdateautomatically1Click();
    void TimerUpdateTimer();

    // --- Files from outside the dialogs, unsaved changes ---
    // A project (.kbq) is opened, anything else loaded as the front/back photo, as from the
    // command line.
    void openDocument(const QString& path);
    // Loads a photo into a slot; a refused file gets one message naming it and saying why, and the
    // slot keeps what it had.
    bool loadPhotoReporting(int Slot, const QString& path);
    // Reads a project as the Open command does after its dialog.
    // As a template: the file's content as a new, unsaved project (Save asks where), the file
    // itself never written to (the installed sample).
    enum class OpenAs { Project, Template };
    bool openProjectFile(const QString& path, OpenAs as = OpenAs::Project);
    // Whether saving would write anything else than the project file last opened or saved.
    bool viewChangedSinceSaved() const;
    // Before changes are lost: Save (true when saved), Discard (true) or Cancel (false). No
    // question when nothing changed; an empty question asks the usual one.
    bool askToKeepChanges(const QString& question = QString());

  protected:
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void changeEvent(QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void buildControls();
    void fitLeftColumn();
    void fitLeftColumnOnce();
    void orderTabs();
    bool keepMaximisedAtStart();
    static constexpr int StartMaximisedGraceMs = 1500;
    QElapsedTimer shownSince; // from the first show
    void buildMenus();
    void nameControls();
    void connectEvents();
    void fillModeTable();
    // Puts the model's values on the controls, labels and status bar.
    void showModel();
    void setThumb(int Slot, const QImage& picture);
    bool makeViewCurrent(); // false while the view has no GL context yet
    // No export or write under way and the view ready to draw one; says so when it is not.
    bool viewReadyToExport();
    // Puts a decoded photo into its slot (pixels, texture, thumbnail, path): false when it did not
    // load, with the slot as it was; raises the decoder's error.
    bool installPhoto(int Slot, DecodedPhoto& photo);
    // Steps that give each photo a texture while it decodes, one slot a step.
    std::function<bool()> textureReservations(std::vector<std::pair<int, DecodedPhoto*>> photos);
    // Loads the photo at path into a slot, silently as a project does: false when it did not load,
    // with the slot as it was; raises the decoder's error.
    bool loadPhotoFrom(int Slot, const QString& path);
    // Puts a slot's placeholder picture back on its thumbnail and texture (the path stays).
    void resetSlotToPlaceholder(int Slot);
    static QImage placeholderFor(int Slot);
    void readOutputSettings(PreferenceReader& read);
    void installExportCommands();
    QSize viewPixelSize() const; // the view's size in pixels of its framebuffer
    ExportSettings storedExportSettings();
    QImage drawExport(const ExportSettings& settings);
    // The export dialog's preview: the picture the settings give, drawn at a small size.
    QImage drawExportPreview(const ExportSettings& settings, QSize size);
    // The shot a turntable with these settings draws: the current one, from the start angle.
    Shot turntableShot(const TurntableSettings& settings);
    // The turntable dialog's preview: frame `frame` of the turntable, drawn at a small size.
    QImage drawTurntablePreview(const TurntableSettings& settings, int frame, QSize size);

    ViewModel view;
    std::unique_ptr<TSimpleGL> Scene;
    std::unique_ptr<TGLBMP> FrontTexture, SideTexture, TopTexture, BackTexture, RightTexture, BottomTexture;
    std::unique_ptr<TGLBMP> PagesTexture; // made when page edges are first shown
    QImage FrontThumb, SideThumb, TopThumb, BackThumb, RightThumb, BottomThumb;
    // The shot the window edits, but for what the model and the controls hold while they change
    // it (the view's values and the look): its photos, where they came from, and the additions.
    // currentShot() joins the two.
    Shot Edited;
    // A slot's path, texture, thumbnail and thumbnail control.
    QString& slotPath(int slot);
    TGLBMP* slotTexture(int slot) const;
    QImage& slotThumb(int slot);
    ImageView* slotView(int slot) const;
    // The textures the view draws with (the back, right and bottom only when their photos are shown).
    SceneTextures sceneTextures();
    // The view's context's entry points beyond OpenGL 1.1 (framebuffers, mipmaps).
    GLTexture::ProcResolver viewEntryPoints() const;
    // Everything the view's next frame shows: the view compares it before every turn of the event
    // loop and draws when it changed, so no handler asks for frames.
    QByteArray frameState();
    bool Busy = false;
    int photoLoadFrameMs;
    bool Writing = false;
    bool Exporting = false;
    bool automaticCheckPending = false;
    QString OutputFolder, DataFolder, ProjectFolder, ProjectFile;
    uint8_t OutputFormat = 0;
    int OutputQuality = 70;
    bool OutputTransparent = false;
    QString BaseName;
    QString InstallGuid;

    QScrollBar *tbBreed, *tbHeight, *tbThick, *tbDepth, *tbVertical, *tbHoriz, *tbTurn;
    QScrollBar *tbImageWidth, *tbImageHeight;
    QSpinBox* seEye;
    QComboBox *cbMode, *cbClass, *cbFog;
    ColorPanel* pColor;
    ImageView *imFront, *imSide, *imTop, *imBack, *imRight, *imBottom;
    QLabel *lbBreed, *lbHeight, *lbThick, *lbDepth, *lbVertical, *lbHoriz, *lbTurn;
    QLabel* lbProject;
    QLabel* StatusPanels[3];
    TGLPanel* GLPanel1;
    QWidget* HiddenPanel;
    QScrollArea* leftScroll = nullptr; // the left column
    QWidget* viewStrip = nullptr;      // the view's controls under it
    bool columnFitPending = true;
    QToolButton *sbNewProject, *sbOpenProject, *sbSaveProject, *sbSettings, *sbBrowse, *sbWrite, *sbSetColor;
    QAction *NewProject1, *Saveproject1, *Saveprojectas1, *Openproject1;
    QAction *Selectfrontimage1, *Selectsideimage1, *Selecttopimage1, *Selectbackimage1;
    QAction *Selectrightimage1 = nullptr, *Selectbottomimage1 = nullptr;
    QAction* Wrapcover1 = nullptr;
    QAction *Exportpicture1 = nullptr, *Copypicture1 = nullptr;
    QAction* Exportturntable1 = nullptr;
    QToolButton* sbExport = nullptr;
    QLabel* lbExport = nullptr; // the last export's file, in the status bar
    QAction *Writeresult1, *Browse1, *Settings1, *Exit1;
    QMenu* RecentProjects1 = nullptr;
    QAction* OpenSample1 = nullptr;
    QAction *Contents1, *Checkupdateautomatically1, *Checkupdate1, *Emailsupport1, *Website1, *About1;
    QTimer* TimerUpdate;

    // The Box group and menu (mainbox_boxmenu.cpp).
    void buildBoxGroup(QWidget* column);
    void buildBoxMenu();
    void buildBookShapeMenu(QMenu* box);
    void buildRoundingMenu(QMenu* box);
    void connectBoxControls();
    void syncBoxControls();
    QGroupBox* boxGroup = nullptr;
    QComboBox *cbBoxForm = nullptr, *cbBoxFog = nullptr;
    QLabel* lbBoxThick = nullptr;
    std::array<QAction*, ViewModel::FormCount> FormItems{};
    std::array<QAction*, 4> FogItems{};
    std::array<QAction*, 3> ClassItems{};

    // The studio look (mainbox_boxmenu.cpp): a menu item and a check box per option, in the
    // order shadow, reflection, light. Kept in the preferences, never in a project.
    void lookOptionToggled(int option, bool on);
    void syncLookControls();
    void readLookPreferences(PreferenceReader& read);
    void writeLookPreferences();
    // Puts a look on the view and the controls (not into the preferences).
    void showLook(const StudioLook& look);
    std::array<QCheckBox*, 3> LookBoxes{};
    std::array<QAction*, 3> LookItems{};
    void runStudioDialog();
    void fitToPhotos();
    QAction* Studio1 = nullptr;      // "Studio...": the look's dialog
    QAction* FitToPhotos1 = nullptr; // "Fit to photos": the box's proportions from the photos
    QAction* ViewAngles1 = nullptr;  // "View angles...": the angles typed
    QAction* PageEdges1 = nullptr;   // "Page edges", with its check box
    QCheckBox* cbPageEdges = nullptr;
    // The user's own choice, kept in the preferences and taken by New; a project opened shows its own.
    bool PageEdgesChoice = false;
    void syncPageEdgesControls();
    // Rounded edges, in percent of the box's smallest side: the spin box in the Box group, the
    // choice kept in the preferences for new projects, and what the view and the shot show.
    QSpinBox* seEdgeRounding = nullptr;
    int EdgeRoundingChoice = 0;
    void setEdgeRoundingShown(int percent);
    // The same radius from the Box menu's "Rounded edges" items, one per percent.
    std::vector<QAction*> RoundingItems;
    void syncRoundingItems();
    // The book forms as a block or bound: the Box menu's "Book shape" items, the choice kept in
    // the preferences for new projects, and what the view and the shot show.
    QAction* BookBlock1 = nullptr;
    QAction* BookBound1 = nullptr;
    BookShape BookShapeChoice = BookShape::Block;
    void setBookShapeShown(BookShape shape);
    // The paper of the page edges, made and given to GL the first time a book needs it.
    void makePagesTexture();
    // Cuts a wrap cover into the back, side and front slots and keeps its file and edges; raises
    // KubiqoError when the edges do not fit it.
    void installWrapCover(const TGLBMP& wrap, const QString& path, const SpineEdges& spine);
    // The size of the photo a slot shows, or an empty size while it shows its placeholder.
    QSize slotPhotoSize(int slot) const;

    // Drops, title and changes, the note after a write (mainbox_documents.cpp).
    void connectDocumentEvents();
    int photoSlotAt(const QPoint& position) const;
    bool acceptsDrop(const QMimeData* data, const QPoint& position) const;
    QByteArray projectBytes() const;
    void markProjectSaved();
    void noteViewChange();
    void showResultNote(const QString& file, const QSize& size);
    // A line in the status bar's last panel for a few seconds, then the output folder again.
    void showStatusNote(const QString& text);
    QByteArray savedProjectBytes;

    // Undo and redo of the view (mainbox_undo.cpp): the Edit menu, one step per user action.
    void buildEditMenu();
    void connectStepEvents();
    Shot currentViewState() const;
    // Puts a step's state on the model, the controls, the photos and the mark, as a user's change
    // would; it makes no step itself.
    void applyViewState(const Shot& state);
    // Ends a user action: a step from the state after the last one to this one, when they differ.
    // held: the control's slider is still held down, so its run goes on however slowly it moves.
    void recordStep(StepKind kind, bool held = false);
    // Runs a user action whose control changes make one step of this kind.
    void asUserStep(StepKind kind, const std::function<void()>& action);
    // After New and Open: nothing to undo, the state as it stands is where steps start.
    void startStepsAfresh();
    void breakStepRun() { stepRunOpen = false; }
    void undoStep();
    void redoStep();
    // While one lives, control changes make no step of their own: the action around them does.
    class StepsQuiet {
      public:
        explicit StepsQuiet(TForm1& form) : form(form) { ++form.stepDepth; }
        ~StepsQuiet() { --form.stepDepth; }
        StepsQuiet(const StepsQuiet&) = delete;
        StepsQuiet& operator=(const StepsQuiet&) = delete;

      private:
        TForm1& form;
    };
    int stepRunMs = 1000;
    QUndoStack* ViewSteps = nullptr;
    QAction *Undo1 = nullptr, *Redo1 = nullptr;
    Shot stepBase; // the state after the last step
    int stepDepth = 0;
    StepKind stepRunKind = StepKind::Drag;
    bool stepRunOpen = false;
    QElapsedTimer stepRunClock;

    // Recent projects (mainbox_recent.cpp): the last ones opened or saved, newest first, kept in
    // the preferences' section "Recent projects".
    void rememberRecentProject(const QString& path);
    void readRecentProjects();
    void writeRecentProjects();
    void showRecentProjects();
    void openRecentProject(const QString& path);
    QStringList RecentProjectFiles;
    QString LastResultFile;
    QTimer* ResultNoteTimer = nullptr;
};
