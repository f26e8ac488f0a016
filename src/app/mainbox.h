#pragma once
// The main window: the document and the view at once. Its behaviour is split over several
// sources by concern: mainbox.cpp (state, layout, start-up and shutdown), mainbox_shapes.cpp,
// mainbox_render.cpp, mainbox_interact.cpp, mainbox_images.cpp, mainbox_project.cpp,
// mainbox_result.cpp, mainbox_export.cpp, mainbox_prefs.cpp and mainbox_help.cpp.
#include "app/modedata.h"

#include <QImage>
#include <QMainWindow>
#include <QSize>
#include <QString>
#include <array>
#include <cstdint>
#include <memory>

class QAction;
class QComboBox;
class QGroupBox;
class QLabel;
class QScrollBar;
class QSpinBox;
class QStatusBar;
class QTimer;
class QToolButton;
class QWidget;
class Prompts;
class TGLBMP;
class TGLPanel;
class TSimpleGL;
class ColorPanel;
class ImageView;
struct ProjectRecord;
struct SceneView;
struct PreferenceReader;
struct ExportSettings;

// The thumbnail of a picture inside a control: aspect kept, quotient rounded half to even.
QSize ThumbnailSize(int controlWidth, int controlHeight, int pictureWidth, int pictureHeight);

// A thumbnail of a picture object's pixels (top row first, 24 bits), averaged over each area.
QImage ThumbnailOf(const TGLBMP& picture, int width, int height);

// The help page of a program in the given folder.
QString HelpPagePath(const QString& programFolder);

class TForm1 : public QMainWindow {
    Q_OBJECT
  public:
    explicit TForm1(QWidget* parent = nullptr);
    ~TForm1() override;

    // Asks for the GL surface the view needs; call before the application object exists.
    static void prepareSurfaceFormat();

    // --- State (declaration order of the original form) ---
    bool Dragging = false;
    std::unique_ptr<TSimpleGL> Scene;
    int DragStartX = 0, DragLastX = 0;
    float SideAngle = 30.0f;
    float DragStartSide = 0;
    float SideStep = 0.5f;
    int DragStartY = 0, DragLastY = 0;
    float TiltAngle = 0.0f;
    float DragStartTilt = 0;
    float TiltStep = 0.5f;
    std::unique_ptr<TGLBMP> FrontTexture, SideTexture, TopTexture;
    float HalfWidth = 0.8f, HalfHeight = 1.0f, HalfThick = 0.3f;
    int EyeAngle = 0;
    float Depth = 50.0f;
    float VerticalShift = 0;
    float HorizontalShift = 0;
    float Turn = 0;
    QImage FrontThumb, SideThumb, TopThumb;
    QString FrontImageFile, SideImageFile, TopImageFile;
    float BackRed = 1.0f, BackGreen = 1.0f, BackBlue = 1.0f;
    uint8_t FogPreset = 0;
    std::array<TModeData, 10> Modes{};
    TModeData Mode{};
    bool Busy = false;
    QString OutputFolder;
    QString DataFolder;
    QString ProjectFolder;
    QString ProjectFile;
    uint8_t OutputFormat = 0;
    int OutputQuality = 70;
    bool OutputTransparent = false;
    QString BaseName;
    bool Writing = false;
    QImage ResultBitmap;
    QString InstallGuid;

    // --- Controls ---
    QScrollBar *tbBreed, *tbHeight, *tbThick, *tbDepth, *tbVertical, *tbHoriz, *tbTurn;
    QScrollBar *tbImageWidth, *tbImageHeight;
    QSpinBox* seEye;
    QComboBox *cbMode, *cbClass, *cbFog;
    ColorPanel* pColor;
    ImageView *imFront, *imSide, *imTop;
    QLabel *lbBreed, *lbHeight, *lbThick, *lbDepth, *lbVertical, *lbHoriz, *lbTurn;
    QLabel* lbProject;
    QLabel* StatusPanels[3];
    TGLPanel* GLPanel1;
    QWidget* HiddenPanel;
    QToolButton *sbNewProject, *sbOpenProject, *sbSaveProject, *sbSettings, *SpeedButton3, *sbWrite,
        *SpeedButton2;
    QAction *NewProject1, *Saveproject1, *Saveprojectas1, *Openproject1;
    QAction *Selectfrontimage1, *Selectsideimage1, *Selecttopimage1;
    QAction *Writeresult1, *Browse1, *Settings1, *Exit1;
    QAction *Contents1, *Checkupdateautomatically1, *Checkupdate1, *Emailsupport1, *Website1, *About1;
    QTimer* TimerUpdate;

