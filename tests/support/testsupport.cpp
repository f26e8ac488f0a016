/*
 * Stands in for the user, the desktop, the settings folder and a full disk, and makes the photos
 * that tests feed in. The prompts, the shell and the file size limit change state of the whole
 * process: their constructors keep the previous value and their destructors put it back, so nested
 * ones must end in reverse order. The JPEG helpers work on the bytes of a finished file, and the
 * last functions judge a drawn picture or a text.
 */
#include "support/testsupport.h"

#include "picture/jpegcodec.h"
#include "platform/services.h"

#include <QFile>
#include <QSettings>
#include <algorithm>
#include <csignal>
#include <sys/resource.h>

ScriptedPrompts::ScriptedPrompts() : previous(setPrompts(this)) {}
ScriptedPrompts::~ScriptedPrompts() {
    setPrompts(previous);
}

namespace {
// An empty queue is no error: the fallback is what the caller treats as no answer, so a test lists
// only the answers that matter to it.
template <typename T> T takeFront(std::deque<T>& queue, T fallback) {
    if (queue.empty()) return fallback;
    T value = queue.front();
    queue.pop_front();
    return value;
}
} // namespace

QString ScriptedPrompts::openFile(QWidget*, const FileDialogRequest& request) {
    openRequests << request;
    return takeFront(openAnswers, QString());
}
QString ScriptedPrompts::saveFile(QWidget*, const FileDialogRequest& request) {
    saveRequests << request;
    return takeFront(saveAnswers, QString());
}
QString ScriptedPrompts::chooseFolder(QWidget*, const QString& caption, const QString& startFolder) {
    folderCaptions << caption;
    folderStarts << startFolder;
    return takeFront(folderAnswers, QString());
}
std::optional<QColor> ScriptedPrompts::chooseColor(QWidget*, const QColor&) {
    return takeFront(colorAnswers, std::optional<QColor>());
}
void ScriptedPrompts::message(QWidget*, const QString& text) {
    messages << text;
    // Runs after the text is recorded, so the callback already finds it in messages.
    if (onMessage) onMessage(text);
}
SaveChoice ScriptedPrompts::askToSave(QWidget*, const QString& text) {
    saveQuestions << text;
    return takeFront(saveChoiceAnswers, SaveChoice::Discard);
}

bool ScriptedPrompts::confirm(QWidget*, const QString& text, ConfirmButtons buttons) {
    confirmations << text;
    confirmButtons << buttons;
    return takeFront(confirmAnswers, false);
}
int ScriptedPrompts::runModal(QDialog& dialog) {
    modalTitles << dialog.windowTitle();
    // Taken off the queue before it runs, so a further dialog opened from within this one gets the
    // next answer.
    auto answer = takeFront(modalAnswers, std::function<int(QDialog&)>());
    // An empty function, which is also the fallback, rejects the dialog without calling anything.
    return answer ? answer(dialog) : int(QDialog::Rejected);
}

RecordingShell::RecordingShell() : previous(setShell(this)) {}
RecordingShell::~RecordingShell() {
    setShell(previous);
}
bool RecordingShell::open(const QString& target) {
    opened << target;
    return answer;
}

TempStore::TempStore() {
    // QSettings caches the user folder per process; setPath moves it for every later store.
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, dir.path());
}
TempStore::~TempStore() = default;
QString TempStore::iniPath() const {
    return dir.path() + "/Tarvel/Kubiqo.ini";
}

// The path comes back whether or not the file could be written, so the call can stand where a path
// is expected.
QString writeFile(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    if (file.open(QIODevice::WriteOnly)) file.write(bytes);
    return path;
}
QByteArray readFile(const QString& path) {
    QFile file(path);
    // A file that cannot be opened and an empty file both give empty bytes.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void FileSizeLimit::apply(qint64 limit) {
    std::signal(SIGXFSZ, SIG_IGN);
    rlimit current{};
    getrlimit(RLIMIT_FSIZE, &current);
    // Only the soft limit is changed. Lowering the hard limit could not be undone without
    // privileges.
    current.rlim_cur = rlim_t(limit);
    setrlimit(RLIMIT_FSIZE, &current);
}

FileSizeLimit::FileSizeLimit(qint64 limit) {
    rlimit current{};
    getrlimit(RLIMIT_FSIZE, &current);
    // An unlimited value becomes -1 here and turns back into the same bits when the destructor
    // casts it again.
    previousSoft = qint64(current.rlim_cur);
    // Ignored before the limit drops: the signal's default action would end the test program at
    // the first write that is too long.
    previousHandler = std::signal(SIGXFSZ, SIG_IGN);
    current.rlim_cur = rlim_t(limit);
    setrlimit(RLIMIT_FSIZE, &current);
}

