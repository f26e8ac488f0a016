/*
 * Carries a shot into a fresh ViewModel and reads the scene back from it. SceneOfShot goes through
 * ViewOfShot, which applies the view values first, then the look and the additions.
 */
#include "shot/shotview.h"

#include "shot/shot.h"

void ApplyShotToView(const Shot& r, ViewModel& view) {
    view.setSizeClass(r.SizeClass);
    view.setFogPreset(ViewModel::fogPresetOf(r.FogPreset));
    view.selectForm(r.ShapeForm);
    view.setBackgroundColor(uint32_t(r.BackgroundColor));
    view.setResultSize(r.ResultWidth, r.ResultHeight);
    view.setFieldWidth(r.FieldWidth);
    view.setFieldHeight(r.FieldHeight);
    view.setThickness(r.Thickness);
    view.setDepth(r.Depth);
    view.setVerticalShift(r.VerticalShift);
    view.setHorizontalShift(r.HorizontalShift);
    view.setTurn(r.Turn);
    view.setEyeAngle(r.EyeAngle);
    view.setAngles(r.SideAngle, r.TiltAngle);
}

ViewModel ViewOfShot(const Shot& shot) {
    ViewModel view;
    ApplyShotToView(shot, view);
    view.setLook(shot.Look);
    view.setPageEdges(shot.Additions.PageEdges);
    view.setEdgeRounding(shot.Additions.EdgeRounding);
    view.setBookShape(shot.Additions.Book);
    // Only whether a top photo is named counts; the file is not looked for.
    view.setPagesPhoto(!shot.TopImageFile.isEmpty());
    return view;
}

SceneValues SceneOfShot(const Shot& shot) {
    ViewModel view = ViewOfShot(shot);
    // Changes this local model only, so the shot keeps its angles.
    view.wrapFullTurns();
    return view.scene();
}
