#pragma once
// The view's side and tilt angles typed as numbers, in whole degrees.
#include <QDialog>

class QPushButton;
class QSpinBox;

class TAnglesDialog : public QDialog {
    Q_OBJECT
  public:
    // A full turn either way: every view a drag reaches (an angle of 360 or more is drawn as 0).
    static constexpr int AngleLimit = 359;

    // Shows the angles taken to the nearest whole degree, within the boxes' range.
    TAnglesDialog(float side, float tilt, QWidget* owner = nullptr);
    int sideAngle() const;
    int tiltAngle() const;

    QSpinBox *seSideAngle, *seTiltAngle;
    QPushButton *btOk, *btCancel;
};
