#pragma once
// kubiqo-render --batch: draws the jobs of a list on worker threads, each with a GL context of
// its own.
#include <QByteArray>
#include <QList>
#include <QString>

// Whether the arguments ask for a batch.
bool IsBatchCommand(const QList<QByteArray>& arguments);

// Runs the batch the arguments describe; returns the exit status: 0 every job written (or
// skipped), 6 some failed, 2 a usage error or a list that cannot be read, 1 no GL context.
int RunBatch(const QList<QByteArray>& arguments, int& argc, char** argv);

// The batch options, for --help.
QString BatchUsageText();

// Mesa's software renderer draws every context with helper threads, a core each: workers that
// fill the cores between them draw on their own threads instead. Call before the first context.
void ShareRendererThreads(int workers);
