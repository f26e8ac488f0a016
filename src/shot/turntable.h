#pragma once
// A turntable's frames: the shot's side angle advanced frame by frame about the vertical
// through the box's centre, the camera, the floor and the light staying where they are. The
// loop is seamless: the frame after the last would be the first again, and is not drawn.
#include <QString>

struct Shot;
struct TurntableOutput;

// The turn of frame `frame` (0 .. Frames-1) from the start, in degrees: 360 * frame / Frames *
// Turns, negative for a turn to the left.
double TurntableTurnOf(const TurntableOutput& turntable, int frame);
// The side angle frame `frame` is drawn at: the shot's own, turned, kept within one turn as the
// view keeps it (frame 0 exactly the shot's).
float TurntableSideAngleOf(const Shot& shot, int frame);
// The shot of one frame: the shot with its side angle advanced.
Shot TurntableFrameOf(const Shot& shot, int frame);
// Frames per second: Frames over the time all the turns take.
double TurntableFrameRate(const TurntableOutput& turntable);
// Why these settings make no turntable ("" when they do): frames outside 2..3600, seconds not
// above 0, fewer turns than 1.
QString TurntableProblem(const TurntableOutput& turntable);