FileSizeLimit::~FileSizeLimit() {
    rlimit current{};
    getrlimit(RLIMIT_FSIZE, &current);
    current.rlim_cur = rlim_t(previousSoft);
    setrlimit(RLIMIT_FSIZE, &current);
    // Put back after the limit is raised, so no write in between can meet the old handler with the
    // small limit.
    std::signal(SIGXFSZ, previousHandler);
}

QByteArray PaddedJpeg(QByteArray jpeg, int commentBytes, int width, int height) {
    // The second marker byte of a frame header: baseline, extended or progressive. The first kind
    // found is patched; with none, the size stays as it was.
    for (const char frame : {'\xc0', '\xc1', '\xc2'}) {
        const int at = jpeg.indexOf(QByteArray("\xff") + frame);
        if (at < 0) continue;
        const char size[4] = {char(height >> 8), char(height), char(width >> 8), char(width)};
        // Marker, length and precision take five bytes; then come height and width, in this order,
        // high byte first. A height of 800 is written as 03 20.
        jpeg.replace(at + 5, 4, QByteArray(size, 4));
        break;
    }
    QByteArray comments;
    while (commentBytes > 0) {
        // A segment's 16-bit length counts its own two bytes, which leaves 65533 for the payload:
        // 100000 bytes become segments of 65533 and 34467. The four header bytes of each come on
        // top of commentBytes.
        const int payload = std::min(commentBytes, 65533);
        const char header[4] = {'\xff', '\xfe', char((payload + 2) >> 8), char(payload + 2)};
        comments += QByteArray(header, 4) + QByteArray(payload, 'c');
        commentBytes -= payload;
    }
    return jpeg.insert(2, comments);
}

QImage quarteredPhoto(int width, int height, QRgb a, QRgb b, QRgb c, QRgb d) {
    QImage photo(width, height, QImage::Format_RGB888);
    // With an odd size the middle row and column belong to the lower and right quarters: of 5
    // rows, 0 and 1 are upper.
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            photo.setPixel(x, y, y < height / 2 ? (x < width / 2 ? a : b) : (x < width / 2 ? c : d));
    return photo;
}

QImage StoredForOrientation(const QImage& shown, int orientation) {
    enum Side { Top, Bottom, Left, Right };
    static const Side rowSide[] = {Top, Top, Bottom, Bottom, Left, Right, Right, Left};
    static const Side columnSide[] = {Left, Right, Right, Left, Top, Top, Bottom, Bottom};
    // An orientation outside 1..8 is stored like the nearest valid one, so 0 gives the same
    // picture as 1.
    const int o = std::clamp(orientation, 1, 8) - 1;
    // When the stored rows run along a left or right side, width and height change places.
    const bool across = rowSide[o] == Left || rowSide[o] == Right;
    const QImage source = shown.convertToFormat(QImage::Format_RGB888);
    QImage stored(across ? shown.height() : shown.width(), across ? shown.width() : shown.height(),
                  QImage::Format_RGB888);
    // Stored row y lies y lines in from its side, stored column x x lines in from its side.
    const auto place = [&](Side side, int distance, int& u, int& v) {
        switch (side) {
        case Top:
            v = distance;
            break;
        case Bottom:
            v = shown.height() - 1 - distance;
            break;
        case Left:
            u = distance;
            break;
        case Right:
            u = shown.width() - 1 - distance;
            break;
        }
    };
    for (int y = 0; y < stored.height(); ++y)
        for (int x = 0; x < stored.width(); ++x) {
            int u = 0, v = 0;
            // One of the two sides is horizontal and the other vertical, so together they set both
            // u and v. For orientation 6 and a shown picture of 40 x 30, the stored one is 30 x
            // 40, and its pixel x 5, y 2 comes from u 37, v 5.
            place(rowSide[o], y, u, v);
            place(columnSide[o], x, u, v);
            stored.setPixel(x, y, source.pixel(u, v));
        }
    return stored;
}

