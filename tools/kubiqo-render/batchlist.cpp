/*
 * Turns the text of a CSV job list into BatchJob values and quotes single fields for writing CSV.
 * The text is first split into records. The first record becomes the header, and each later one is
 * read through a lookup by column name, checked, and turned into an argument list that goes
 * through the command line's own option parser. A bad header or broken CSV throws and ends the
 * whole list, while a bad cell only fills that job's problem text. Rows with photos also get a
 * Shot built from their cells; project rows leave that to the run.
 */
#include "batchlist.h"

#include "model/viewmodel.h"
#include "shot/shotsettings.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <functional>
#include <map>

std::vector<CsvRecord> ReadCsvRecords(const QByteArray& bytes) {
    const QString text = QString::fromUtf8(bytes);
    std::vector<CsvRecord> records;
    QStringList record;
    QString field;
    // quoted holds while inside quotes, where commas and line breaks are plain text. afterQuote
    // holds from the closing quote to the end of the field, so that only a comma or a line end is
    // accepted there.
    bool quoted = false, afterQuote = false, any = false;
    int line = 1, recordLine = 1;
    const auto endField = [&] {
        record << field;
        field.clear();
        afterQuote = false;
    };
    const auto endRecord = [&] {
        endField();
        // Blank lines carry no job.
        if (!(record.size() == 1 && record[0].isEmpty())) records.push_back({recordLine, record});
        record.clear();
        any = false;
    };
    int start = text.startsWith(QChar(0xFEFF)) ? 1 : 0; // a byte order mark some editors write
    for (int i = start; i < text.size(); ++i) {
        const QChar c = text[i];
        if (quoted) {
            if (c == '"') {
                // Inside quotes a doubled quote stands for one, so "a ""b""" reads as a "b".
                // Looking one character ahead tells it from the closing quote.
                if (i + 1 < text.size() && text[i + 1] == '"') {
                    field += '"';
                    ++i;
                } else {
                    quoted = false;
                    afterQuote = true;
                }
            } else {
                if (c == '\n') ++line;
                field += c;
            }
            continue;
        }
        if (c == ',') {
            endField();
        } else if (c == '\n' || (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n')) {
            // Steps over the LF of a CRLF pair, which would otherwise end a second, empty record.
            // A CR without LF does not come here and counts as ordinary text.
            if (c == '\r') ++i;
            endRecord();
            recordLine = ++line;
        } else if (afterQuote) {
            throw CsvError(QStringLiteral("line %1: text after a closing quote").arg(line));
        } else if (c == '"' && field.isEmpty()) {
            // A quote opens a quoted field only as its first character; further on, as in 5" wide,
            // it is kept as text.
            quoted = true;
        } else {
            field += c;
        }
        any = true;
    }
    if (quoted) throw CsvError(QStringLiteral("line %1: a quoted field is not closed").arg(line));
    // Ends a last record that has no line break after it. If the text did end in one, this yields
    // a single empty field, which endRecord drops as a blank line.
    if (any || !field.isEmpty() || !record.isEmpty()) endRecord();
    return records;
}

QString CsvField(const QString& text) {
    // Only a comma, quote or line break calls for quoting. The text a"b comes out as "a""b", which
    // ReadCsvRecords turns back into a"b.
    if (!text.contains(QRegularExpression(QStringLiteral("[\",\r\n]")))) return text;
    QString doubled = text;
    doubled.replace('"', QStringLiteral("\"\""));
    return '"' + doubled + '"';
}

namespace {

// Columns that name files, relative to the list's folder. A row's settings for its job are the
// options of the same names (see shotsettings.h).
bool isPathColumn(const QString& column) {
    static const QStringList files = {"output", "project", "front", "side", "top"};
    const ShotSetting* setting = ShotSettingOfColumn(column);
    return files.contains(column) || (setting && setting->kind == ShotSetting::Kind::Path);
}
// The view values of a row built from photos.
const QStringList viewColumns = {"form", "width", "height", "thickness",  "depth", "side_angle", "tilt",
                                 "turn", "eye",   "fog",    "background", "front", "side",       "top"};

bool knownColumn(const QString& name) {
    return name == "output" || name == "project" || ShotSettingOfColumn(name) || viewColumns.contains(name);
}

// Thrown for one bad row and caught in ParseBatchList, which stores the message in the job and
// goes on with the next row.
struct RowError {
    QString message;
};

// An empty text is refused like any other unknown word, so the caller must pass over empty cells
// first.
bool parseSwitch(const QString& column, const QString& text) {
    const QString value = text.trimmed().toLower();
    if (value == "1" || value == "yes" || value == "true" || value == "on") return true;
    if (value == "0" || value == "no" || value == "false" || value == "off") return false;
    throw RowError{QStringLiteral("%1 needs yes or no, not \"%2\"").arg(column, text)};
}

int parseWhole(const QString& column, const QString& text, int minimum, int maximum) {
    bool ok = false;
    const int value = text.trimmed().toInt(&ok);
    // Both limits are allowed values. The cell's text is put into the message last, so a %2 inside
    // it is not taken for a place to fill.
    if (!ok || value < minimum || value > maximum)
        throw RowError{QStringLiteral("%1 needs a whole number from %2 to %3, not \"%4\"")
                           .arg(column)
                           .arg(minimum)
                           .arg(maximum)
                           .arg(text)};
    return value;
}

float parseAngle(const QString& column, const QString& text) {
    bool ok = false;
    const float value = text.trimmed().toFloat(&ok);
    if (!ok || value < -3600 || value > 3600)
        throw RowError{QStringLiteral("%1 needs an angle in degrees, not \"%2\"").arg(column, text)};
    return value;
}

int parseForm(const QString& text) {
    const QString value = text.trimmed();
    bool isNumber = false;
    const int index = value.toInt(&isNumber);
    // A number outside the range is not refused here but tried as a name, and fails below if no
    // form is called that.
    if (isNumber && index >= 0 && index < ViewModel::FormCount) return index;
    const int named = ViewModel::FormOfName(value);
    if (named >= 0) return named;
    throw RowError{QStringLiteral("form needs 0..%1 or a form's name, not \"%2\"")
                       .arg(ViewModel::FormCount - 1)
                       .arg(text)};
}

// #RRGGBB as the project keeps it, 0x00BBGGRR.
int parseColour(const QString& text) {
    static const QRegularExpression pattern(QStringLiteral("^#([0-9a-fA-F]{6})$"));
    const QRegularExpressionMatch match = pattern.match(text.trimmed());
    if (!match.hasMatch()) throw RowError{QStringLiteral("background needs #RRGGBB, not \"%1\"").arg(text)};
    const uint rgb = match.captured(1).toUInt(nullptr, 16);
    // Swaps the outer two bytes and leaves green in place: #336699 is read as 0x336699 and becomes
    // 0x996633.
    return int(((rgb & 0xFF) << 16) | (rgb & 0xFF00) | ((rgb >> 16) & 0xFF));
}

// A record showing the row's photos in its form's start view, with the row's values.
Shot recordFromColumns(const std::function<QString(const QString&)>& cell) {
    Shot record;
    ViewModel start;
    // The form must be selected before anything is copied from start, since the copied values are
    // that form's. Cells that are filled in replace them further down; the two shifts have no
    // column and stay as the form has them.
    if (!cell("form").isEmpty()) start.selectForm(parseForm(cell("form")));
    record.ShapeForm = start.formIndex();
    record.Depth = start.depth();
    record.VerticalShift = start.verticalShift();
    record.HorizontalShift = start.horizontalShift();
    record.EyeAngle = start.eyeAngle();
    record.SideAngle = start.sideAngle();
    record.TiltAngle = start.tiltAngle();
    record.ResultWidth = record.ResultHeight = ViewModel::resultMaximum(record.SizeClass);
    record.FrontImageFile = cell("front");
    record.SideImageFile = cell("side");
    record.TopImageFile = cell("top");
    // An empty cell or a missing column leaves the field as it was, so the form's or the Shot's
    // own value stands.
    const auto whole = [&](const char* column, int& field, ValueRange range) {
        if (!cell(column).isEmpty()) field = parseWhole(column, cell(column), range.minimum, range.maximum);
    };
    whole("width", record.FieldWidth, ViewModel::ExtentRange);
    whole("height", record.FieldHeight, ViewModel::ExtentRange);
    whole("thickness", record.Thickness, ViewModel::ExtentRange);
    whole("depth", record.Depth, ViewModel::DepthRange);
    whole("turn", record.Turn, ViewModel::TurnRange);
    whole("eye", record.EyeAngle, ViewModel::EyeRange);
    if (!cell("fog").isEmpty())
        record.FogPreset = parseWhole("fog", cell("fog"), 0, ViewModel::FogPresetCount - 1);
    if (!cell("side_angle").isEmpty()) record.SideAngle = parseAngle("side_angle", cell("side_angle"));
    if (!cell("tilt").isEmpty()) record.TiltAngle = parseAngle("tilt", cell("tilt"));
    if (!cell("background").isEmpty()) record.BackgroundColor = parseColour(cell("background"));
    return record;
}

} // namespace

std::vector<BatchJob> ParseBatchList(const QByteArray& text, const QString& folder,
                                     const QStringList& defaults) {
    std::vector<CsvRecord> records;
    try {
        records = ReadCsvRecords(text);
    } catch (const CsvError& error) {
        throw BatchListError(error.message);
    }
    if (records.empty()) throw BatchListError(QStringLiteral("the list is empty: it needs a header"));
    QStringList header;
    // Names are matched without regard to case or surrounding spaces: " Output" is found as
    // output.
    for (const QString& name : records[0].fields)
        header << name.trimmed().toLower();
    for (const QString& name : header) {
        if (!knownColumn(name))
            throw BatchListError(QStringLiteral("unknown column \"%1\" in the header").arg(name));
        // The cell lookup finds only the first column of a name, so the values of a second one
        // would be silently ignored.
        if (header.count(name) > 1)
            throw BatchListError(QStringLiteral("the column \"%1\" comes twice").arg(name));
    }
    if (!header.contains("output"))
        throw BatchListError(QStringLiteral("the header has no \"output\" column"));
    const QDir base(folder);
    std::vector<BatchJob> jobs;
    for (size_t r = 1; r < records.size(); ++r) {
        const QStringList& fields = records[r].fields;
        BatchJob job;
        job.row = records[r].line;
        // A column missing from the header and a field missing at the end of a short row both read
        // as empty. An empty path must stay empty: resolved, it would become the list's folder and
        // pass for a given file. With the folder /data/jobs, ../out/a.png gives /data/out/a.png.
        const auto cell = [&](const QString& column) {
            const int at = header.indexOf(column);
            if (at < 0 || at >= fields.size()) return QString();
            const QString value = fields[at].trimmed();
            return isPathColumn(column) && !value.isEmpty() ? QDir::cleanPath(base.absoluteFilePath(value))
                                                            : value;
        };
        try {
            if (fields.size() > header.size())
                throw RowError{
                    QStringLiteral("%1 fields, the header has %2").arg(fields.size()).arg(header.size())};
            // Stored before the remaining checks, so that a row failing one of them still has its
            // output named in the report.
            job.outputPath = cell("output");
            if (job.outputPath.isEmpty()) throw RowError{QStringLiteral("no output")};
            const bool hasPhotos =
                !cell("front").isEmpty() || !cell("side").isEmpty() || !cell("top").isEmpty();
            job.fromProject = !cell("project").isEmpty();
            // A wrap cover alone is a book's photos: it fills back, spine and front.
            if (!job.fromProject && !hasPhotos && cell("wrap").isEmpty())
                throw RowError{QStringLiteral("neither a project nor photos")};
            if (job.fromProject && hasPhotos)
                throw RowError{QStringLiteral("a project and photo columns: give one or the other")};
            QStringList arguments = defaults;
            for (const ShotSetting& setting : ShotSettings()) {
                const QString value = cell(setting.column);
                if (value.isEmpty()) continue;
                if (setting.takesValue()) {
                    arguments << setting.option + '=' + value;
                } else {
                    // A switch has no value that could say no, so a default is turned off by
                    // taking it out. For yes it is taken out as well and added once.
                    arguments.removeAll(setting.option);
                    if (parseSwitch(setting.column, value)) arguments << setting.option;
                }
            }
            // Kept apart from the record because a project's record is loaded only when the job
            // runs, and this colour is then put over the project's.
            if (!cell("background").isEmpty()) job.background = parseColour(cell("background"));
            if (job.fromProject) {
                for (const QString& column : viewColumns)
                    if (column != "background" && !cell(column).isEmpty())
                        throw RowError{
                            QStringLiteral("%1 is given by the project; leave it empty").arg(column)};
                arguments << QStringLiteral("--") << cell("project");
            } else {
                job.record = recordFromColumns(cell);
                // The parser gets a project name here too, but no such file is read: runJob loads
                // a project only when fromProject is set.
                arguments << QStringLiteral("--") << QStringLiteral("row.kbq");
            }
            arguments << job.outputPath;
            // The arguments go back to bytes in the file system's encoding, the form in which the
            // parser receives them from a command line.
            QList<QByteArray> raw;
            for (const QString& argument : arguments)
                raw << QFile::encodeName(argument);
            job.options = ParseRenderOptions(raw);
        } catch (const RowError& error) {
            job.problem = error.message;
        } catch (const UsageError& error) {
            job.problem = error.message;
        }
        // Rows with a problem are added as well. They are reported as failed, and they keep their
        // place in the numbering by which --shard picks jobs.
        jobs.push_back(std::move(job));
    }
    return jobs;
}
