/*
 * Lets the user type the view's two angles as whole degrees. The constructor fills the spin boxes
 * from the caller's angles, and the getters read whatever the boxes hold, whether the dialog was
 * accepted or cancelled, so the dialog's result has to be looked at first.
 */
#include "dialogs/anglesdlg.h"
#include "dialogs/okcancel.h"

#include "common/accesskeys.h"
#include "common/rounding.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>
#include <algorithm>

namespace {
QSpinBox* angleBox(QWidget* parent, float angle, const char* name) {
    auto* box = new QSpinBox(parent);
    box->setRange(-TAnglesDialog::AngleLimit, TAnglesDialog::AngleLimit);
    box->setSuffix(QStringLiteral("\u00B0"));
    // Rounds first, halves to even, then clamps: 44.5 shows 44, -400 shows -359 and NaN shows 0.
    box->setValue(std::clamp(roundHalfEvenInt(angle), -TAnglesDialog::AngleLimit, TAnglesDialog::AngleLimit));
    box->setObjectName(QString::fromLatin1(name));
    return box;
}
} // namespace

TAnglesDialog::TAnglesDialog(float side, float tilt, QWidget* owner) : QDialog(owner) {
    setWindowTitle(tr("View angles"));
    setObjectName("AnglesDialog");
    seSideAngle = angleBox(this, side, "seSideAngle");
    seSideAngle->setToolTip(tr("Turns the box about its upright axis; dragging right increases it"));
    seTiltAngle = angleBox(this, tilt, "seTiltAngle");
    seTiltAngle->setToolTip(tr("Tips the front of the box; dragging down increases it"));
    auto* form = new QFormLayout;
    form->addRow(tr("Side angle"), seSideAngle);
    form->addRow(tr("Tilt angle"), seTiltAngle);

    QDialogButtonBox* buttons = MakeOkCancelButtons(*this, btOk, btCancel);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(buttons);
    // Ties the dialog to its layout's preferred size, so it cannot be resized by hand.
    layout->setSizeConstraint(QLayout::SetFixedSize);
    GiveAccessKeys(this);
}

int TAnglesDialog::sideAngle() const {
    return seSideAngle->value();
}

int TAnglesDialog::tiltAngle() const {
    return seTiltAngle->value();
}
