#pragma once
// The export dialog: the picture's size (presets, custom, the view's aspect kept on request),
// anti-aliasing, file format, JPEG quality and a transparent background. Its values are kept
// in the key store between runs.
#include <QDialog>
#include <QSize>
#include <QString>
#include <QStringList>

class QCheckBox;
class QComboBox;
class QLabel;
class QPushButton;
class QSpinBox;
class TMyRegistry;

struct ExportSettings {
    int Width = 0, Height = 0;
    int Samples = 4;          // 0: no anti-aliasing
    QString Format = "png";   // the lower-case extension
    bool Transparent = false; // as ticked; only formats with alpha honour it
    int Quality = 90;         // of JPEG files
};

// The values last used, from the section "Export". A value not stored, or one the store cannot
// read, takes its default: the view's size, 4 samples, png, not transparent, quality 90. The
// messages of unreadable values go to `problems`.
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

    QComboBox* cbSize;
    QSpinBox *seWidth, *seHeight;
    QCheckBox* cbKeepAspect;
    QComboBox* cbSamples;
    QComboBox* cbFormat;
    QLabel* lbQuality;
    QSpinBox* seQuality;
    QCheckBox* cbTransparent;
    QPushButton *btOk, *btCancel;

  private:
    void buildControls(int maxSamples);
    void sizePicked(int index);
    void widthEdited(int width);
    void heightEdited(int height);
    void showMatchingPreset();
    void formatChanged();

    QSize view;
    bool adjusting = false; // a size being set by the dialog itself, not typed
};
