#include "support/testsupport.h"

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
    auto answer = takeFront(modalAnswers, std::function<int(QDialog&)>());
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

QString writeFile(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    if (file.open(QIODevice::WriteOnly)) file.write(bytes);
    return path;
}
QByteArray readFile(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void FileSizeLimit::apply(qint64 limit) {
    std::signal(SIGXFSZ, SIG_IGN);
    rlimit current{};
    getrlimit(RLIMIT_FSIZE, &current);
    current.rlim_cur = rlim_t(limit);
    setrlimit(RLIMIT_FSIZE, &current);
}

FileSizeLimit::FileSizeLimit(qint64 limit) {
    rlimit current{};
    getrlimit(RLIMIT_FSIZE, &current);
    previousSoft = qint64(current.rlim_cur);
    previousHandler = std::signal(SIGXFSZ, SIG_IGN);
    current.rlim_cur = rlim_t(limit);
    setrlimit(RLIMIT_FSIZE, &current);
}

FileSizeLimit::~FileSizeLimit() {
    rlimit current{};
    getrlimit(RLIMIT_FSIZE, &current);
    current.rlim_cur = rlim_t(previousSoft);
    setrlimit(RLIMIT_FSIZE, &current);
    std::signal(SIGXFSZ, previousHandler);
}

QByteArray PaddedJpeg(QByteArray jpeg, int commentBytes, int width, int height) {
    for (const char frame : {'\xc0', '\xc1', '\xc2'}) {
        const int at = jpeg.indexOf(QByteArray("\xff") + frame);
        if (at < 0) continue;
        const char size[4] = {char(height >> 8), char(height), char(width >> 8), char(width)};
        jpeg.replace(at + 5, 4, QByteArray(size, 4));
        break;
    }
    QByteArray comments;
    while (commentBytes > 0) {
        const int payload = std::min(commentBytes, 65533);
        const char header[4] = {'\xff', '\xfe', char((payload + 2) >> 8), char(payload + 2)};
        comments += QByteArray(header, 4) + QByteArray(payload, 'c');
        commentBytes -= payload;
    }
    return jpeg.insert(2, comments);
}

QImage quarteredPhoto(int width, int height, QRgb a, QRgb b, QRgb c, QRgb d) {
    QImage photo(width, height, QImage::Format_RGB888);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            photo.setPixel(x, y, y < height / 2 ? (x < width / 2 ? a : b) : (x < width / 2 ? c : d));
    return photo;
}
