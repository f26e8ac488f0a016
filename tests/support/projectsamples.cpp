/*
 * Fills a shot with fixed values for tests to compare against; fields not set here keep what
 * Shot's own construction gives them.
 */
#include "support/projectsamples.h"

Shot WorkedExampleRecord() {
    Shot r;
    r.FrontImageFile = "C:\\Photos\\box.jpg";
    r.OutputFolder = "C:\\Out\\";
    r.SizeClass = 2;
    r.FogPreset = 0;
    r.ShapeForm = 3;
    r.BackgroundColor = 0xFFFFFF;
    r.ResultWidth = r.ResultHeight = 800;
    r.FieldWidth = r.FieldHeight = r.Thickness = 50;
    r.Depth = 30;
    r.VerticalShift = 2;
    r.HorizontalShift = 0;
    r.Turn = 0;
    r.EyeAngle = 3;
    r.SideAngle = 30.0f;
    r.TiltAngle = -30.0f;
    return r;
}
