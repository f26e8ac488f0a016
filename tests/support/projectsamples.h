#pragma once
#include "project/projectfile.h"

// The worked example of the project file: a front photo, output folder C:\Out\, form 3, white,
// result 800 x 800, depth 30, eye angle 3, side 30 and tilt -30 degrees (89 bytes when written).
Shot WorkedExampleRecord();
