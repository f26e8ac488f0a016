#pragma once
// A shot's view values in the view model, where their ranges and rules live.
#include "model/viewmodel.h"

struct Shot;

// Puts the shot's view values into the model as opening a project does: size class, fog, form (a
// form outside the list keeps the one in effect), colour, result size, positions and angles, each
// clamped by the model. The look and the page edges stay as the model has them.
void ApplyShotToView(const Shot& shot, ViewModel& view);

// A model showing all of the shot: its view values, look and page edges.
ViewModel ViewOfShot(const Shot& shot);

// What the draw routine draws of a shot: all of it in the model, a side or tilt angle of a full
// turn or more taken as 0, as the view's frames take it.
SceneValues SceneOfShot(const Shot& shot);
