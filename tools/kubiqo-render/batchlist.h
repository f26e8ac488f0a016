#pragma once
// The job list of kubiqo-render --batch: CSV with a header, one picture a row.
#include "project/projectfile.h"
#include "renderoptions.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <optional>
#include <stdexcept>
#include <vector>

// CSV records as RFC 4180 has them: fields split by commas, quoted fields may hold commas, line
// breaks and doubled quotes; lines end in LF or CRLF. Blank lines are left out; each record
// keeps the number of the line it starts on (from 1). Throws CsvError for a quote left open or
// text after a closing quote.
class CsvError : public std::runtime_error {
  public:
    explicit CsvError(const QString& text) : std::runtime_error(text.toStdString()), message(text) {}
    QString message;
};
struct CsvRecord {
    int line = 0;
    QStringList fields;
};
std::vector<CsvRecord> ReadCsvRecords(const QByteArray& text);
// One CSV field, quoted when it needs to be.
QString CsvField(const QString& text);

// One row of the list as a job; `problem` non-empty when the row cannot be drawn.
struct BatchJob {
    int row = 0; // the line the row starts on, the header's being 1
    QString outputPath;
    RenderOptions options;
    Shot record;
    bool fromProject = false; // record still to be read from options.projectPath
    // The row's background colour (0x00BBGGRR), which wins over the project's.
    std::optional<int> background;
    QString problem;
};

// A list that cannot be read at all or has a header that cannot be used.
class BatchListError : public std::runtime_error {
  public:
    explicit BatchListError(const QString& text) : std::runtime_error(text.toStdString()), message(text) {}
    QString message;
};

// The jobs of a list. `folder` is where relative paths start; `defaults` are the command line's
// options without the batch ones, applied to every row before the row's own. Throws
// BatchListError.
std::vector<BatchJob> ParseBatchList(const QByteArray& text, const QString& folder,
                                     const QStringList& defaults);
