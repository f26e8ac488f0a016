#pragma once
// Helpers shared by the tests: scripted answers for every prompt, a temporary store, temp folders.
#include "platform/prompts.h"
#include "platform/shell.h"

#include <QDialog>
#include <QImage>
#include <QStringList>
#include <QTemporaryDir>
#include <deque>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <optional>

// Texts that reached the application's error report since the last clear.
QStringList& shownErrors();

// Answers prompts from queues filled by the test and records what was asked.
class ScriptedPrompts : public Prompts {
  public:
    ScriptedPrompts();           // installs itself as the program-wide prompts
    ~ScriptedPrompts() override; // puts the previous ones back

    std::deque<QString> openAnswers, saveAnswers, folderAnswers; // "" = cancel
    std::deque<std::optional<QColor>> colorAnswers;
    std::deque<bool> confirmAnswers;
    std::deque<SaveChoice> saveChoiceAnswers; // none left: Discard, so closing goes on as before
    // Called for each modal dialog; returns its result code. Default: reject.
    std::deque<std::function<int(QDialog&)>> modalAnswers;
    // Called with each message as it is shown, while the command that shows it is still running.
    std::function<void(const QString&)> onMessage;

    QList<FileDialogRequest> openRequests, saveRequests;
    QStringList folderCaptions, folderStarts;
    QStringList messages, confirmations, saveQuestions;
    QList<ConfirmButtons> confirmButtons;
    QStringList modalTitles;

    QString openFile(QWidget*, const FileDialogRequest& request) override;
    QString saveFile(QWidget*, const FileDialogRequest& request) override;
    QString chooseFolder(QWidget*, const QString& caption, const QString& startFolder) override;
    std::optional<QColor> chooseColor(QWidget*, const QColor& initial) override;
    void message(QWidget*, const QString& text) override;
    bool confirm(QWidget*, const QString& text, ConfirmButtons buttons) override;
    SaveChoice askToSave(QWidget*, const QString& text) override;
    int runModal(QDialog& dialog) override;

  private:
    Prompts* previous;
};

// Records what would have been opened by the desktop.
class RecordingShell : public Shell {
  public:
    RecordingShell();
    ~RecordingShell() override;
    QStringList opened;
    bool answer = true;
    bool open(const QString& target) override;

  private:
    Shell* previous;
};

// A temporary per-user configuration folder: a key store made while it lives is an INI file
// there (Tarvel/Kubiqo.ini).
class TempStore {
  public:
    TempStore();
    ~TempStore();
    QString folder() const { return dir.path(); }
    QString iniPath() const;

  private:
    QTemporaryDir dir;
};

// A path inside a fresh temporary folder.
QString writeFile(const QString& path, const QByteArray& bytes);

// A photo whose four quarters differ (top left, top right, bottom left, bottom right), so a
// mirrored or turned face shows.
QImage quarteredPhoto(int width, int height, QRgb a, QRgb b, QRgb c, QRgb d);
QByteArray readFile(const QString& path);

// A full disk without privileges: while it lives, no file of this process can grow beyond
// limit bytes (writes past it fail with EFBIG instead of raising SIGXFSZ). The previous limit
// and signal handling come back when it goes.
class FileSizeLimit {
  public:
    explicit FileSizeLimit(qint64 limit);
    ~FileSizeLimit();
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

    // For a child process: sets the limit in the calling process for good.
    static void apply(qint64 limit);

  private:
    qint64 previousSoft;
    void (*previousHandler)(int);
};

// A JPEG file padded after its start marker with comment segments of commentBytes in all, its
// frame header announcing width x height pixels (baseline or progressive frames alike).
QByteArray PaddedJpeg(QByteArray jpeg, int commentBytes, int width, int height);

// The picture a camera stores for a photo shown as `shown` with the Exif orientation (1..8): the
// stored first row and first column lie along the sides of the shown picture the orientation
// names (1: top and left, 2: top and right, 3: bottom and right, 4: bottom and left, 5: left and
// top, 6: right and top, 7: right and bottom, 8: left and bottom).
QImage StoredForOrientation(const QImage& shown, int orientation);
// An APP1 segment with Exif data whose first image directory holds the orientation (a short
// value, any number however invalid) in a big- or little-endian TIFF structure.
QByteArray ExifOrientationSegment(int orientation, bool bigEndian);
// Writes a JPEG file of the picture stored for `shown` and the orientation, with the Exif
// segment right after its start marker; returns the path.
QString WriteOrientedJpeg(const QString& path, const QImage& shown, int orientation, bool bigEndian);

// The least alpha of a pixel that is seen: 5 % of full, as "Fit the box" frames what is seen.
constexpr int SeenAlpha = 13;

// The box fitted into a transparent picture: the pixels that are seen (alpha at least SeenAlpha)
// end the same distance from either side of the axis they fill most, within `tolerance` percent
// of that side, that distance within `tolerance` of `marginPercent`, and on the other axis at
// least the margin less the tolerance from either side, centred too; none touches the picture's
// edge. A failure names the margins found.
::testing::AssertionResult FittedWithMargin(const QImage& transparentPicture, int marginPercent,
                                            int tolerance = 2);

// The number of access keys a text marks ("&&" is no mark).
int AccessKeyMarks(const QString& text);
