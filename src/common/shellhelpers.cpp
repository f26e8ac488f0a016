/*
 * Turns the clock into a day count and a digit stamp, finds the processor's speed as text, and
 * hands targets to the platform's shell. A stamp runs from NowAsDays through DateTimeToDays to
 * TimeStampTextFor, so a replaced clock reaches both the count and the stamp. The speed parsers
 * take plain text and CPUSpeedText feeds them from the system; without a usable speed the answer
 * is an empty string.
 */
#include "common/shellhelpers.h"

#include "common/rounding.h"
#include "platform/services.h"
#include "platform/shell.h"

#include <QDate>
#include <QFile>
#include <QStringList>
#include <QTime>

#ifdef Q_OS_WIN
#include <QSettings>
#endif

bool ShellOpen(const QString& target) {
    return shell().open(target);
}

namespace {
std::function<QDateTime()>& testClock() {
    static std::function<QDateTime()> clock;
    return clock;
}

constexpr double millisecondsPerDay = 86400000.0;

QString megaHertzText(double megaHertz) {
    // The negated test also turns away NaN, which compares false with everything; a plain "<= 0"
    // would let it through.
    if (!(megaHertz > 0) || megaHertz > 1e9) return {};
    return QString::number(roundHalfEven(megaHertz)) + QStringLiteral(" MHz");
}

QString readTextFile(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) return {};
    return QString::fromLatin1(file.readAll());
}
} // namespace

double DateTimeToDays(const QDateTime& moment) {
    static const QDate dayZero(1899, 12, 30);
    const QDateTime local = moment.toLocalTime();
    // Noon on 31 December 1899 is 1 whole day plus 43200000 / 86400000, so 1.5.
    return double(dayZero.daysTo(local.date())) + local.time().msecsSinceStartOfDay() / millisecondsPerDay;
}

double NowAsDays() {
    const auto& clock = testClock();
    return DateTimeToDays(clock ? clock() : QDateTime::currentDateTime());
}

void setClockForTesting(std::function<QDateTime()> clock) {
    testClock() = std::move(clock);
}

QString TimeStampText() {
    return TimeStampTextFor(NowAsDays());
}

QString TimeStampTextFor(double days) {
    // 1.5 days gives "1500000". One step is 0.0864 seconds, so two calls closer than that can give
    // the same stamp.
    return QString::number(roundHalfEven(days * 1000000.0));
}

QString CPUSpeedTextFromCpuInfo(const QString& cpuInfo) {
    const QStringList lines = cpuInfo.split('\n');
    for (const QString& line : lines) {
        const qsizetype colon = line.indexOf(':');
        if (colon < 0 || line.left(colon).trimmed() != QLatin1String("cpu MHz")) continue;
        bool valid = false;
        const double megaHertz = line.mid(colon + 1).trimmed().toDouble(&valid);
        // The first matching line decides; an unreadable number there ends the search with an
        // empty text.
        return valid ? megaHertzText(megaHertz) : QString();
    }
    return {};
}

QString CPUSpeedTextFromMaxFrequency(const QString& kiloHertz) {
    bool valid = false;
    const double value = kiloHertz.trimmed().toDouble(&valid);
    // "2400000" kHz becomes 2400.0 and then "2400 MHz".
    return valid ? megaHertzText(value / 1000.0) : QString();
}

QString CPUSpeedText() {
#ifdef Q_OS_WIN
    const QSettings processor(
        QStringLiteral("HKEY_LOCAL_MACHINE\\HARDWARE\\DESCRIPTION\\System\\CentralProcessor\\0"),
        QSettings::NativeFormat);
    bool valid = false;
    const int megaHertz = processor.value(QStringLiteral("~MHz")).toInt(&valid);
    return valid ? megaHertzText(megaHertz) : QString();
#else
    // The rated clock first: "cpu MHz" is the current, often throttled, speed.
    const QString rated =
        CPUSpeedTextFromMaxFrequency(readTextFile("/sys/devices/system/cpu/cpu0/cpufreq/cpuinfo_max_freq"));
    if (!rated.isEmpty()) return rated;
    return CPUSpeedTextFromCpuInfo(readTextFile("/proc/cpuinfo"));
#endif
}
