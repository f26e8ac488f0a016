/*
 * Counts finished jobs and reports them in one of three styles. Each job call raises the counters
 * first, then prints its own line or redraws the status line, so the numbers shown include that
 * job. The counters have no lock, so calls from several threads must not overlap.
 */
#include "progress.h"

#include <cmath>
#include <unistd.h>

BatchProgress::Style BatchProgress::styleFor(std::FILE* stream, bool quiet) {
    if (quiet) return Style::Quiet;
    return ::isatty(fileno(stream)) ? Style::Terminal : Style::Lines;
}

BatchProgress::BatchProgress(std::FILE* stream, Style style, int total)
    : stream(stream), style(style), total(total) {
    clock.start();
}

QString BatchProgress::status() const {
    const double seconds = clock.elapsed() / 1000.0;
    // Skipped jobs take no time: the rate and what is left count the drawn ones.
    const int drawn = done - skipped;
    // With 4 of 10 jobs done in 6 s, one of them skipped, 3 drawn jobs give 0.50 pictures/s, and
    // the 6 remaining take 12 s, shown as 0:12. Failed jobs count as drawn.
    const double rate = seconds > 0 ? drawn / seconds : 0;
    QString text = QStringLiteral("%1/%2 done, %3 failed").arg(done).arg(total).arg(failures);
    if (drawn > 0) {
        text += QStringLiteral(", %1 pictures/s").arg(rate, 0, 'f', rate < 10 ? 2 : 1);
        const double left = (total - done) / rate;
        text += QStringLiteral(", %1:%2 left")
                    .arg(int(left) / 60)
                    .arg(int(std::lround(left)) % 60, 2, 10, QChar('0'));
    }
    return text;
}

void BatchProgress::clearLine() {
    // Only the terminal style sets this flag, so no escape codes reach a log file.
    if (!lineShown) return;
    std::fputs("\r\033[K", stream);
    lineShown = false;
}

void BatchProgress::update() {
    if (style != Style::Terminal) return;
    std::fprintf(stream, "\r\033[Kkubiqo-render: %s", qPrintable(status()));
    // The status has no newline to push it out of a line-buffered stream.
    std::fflush(stream);
    lineShown = true;
}

void BatchProgress::jobWritten(const QString& output, double seconds) {
    ++done;
    if (style == Style::Lines)
        std::fprintf(stream, "kubiqo-render: [%d/%d] %s (%.2f s)\n", done, total, qPrintable(output),
                     seconds);
    update();
}

void BatchProgress::jobSkipped(const QString& output) {
    ++done;
    ++skipped;
    if (style == Style::Lines)
        std::fprintf(stream, "kubiqo-render: [%d/%d] %s exists, skipped\n", done, total, qPrintable(output));
    update();
}

void BatchProgress::jobFailed(const QString& message) {
    ++done;
    ++failures;
    // The message is printed in every style, quiet too; on a terminal it replaces the status line,
    // which is then redrawn below it.
    clearLine();
    std::fprintf(stream, "kubiqo-render: %s\n", qPrintable(message));
    update();
}

void BatchProgress::finish(bool stopped) {
    clearLine();
    if (style == Style::Quiet) return;
    const double seconds = clock.elapsed() / 1000.0;
    std::fprintf(stream, "kubiqo-render: %s%d of %d jobs: %d written, %d skipped, %d failed in %.1f s\n",
                 stopped ? "stopped; " : "", done, total, done - failures - skipped, skipped, failures,
                 seconds);
    std::fflush(stream);
}
