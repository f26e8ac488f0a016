#pragma once
// The output settings dialog: output folder, result format and JPEG quality, base name.
// The caller hands the values in through the fields and controls and takes them back after OK.
#include <QDialog>
#include <cstdint>

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSpinBox;

class TSettings : public QDialog {
    Q_OBJECT
  public:
    explicit TSettings(QWidget* owner = nullptr);

    // Carried in from the caller and back out.
    uint8_t OutputFormat = 0; // 0 JPEG, 1 BMP, 255 none picked
    int OutputQuality = 70;
    bool OutputTransparent = false; // passes through untouched

    QGroupBox* gbFolder;
    QLineEdit* eFolder;
    QPushButton* SpeedButton1;
    QGroupBox* gbFormat;
    QComboBox* cbFormat;
    QLabel* lbQuality;
    QSpinBox* seQuality;
    QCheckBox* cbTransparent;
    QGroupBox* gbNaming;
    QLabel* lbBaseName;
    QLineEdit* eBaseName;
    QPushButton* btnOk;
    QPushButton* btnCancel;

    void FormCreate();
    void cbFormatChange();
    void SpeedButton1Click();

  protected:
    void showEvent(QShowEvent* event) override;

  private:
    void buildControls();
    int selectedFormatIndex() const;
    bool formatShown = false;
};
