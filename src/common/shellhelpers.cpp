// Placeholder until the shell helpers land.
#include "common/shellhelpers.h"
bool ShellOpen(const QString&) { return false; }
double DateTimeToDays(const QDateTime&) { return 0; }
double NowAsDays() { return 0; }
void setClockForTesting(std::function<QDateTime()>) {}
QString TimeStampText() { return {}; }
QString TimeStampTextFor(double) { return {}; }
QString CPUSpeedText() { return {}; }
