#pragma once
#include <QString>

// One row of the table of shape forms.
struct TModeData {
    QString Name;
    int WidthScale = 0;
    int HeightScale = 0;
    int ThickScale = 0;
    int DepthStart = 0;
    int VerticalStart = 0;
    int HorizontalStart = 0;
    int SideStart = 0;
    int TiltStart = 0;
    int TurnStart = 0;
    int EyeStart = 0;
};
