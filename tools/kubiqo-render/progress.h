#pragma once
// What a batch says while it runs: one updating line on a terminal, a line a job otherwise, only
// the failures when asked to be quiet; and the summary at the end.
#include <QElapsedTimer>
#include <QString>
#include <cstdio>

class BatchProgress {
  public:
    enum class Style { Terminal, Lines, Quiet };
    // Terminal when `stream` is one, else Lines; Quiet when `quiet`.
    static Style styleFor(std::FILE* stream, bool quiet);

    BatchProgress(std::FILE* stream, Style style, int total);
    // A job ended: written (failure empty), skipped, or failed with the message.
    void jobWritten(const QString& output, double seconds);
    void jobSkipped(const QString& output);
    void jobFailed(const QString& message);
    // The summary (none when quiet); `stopped` when the batch ended before its last job.
    void finish(bool stopped);

    int failed() const { return failures; }

  private:
    void update();
    QString status() const;
    void clearLine();

    std::FILE* stream;
    Style style;
    int total, done = 0, failures = 0, skipped = 0;
    QElapsedTimer clock;
    bool lineShown = false;
};
