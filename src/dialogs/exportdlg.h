#pragma once
// The export dialog: the picture's size (presets, custom, the view's aspect kept on request),
// the frame (as the view, or the box fitted with a margin) with a small preview of the picture,
// anti-aliasing, file format, JPEG quality, a transparent background and the file: stamped in
// the output folder, or named with "Save as...". Its values are kept in the key store between
// runs.
#include <QDialog>
#include <QImage>
#include <QSize>
#include <QString>
#include <QStringList>
#include <functional>

class QCheckBox;
class QComboBox;
class QLabel;
class QPushButton;
class QSpinBox;
class QTimer;
class TMyRegistry;
struct FileDialogRequest;

struct ExportSettings {
    int Width = 0, Height = 0;
    int Samples = 4;          // 0: no anti-aliasing
    QString Format = "png";   // the lower-case extension
    bool Transparent = false; // as ticked; only formats with alpha honour it
    int Quality = 90;         // of JPEG files
    bool FitBox = false;      // the frame: false as the view, true the box fitted into the picture
    int FrameMargin = 8;      // percent of the side, when the box is fitted
    QString SaveFolder = {};  // where "Save as..." last saved; empty: the output folder
};

// The values last used, from the section "Export". A value not stored, or one the store cannot
// read, takes its default: the view's size, 4 samples, png, not transparent, quality 90, framed
// as the view with a margin of 8 %, no folder saved in. The messages of unreadable values go
// to `problems`.
ExportSettings ReadExportSettings(TMyRegistry& store, QSize viewSize, QStringList* problems = nullptr);
void WriteExportSettings(TMyRegistry& store, const ExportSettings& settings);

// Whether a picture with these settings keeps its alpha (transparent, in a format with alpha).
bool ExportKeepsAlpha(const ExportSettings& settings);

class TExportDialog : public QDialog {
    Q_OBJECT
  public:
    // maxSize and maxSamples: what this OpenGL implementation can draw.
    TExportDialog(QSize viewSize, QSize maxSize, int maxSamples, QWidget* owner = nullptr);

    // Shows the values, each brought within what the dialog offers.
    void setSettings(const ExportSettings& settings);
    ExportSettings settings() const;

    // Draws the picture these settings give at a small size, for the preview; a null picture
    // when it cannot. Without one the preview stays empty.
    using Previewer = std::function<QImage(const ExportSettings& settings, QSize size)>;
    void setPreviewer(Previewer previewer);
    // Asks for a file name to save as; empty when cancelled.
    using FileChooser = std::function<QString(const FileDialogRequest& request)>;
    void setFileChooser(FileChooser chooser);
    // Where a picture goes without a name of its own: the output folder, named with the base
    // name and a time stamp.
    void setStampedName(const QString& outputFolder, const QString& baseName);
    // The file chosen with "Save as...", its extension matching the format; empty: the stamped
    // name in the output folder.
    QString namedFile() const { return fileName; }
    // Draws the preview now instead of once the event loop is back.
    void updatePreview();
    // The largest preview, in pixels; a picture of another shape gets a smaller side.
    static constexpr int PreviewWidth = 200, PreviewHeight = 150;

    QComboBox* cbSize;
    QSpinBox *seWidth, *seHeight;
    QCheckBox* cbKeepAspect;
    QComboBox* cbSamples;
    QComboBox* cbFormat;
    QLabel* lbQuality;
    QSpinBox* seQuality;
    QCheckBox* cbTransparent;
    QComboBox* cbFrame;
    QLabel* lbMargin;
    QSpinBox* seMargin;
    QLabel* lbPreview;
    QLabel* lbFile;
    QPushButton* btSaveAs;
    QPushButton *btOk, *btCancel;

  private:
    void buildControls(int maxSamples);
    void sizePicked(int index);
    void widthEdited(int width);
    void heightEdited(int height);
    void showMatchingPreset();
    void formatChanged();
    void frameChanged();
    void saveAsClicked();
    void showFile();
    void previewLater();
    bool eventFilter(QObject* watched, QEvent* event) override;

    QSize view;
    bool adjusting = false; // a size being set by the dialog itself, not typed
    Previewer previewer;
    FileChooser chooseFile;
    QTimer* previewTimer;
    QString outputFolder, baseName, fileName, saveFolder;
    QString shownPath; // the file's path, before it is shortened to the label's width
};
