#pragma once
#include <QDateTime>
#include <QString>
#include <functional>

// Opens a document, folder or address with the desktop's default handler.
bool ShellOpen(const QString& target);

// Days since 30 December 1899 00:00, the time of day as the fraction (local time).
double DateTimeToDays(const QDateTime& moment);
// The current local time as such a day count (tests can fix the clock).
double NowAsDays();
// An empty function puts the real clock back.
void setClockForTesting(std::function<QDateTime()> clock);

// Day count x 1,000,000 rounded half to even, as decimal digits.
QString TimeStampText();
QString TimeStampTextFor(double days);

// What the system reports as the processor clock, "2400 MHz"; empty when unknown.
QString CPUSpeedText();
// The same from the texts the system gives: the first "cpu MHz" line of /proc/cpuinfo, or a
// cpufreq "cpuinfo_max_freq" file (kHz). Empty when the text holds no usable speed.
QString CPUSpeedTextFromCpuInfo(const QString& cpuInfo);
QString CPUSpeedTextFromMaxFrequency(const QString& kiloHertz);
