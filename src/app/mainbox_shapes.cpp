// The form list, the size classes and the values the controls show.
#include "app/formwidgets.h"
#include "app/mainbox.h"
#include "common/rounding.h"

#include <QComboBox>
#include <QLabel>
#include <QScrollBar>
#include <QSpinBox>

void TForm1::fillModeTable() {
    for (const TModeData& form : ViewModel::forms())
        cbMode->addItem(form.Name);
}

void TForm1::cbModeChange() {
    // Only a stored selection out of range leaves no selection; there is no row to apply then.
    if (!view.selectForm(cbMode->currentIndex())) return;
    showModel();
}

void TForm1::cbClassChange() {
    view.setSizeClass(cbClass->currentIndex());
    if (cbClass->currentIndex() == 2 && !isMaximized()) setWindowState(windowState() | Qt::WindowMaximized);
    showModel();
}

void TForm1::showModel() {
    // Each control hands its new position back to the model: work from a copy.
    const ViewModel shown = view;
    tbBreed->setValue(shown.fieldWidth());
    tbHeight->setValue(shown.fieldHeight());
    tbThick->setValue(shown.thickness());
    tbDepth->setValue(shown.depth());
    tbVertical->setValue(shown.verticalShift());
    tbHoriz->setValue(shown.horizontalShift());
    tbTurn->setValue(shown.turn());
    seEye->setValue(shown.eyeAngle());
    const int maximum = ViewModel::resultMaximum(shown.sizeClass());
    for (QScrollBar* bar : {tbImageWidth, tbImageHeight})
        bar->setMaximum(maximum);
    tbImageWidth->setValue(shown.resultWidth());
    tbImageHeight->setValue(shown.resultHeight());
    view = shown;
    tbThickChange();
    ShowAngles();
}

void TForm1::tbThickChange() {
    const SceneValues scene = view.scene();
    lbHeight->setNum(roundHalfEvenInt(double(scene.HalfHeight) * 100));
    lbThick->setNum(roundHalfEvenInt(double(scene.HalfThick) * 100));
    lbBreed->setNum(roundHalfEvenInt(double(scene.HalfWidth) * 100));
    lbDepth->setNum(roundHalfEvenInt(scene.Depth));
    lbTurn->setNum(roundHalfEvenInt(double(scene.Turn) / 10));
    lbVertical->setNum(roundHalfEvenInt(scene.VerticalShift));
    lbHoriz->setNum(roundHalfEvenInt(scene.HorizontalShift));
}

void TForm1::ShowAngles() {
    StatusPanels[0]->setText(QStringLiteral("Side angle = %1").arg(roundHalfEvenInt(view.sideAngle())));
    StatusPanels[1]->setText(QStringLiteral("Tilt angle = %1").arg(roundHalfEvenInt(view.tiltAngle())));
}
