#pragma once
// The Export turntable dialog: the box turning on its table, written as a video, an animated
// picture or numbered PNG frames. The frames, the time of a turn, the turns, the direction and
// the side angle of the first frame; the picture's size, anti-aliasing, transparency and frame
// as the Export dialog has them; the format and the file. A small preview plays the first turn
// before anything is written. Its values are kept in the key store between runs.
#include "dialogs/exportdlg.h"
#include "picture/animationwriter.h"

#include <QDialog>
#include <QImage>
#include <QSize>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>
#include <vector>

class QCheckBox;
class QComboBox;
class QDoubleSpinBox;
class QLabel;
class QPushButton;
class QSpinBox;
class QTimer;
class TMyRegistry;
struct FileDialogRequest;
struct TurntableOutput;

struct TurntableSettings {
    int Frames = 72;
    double Seconds = 6; // one turn takes this long
    int Turns = 1;
    bool Left = true;       // the front moves to the left as seen
    double StartAngle = 30; // the side angle of the first frame; the view's when the dialog opens
    QString Format = "mp4"; // the key of one of TurntableFormats()
    int Quality = 70;       // of the lossy formats (WebP, MP4, WebM)
    // The size, anti-aliasing, transparency, frame and the folder "Save as..." last saved in, as
    // the Export dialog keeps them (its format and JPEG quality are not used here).
    ExportSettings Picture;
};

struct TurntableFormatInfo {
    AnimationFormat format;
    const char* key;  // as kept in the key store
    const char* name; // as the dialog lists it
};
// The formats, in the dialog's order.
const std::vector<TurntableFormatInfo>& TurntableFormats();
std::optional<AnimationFormat> TurntableFormatOfKey(const QString& key);
// How a file of the format ends: ".mp4", ".webm", ".webp", ".gif", or the numbered PNG frames'
// "_%04d.png".
QString TurntableFileEnding(AnimationFormat format);

// The settings as a shot's turntable.
TurntableOutput TurntableOutputOf(const TurntableSettings& settings);
// Whether the frames keep their alpha (transparent, in a format with alpha).
bool TurntableKeepsAlpha(const TurntableSettings& settings);
// Why these settings make no turntable ("" when they do): the frames, the time, the turns, an
// unknown format, a picture of no size.
QString TurntableSettingsProblem(const TurntableSettings& settings);

// The values last used, from the section "Turntable"; the start angle is always `sideAngle`
// (the view's). The picture's values not stored there are the Export dialog's. A value the store
// cannot read takes its default, and its message goes to `problems`.
TurntableSettings ReadTurntableSettings(TMyRegistry& store, QSize viewSize, double sideAngle,
                                        QStringList* problems = nullptr);
void WriteTurntableSettings(TMyRegistry& store, const TurntableSettings& settings);

class TTurntableDialog : public QDialog {
    Q_OBJECT
  public:
    // maxSize and maxSamples: what this OpenGL implementation can draw.
    TTurntableDialog(QSize viewSize, QSize maxSize, int maxSamples, QWidget* owner = nullptr);

    // Shows the values, each brought within what the dialog offers.
    void setSettings(const TurntableSettings& settings);
    TurntableSettings settings() const;

    // Draws frame `frame` of the turntable these settings give at a small size; a null picture
    // when it cannot. Without one the preview stays empty.
    using Previewer = std::function<QImage(const TurntableSettings& settings, int frame, QSize size)>;
    void setPreviewer(Previewer previewer);
    using FileChooser = std::function<QString(const FileDialogRequest& request)>;
    void setFileChooser(FileChooser chooser);
    // Where a turntable goes without a name of its own: the output folder, named with the base
    // name and a time stamp.
    void setStampedName(const QString& outputFolder, const QString& baseName);
    // Whether kubiqo-video is there: without it MP4 and WebM cannot be written, which the dialog
    // says beside the format.
    void setVideoAvailable(bool available);
    // The file chosen with "Save as...", its ending matching the format; empty: the stamped name
    // in the output folder.
    QString namedFile() const { return fileName; }

    // The preview's largest picture, and the frames of its one turn at most.
    static constexpr int PreviewWidth = 200, PreviewHeight = 150, PreviewFrames = 36;
    // The settings the preview draws: one turn of at most PreviewFrames frames.
    static TurntableSettings previewSettings(const TurntableSettings& settings);
    // Draws the preview's next frame (each is drawn once, then they are played again and again);
    // the number of frames drawn so far.
    int stepPreview();

    QSpinBox* seFrames;
    QDoubleSpinBox* seSeconds;
    QSpinBox* seTurns;
    QComboBox* cbDirection;
    QDoubleSpinBox* seStartAngle;
    QLabel* lbTiming;
    QSpinBox *seWidth, *seHeight;
    QComboBox* cbSamples;
    QComboBox* cbFrame;
    QLabel* lbMargin;
    QSpinBox* seMargin;
    QCheckBox* cbTransparent;
    QComboBox* cbFormat;
    QLabel* lbQuality;
    QSpinBox* seQuality;
    QLabel* lbVideo;
    QLabel* lbPreview;
    QTimer* previewTimer; // plays the preview
    QLabel* lbFile;
    QPushButton* btSaveAs;
    QPushButton *btOk, *btCancel;

  public slots:
    void accept() override;

  protected:
    void resizeEvent(QResizeEvent* event) override;

  private:
    void buildControls(int maxSamples);
    void formatChanged();
    void frameChanged();
    void timingChanged();
    void saveAsClicked();
    void showFile();
    void restartPreview();
    std::optional<AnimationFormat> currentFormat() const;

    Previewer previewer;
    FileChooser chooseFile;
    bool videoAvailable = true;
    std::vector<QImage> previewFrames; // drawn so far for the current settings
    int previewShown = 0;
    QString outputFolder, baseName, fileName, saveFolder;
    QString shownPath; // the file's path, before it is shortened to the label's width
    // The start angle as given, kept while the field shows it rounded to its decimals.
    double givenStartAngle = 0;
};
