// The table of shape forms and the geometry derived from the controls.
#include "app/formwidgets.h"
#include "app/mainbox.h"
#include "app/projectview.h"
#include "common/rounding.h"

#include <QComboBox>
#include <QLabel>
#include <QScrollBar>
#include <QSpinBox>

void TForm1::fillModeTable() {
    const auto& forms = ShapeForms();
    for (size_t i = 0; i < forms.size(); ++i) {
        const TModeData& f = forms[i];
        AddMode(int(i), f.WidthScale, f.HeightScale, f.ThickScale, f.DepthStart, f.VerticalStart, f.HorizontalStart,
                f.SideStart, f.TiltStart, f.TurnStart, f.EyeStart, f.Name);
    }
}

void TForm1::AddMode(int Index, int WidthScale, int HeightScale, int ThickScale, int DepthStart,
                     int VerticalStart, int HorizontalStart, int SideStart, int TiltStart, int TurnStart,
                     int EyeStart, const QString& Name) {
    cbMode->addItem(Name);
    if (Index < 0 || Index >= int(Modes.size()))
        return;
    Modes[size_t(Index)] = TModeData{Name,        WidthScale, HeightScale, ThickScale, DepthStart, VerticalStart,
                                     HorizontalStart, SideStart, TiltStart,  TurnStart,  EyeStart};
}

void TForm1::cbModeChange() {
    const int index = cbMode->currentIndex();
    // Only a stored selection out of range leaves no selection; there is no row to apply then.
    if (index < 0 || index >= int(Modes.size()))
        return;
    Mode = Modes[size_t(index)];
    tbDepth->setValue(Mode.DepthStart);
    tbHoriz->setValue(Mode.HorizontalStart);
    tbVertical->setValue(Mode.VerticalStart);
    SideAngle = float(Mode.SideStart);
    TiltAngle = float(Mode.TiltStart);
    seEye->setValue(Mode.EyeStart);
    tbThickChange();
    ShowAngles();
}

void TForm1::cbClassChange() {
    int value = 100;
    switch (cbClass->currentIndex()) {
    case 0:
        value = 300;
        break;
    case 1:
        value = 500;
        break;
    case 2:
        value = 800;
        break;
    default:
        break;
    }
    if (cbClass->currentIndex() == 2 && !isMaximized())
        setWindowState(windowState() | Qt::WindowMaximized);
    tbImageWidth->setMaximum(value);
    tbImageHeight->setMaximum(value);
    tbImageWidth->setValue(tbImageWidth->maximum());
    tbImageHeight->setValue(tbImageHeight->maximum());
}

namespace {
// position / maximum x (2 x scale) / 100 + 0.001, in extended precision, stored as single.
float halfExtent(const QScrollBar* bar, int scale) {
    const long double value =
        (long double)bar->value() / (long double)bar->maximum() * (2.0L * scale) / 100.0L + 0.001L;
    return float(value);
}
} // namespace

void TForm1::tbThickChange() {
    Depth = float(tbDepth->value());
    VerticalShift = float(tbVertical->value());
    Turn = float(tbTurn->value());
    HorizontalShift = float(tbHoriz->value());
    HalfHeight = halfExtent(tbHeight, Mode.HeightScale);
    HalfThick = halfExtent(tbThick, Mode.ThickScale);
    HalfWidth = halfExtent(tbBreed, Mode.WidthScale);
    EyeAngle = seEye->value();
    lbHeight->setNum(roundHalfEvenInt(double(HalfHeight) * 100));
    lbThick->setNum(roundHalfEvenInt(double(HalfThick) * 100));
    lbBreed->setNum(roundHalfEvenInt(double(HalfWidth) * 100));
    lbDepth->setNum(roundHalfEvenInt(Depth));
    lbTurn->setNum(roundHalfEvenInt(double(Turn) / 10));
    lbVertical->setNum(roundHalfEvenInt(VerticalShift));
    lbHoriz->setNum(roundHalfEvenInt(HorizontalShift));
}

void TForm1::ShowAngles() {
    StatusPanels[0]->setText(QStringLiteral("Side angle = %1").arg(roundHalfEvenInt(SideAngle)));
    StatusPanels[1]->setText(QStringLiteral("Tilt angle = %1").arg(roundHalfEvenInt(TiltAngle)));
}