    // --- Start-up and shutdown ---
    void ResetProject();
    void Exit1Click();
    static QString ExeFolder();

    // --- Shape forms and geometry ---
    void AddMode(int Index, int WidthScale, int HeightScale, int ThickScale, int DepthStart, int VerticalStart,
                 int HorizontalStart, int SideStart, int TiltStart, int TurnStart, int EyeStart,
                 const QString& Name);
    void cbModeChange();
    void cbClassChange();
    void tbThickChange();
    void ShowAngles();

    // --- Renderer ---
    void GLPanel1GLInit();
    void GLPanel1GLPrep();
    void GLPanel1GLDraw();
    void GLPanel1GLReinit();
    void cbFogChange();
    void SetFogPreset(uint8_t Preset);
    void pColorClick();
    void ApplyBackgroundColor();

    // --- View interaction ---
    void GLPanel1MouseDown(int X, int Y);
    void GLPanel1MouseMove(int X, int Y);
    void GLPanel1MouseUp();
    // Returns true: the wheel event is always handled.
    bool FormMouseWheel(int WheelDelta);
    void tbDepthScroll();
    void GLPanel1Resize(int Width, int Height);

    // --- Source images ---
    void ImageSelectClick(QObject* Sender);
    bool LoadSourceImage(int Slot, bool Silent);
    bool LoadImageToBitmap(const QString& FileName, QImage& Bitmap);

    // --- Projects ---
    bool WriteProject(const QString& FileName);
    bool ReadProject(const QString& FileName);
    bool SaveProject();
    void sbNewProjectClick();
    void sbOpenProjectClick();
    void sbSaveProjectClick();
    void Saveprojectas1Click();
    ProjectRecord currentProjectRecord() const;
    void applyProjectRecord(const ProjectRecord& record);

    // --- Result ---
    void sbWriteClick();
    void SaveResultImage(const QImage& Bitmap);
    void sbBrowseClick();

    // --- Export ---
    QAction *Exportpicture1 = nullptr, *Copypicture1 = nullptr;
    QToolButton* sbExport = nullptr;
    QLabel* lbExport = nullptr; // the last export's file, in the status bar
    void ExportPictureClick();
    void CopyPictureClick();
    // Draws the view at the settings' size and writes it into the output folder; the file's
    // path, or empty when nothing was written (the reason was shown).
    QString ExportPicture(const ExportSettings& settings);

    // --- Preferences ---
    void ReadPreferences();
    // Only the output folder, base name, format and quality, as every result write needs them.
    void ReadOutputSettings();
    void WritePreferences();
    void sbSettingsClick();

    // --- Help menu ---
    void Contents1Click();
    void Emailsupport1Click();
    void Website1Click();
    void About1Click();
    void Checkupdate1Click();
    void Checkupdateautomatically1Click();
    void TimerUpdateTimer();

    // Everything the draw routine needs for one frame.
    SceneView sceneView() const;

    // The background colour as the program stores it: 0x00BBGGRR.
    uint32_t backgroundColor() const;
    void setBackgroundColor(uint32_t color);

  protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void buildControls();
    void buildMenus();
    void connectEvents();
    void fillModeTable();
    void setThumb(int Slot, const QImage& picture);
    // Makes the view's GL context current; false while the view has none yet.
    bool makeViewCurrent();
    // Puts a slot's placeholder picture back on its thumbnail and texture (the path stays).
    void resetSlotToPlaceholder(int Slot);
    static QImage placeholderFor(int Slot);
    void readOutputSettings(PreferenceReader& read);
    void installExportCommands();
    // The view's size in pixels of its framebuffer.
    QSize viewPixelSize() const;
    ExportSettings storedExportSettings();
    QImage drawExport(const ExportSettings& settings);
    bool Exporting = false;
    bool automaticCheckPending = false;
};
