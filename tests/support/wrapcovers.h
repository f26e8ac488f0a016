#pragma once
// Wrap covers made by the tests: back, spine and front side by side in colours of their own, and
// how much of a drawn picture shows each of them.
#include "project/projectfile.h"

#include <QImage>
#include <map>
#include <string>

extern const QRgb WrapBackGreen, WrapSpineRed, WrapFrontBlue;

// A green back, a red spine with white lines of "text" across it (10 columns in from its edges)
// and a blue front, left to right.
QImage MakeWrapCover(int backWidth, int spineWidth, int frontWidth, int height);

// The share of the picture's pixels within 40 of each part's colour: "back", "spine", "front".
std::map<std::string, double> WrapColourShares(const QImage& picture);

// A thick hard cover book turned to show its spine square on, filling most of the view.
Shot BookShowingItsSpine();