QByteArray ExifOrientationSegment(int orientation, bool bigEndian) {
    QByteArray tiff;
    const auto put16 = [&](int value) {
        // Gives the high byte first for big-endian: 42 becomes 00 2A, and 2A 00 otherwise.
        const char bytes[2] = {char(bigEndian ? value >> 8 : value), char(bigEndian ? value : value >> 8)};
        tiff.append(bytes, 2);
    };
    const auto put32 = [&](uint32_t value) {
        put16(int(bigEndian ? value >> 16 : value & 0xFFFF));
        put16(int(bigEndian ? value & 0xFFFF : value >> 16));
    };
    tiff.append(bigEndian ? "MM" : "II");
    put16(42);
    put32(8); // the first directory follows the header
    put16(1); // one entry
    put16(0x0112);
    put16(3); // SHORT
    put32(1);
    put16(orientation);
    // The value field of an entry is four bytes wide; a short fills the first two, in either byte
    // order.
    put16(0);
    put32(0); // no next directory
    const QByteArray payload = QByteArray("Exif", 4) + QByteArray(2, '\0') + tiff;
    // The length counts its own two bytes but not the marker: 6 bytes of Exif header and 26 of
    // TIFF make a payload of 32 and a length of 34.
    const int length = int(payload.size()) + 2;
    return QByteArray("\xff\xe1", 2) + char(length >> 8) + char(length) + payload;
}

QString WriteOrientedJpeg(const QString& path, const QImage& shown, int orientation, bool bigEndian) {
    const QImage stored = StoredForOrientation(shown, orientation);
    // The row stride is passed along because QImage pads rows to four bytes: 30 pixels take 90
    // bytes but lie 92 apart.
    EncodeJpegFile(path, stored.constBits(), stored.width(), stored.height(), int(stored.bytesPerLine()),
                   false, 95);
    return writeFile(path, readFile(path).insert(2, ExifOrientationSegment(orientation, bigEndian)));
}

::testing::AssertionResult FittedWithMargin(const QImage& transparentPicture, int marginPercent,
                                            int tolerance) {
    const QImage picture = transparentPicture.convertToFormat(QImage::Format_ARGB32);
    // Starting values outside the picture, so the first seen pixel sets all four; right stays -1
    // when there is none.
    int left = picture.width(), right = -1, top = picture.height(), bottom = -1;
    for (int y = 0; y < picture.height(); ++y) {
        const auto* row = reinterpret_cast<const QRgb*>(picture.constScanLine(y));
        for (int x = 0; x < picture.width(); ++x)
            if (qAlpha(row[x]) >= SeenAlpha) {
                left = std::min(left, x), right = std::max(right, x);
                top = std::min(top, y), bottom = std::max(bottom, y);
            }
    }
    if (right < 0) return ::testing::AssertionFailure() << "nothing seen";
    struct Axis {
        int before, after, side;
    };
    const Axis across{left, picture.width() - 1 - right, picture.width()};
    const Axis down{top, picture.height() - 1 - bottom, picture.height()};
    // The axis the box fills to the larger share decides. A box of 640 x 300 in a picture of 800 x
    // 600 fills 0.8 of the width and 0.5 of the height, so the width is tight, and centred margins
    // of 80 pixels are 10 percent.
    const bool widthTighter =
        double(right - left + 1) / picture.width() >= double(bottom - top + 1) / picture.height();
    const Axis tight = widthTighter ? across : down, loose = widthTighter ? down : across;
    const auto percent = [](int pixels, const Axis& axis) { return 100.0 * pixels / axis.side; };
    const bool ok = percent(std::abs(tight.before - tight.after), tight) <= tolerance &&
                    std::abs(percent(tight.before, tight) - marginPercent) <= tolerance &&
                    std::abs(percent(tight.after, tight) - marginPercent) <= tolerance &&
                    percent(std::abs(loose.before - loose.after), loose) <= tolerance &&
                    percent(std::min(loose.before, loose.after), loose) >= marginPercent - tolerance &&
                    std::min({left, top, across.after, down.after}) > 0;
    auto result = ok ? ::testing::AssertionSuccess() : ::testing::AssertionFailure();
    return result << picture.width() << "x" << picture.height() << ": margins left " << across.before
                  << ", right " << across.after << ", top " << down.before << ", bottom " << down.after;
}

int AccessKeyMarks(const QString& text) {
    int count = 0;
    // Stops one short of the end, so a lone "&" in last place is no mark.
    for (int i = 0; i + 1 < text.size(); ++i)
        if (text[i] == '&') {
            if (text[i + 1] != '&') ++count;
            // Steps over the character after the "&", so the second half of "&&" is not read as a
            // new mark: "&Save && &Quit" counts 2.
            ++i;
        }
    return count;
}
