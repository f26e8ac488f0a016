/*
 * Works out the side angle of each turntable frame and checks a turntable's numbers. A signed turn
 * is added to the shot's own angle, and TurntableFrameOf returns a copy of the shot with the
 * result.
 */
#include "shot/turntable.h"

#include "shot/shot.h"

#include <cmath>

double TurntableTurnOf(const TurntableOutput& turntable, int frame) {
    if (turntable.Frames <= 0) return 0;
    // Dividing by Frames, not Frames - 1, keeps the loop from showing its first position twice: 4
    // frames of one turn stand at 0, 90, 180 and 270 degrees.
    const double turn = 360.0 * double(frame) * double(turntable.Turns) / double(turntable.Frames);
    return turntable.Left ? -turn : turn;
}

float TurntableSideAngleOf(const Shot& shot, int frame) {
    if (frame == 0 || !std::isfinite(shot.SideAngle)) return shot.SideAngle;
    // Within one turn either way: the view takes a full turn or more as 0.
    return float(std::fmod(double(shot.SideAngle) + TurntableTurnOf(shot.Turntable, frame), 360.0));
}

Shot TurntableFrameOf(const Shot& shot, int frame) {
    Shot turned = shot;
    turned.SideAngle = TurntableSideAngleOf(shot, frame);
    return turned;
}

double TurntableFrameRate(const TurntableOutput& turntable) {
    const double seconds = turntable.Seconds * turntable.Turns;
    // 60 frames over 2 turns of 6 seconds give 5 per second.
    return seconds > 0 ? turntable.Frames / seconds : 0;
}

QString TurntableProblem(const TurntableOutput& turntable) {
    if (turntable.Frames < TurntableOutput::MinFrames || turntable.Frames > TurntableOutput::MaxFrames)
        return QStringLiteral("a turntable needs from %1 to %2 frames, not %3")
            .arg(TurntableOutput::MinFrames)
            .arg(TurntableOutput::MaxFrames)
            .arg(turntable.Frames);
    // Negated so that a NaN, which fails every comparison, is refused too.
    if (!(turntable.Seconds > 0) || turntable.Seconds > TurntableOutput::MaxSeconds)
        return QStringLiteral("a turn needs more than 0 and at most %1 seconds, not %2")
            .arg(TurntableOutput::MaxSeconds)
            .arg(turntable.Seconds);
    if (turntable.Turns < 1 || turntable.Turns > TurntableOutput::MaxTurns)
        return QStringLiteral("a turntable needs from 1 to %1 turns, not %2")
            .arg(TurntableOutput::MaxTurns)
            .arg(turntable.Turns);
    return QString();
}
