/*
 * Makes a video by piping raw frames into a separate encoder process. open() creates a temporary
 * file beside the target and starts the program on it, addFrame() writes one picture's rows into
 * the pipe, and finish() closes the pipe, waits for the exit status and renames the file into
 * place. The pipe end, the process id and the temporary name are each reset once released, so
 * abort() can run at any stage, more than once, and clean up just what is left.
 */
#include "picture/videowriter.h"

#include "picture/codecfiles.h"
#include "picture/kubiqoerror.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTemporaryFile>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace {
constexpr const char* ProgramName = "kubiqo-video";

// A pipe may take only part of the bytes, so this goes on from where the last write stopped. A
// write interrupted by a signal is tried again.
bool writeAll(int fd, const uint8_t* bytes, size_t size) {
    while (size > 0) {
        const ssize_t done = ::write(fd, bytes, size);
        if (done < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        bytes += done;
        size -= size_t(done);
    }
    return true;
}
} // namespace

QString FindVideoProgram(const QString& ownFolder) {
    const QFileInfo beside(QDir(ownFolder).filePath(QLatin1String(ProgramName)));
    // With an empty folder the name would be relative to the current directory, so that case goes
    // straight to PATH.
    if (!ownFolder.isEmpty() && beside.isFile() && beside.isExecutable()) return beside.absoluteFilePath();
    return QStandardPaths::findExecutable(QLatin1String(ProgramName));
}

QString VideoProgramMissingText() {
    return QStringLiteral("MP4 and WebM need kubiqo-video (package kubiqo-video), which is neither beside "
                          "this program nor on PATH");
}

VideoAnimationWriter::VideoAnimationWriter(const QString& program, AnimationFormat format)
    : program(program), format(format) {}

VideoAnimationWriter::~VideoAnimationWriter() {
    // After a successful finish() nothing is left for this to do.
    abort();
}

void VideoAnimationWriter::open(const QString& path, const AnimationSettings& wanted) {
    if (program.isEmpty()) throw KubiqoError(VideoProgramMissingText());
    if ((wanted.width % 2) || (wanted.height % 2))
        throw KubiqoError(QStringLiteral("A video needs an even width and height, not %1x%2")
                              .arg(wanted.width)
                              .arg(wanted.height));
    settings = wanted;
    target = path;
    const QFileInfo info(path);
    if (info.exists() && !info.isFile()) throw KubiqoError(CannotCreateFileText(path));
    {
        // In the target's own folder, so that the final rename stays within one file system.
        QTemporaryFile file(info.dir().filePath(QStringLiteral(".") + info.fileName() + QStringLiteral(".XXXXXX")));
        // The file has to outlive this object, which only reserves the name; the program writes to
        // it later.
        file.setAutoRemove(false);
        if (!file.open()) throw KubiqoError(CannotCreateFileText(path));
        temporary = file.fileName();
    }
    // The video gets the old file's permissions, or those a new file gets.
    mode_t mode = 0666;
    struct stat status;
    if (::stat(QFile::encodeName(path).constData(), &status) == 0) {
        mode = status.st_mode & 07777;
    } else {
        // The mask can only be read by setting it, so it is put back at once. With a mask of 022,
        // 0666 becomes 0644.
        const mode_t mask = ::umask(0);
        ::umask(mask);
        mode &= ~mask;
    }
    ::chmod(QFile::encodeName(temporary).constData(), mode);
    const bool webm = format == AnimationFormat::Webm;
    QList<QByteArray> arguments = {
        QFile::encodeName(program),
        "--size",
        QByteArray::number(settings.width) + 'x' + QByteArray::number(settings.height),
        "--rate",
        QByteArray::number(settings.frameRate, 'g', 12),
        "--format",
        webm ? "webm" : "mp4",
        "--quality",
        QByteArray::number(settings.quality),
    };
    if (webm && settings.transparent) arguments << "--alpha";
    arguments << "--" << QFile::encodeName(temporary);
    // These pointers lead into the buffers of `arguments`, which must stay unchanged until the
    // program has been started.
    std::vector<char*> argv;
    for (QByteArray& argument : arguments)
        argv.push_back(argument.data());
    argv.push_back(nullptr);

    int pipeEnds[2];
    // Close-on-exec keeps the write end out of the program; holding it, the program would never
    // see the end of its input. The copy made on its standard input does not inherit the flag.
    if (::pipe2(pipeEnds, O_CLOEXEC) != 0) {
        abort();
        throw KubiqoError(QStringLiteral("Cannot start kubiqo-video: no pipe"));
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipeEnds[0], STDIN_FILENO);
    // A process group of its own: Ctrl+C on a terminal reaches this program alone, which stops
    // between frames and ends the video writer itself, so nothing is left behind.
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
    posix_spawnattr_setpgroup(&attributes, 0);
    const int spawned = posix_spawn(&child, argv[0], &actions, &attributes, argv.data(), environ);
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    ::close(pipeEnds[0]);
    input = pipeEnds[1];
    // posix_spawn returns the error number itself. The process id is unspecified after a failure,
    // so it is reset before abort() could signal it.
    if (spawned != 0) {
        child = -1;
        abort();
        throw KubiqoError(QStringLiteral("Cannot start %1: %2").arg(program, QString::fromLocal8Bit(std::strerror(spawned))));
    }
    // A program that ends early closes the pipe: a write error to report, not a reason to die.
    std::signal(SIGPIPE, SIG_IGN);
}

void VideoAnimationWriter::addFrame(const uint8_t* rgba, std::ptrdiff_t stride) {
    const size_t row = size_t(settings.width) * 4;
    for (int y = 0; y < settings.height; ++y)
        if (!writeAll(input, rgba + std::ptrdiff_t(y) * stride, row)) {
            // The pipe is closed before the wait, so that a program still reading meets the end of
            // its input and can exit. The temporary file stays until abort() or the destructor.
            const int status = (::close(input), input = -1, waitForProgram());
            throw KubiqoError(status > 0 ? QStringLiteral("kubiqo-video could not write the video (status %1)").arg(status)
                                         : QStringLiteral("kubiqo-video ended before the last frame"));
        }
}

// The closed pipe tells the program that no frame follows. Waiting before closing it could block
// forever, each side waiting for the other.
void VideoAnimationWriter::finish() {
    ::close(input);
    input = -1;
    const int status = waitForProgram();
    if (status != 0) {
        abort();
        throw KubiqoError(status > 0 ? QStringLiteral("kubiqo-video could not write the video (status %1)").arg(status)
                                     : QStringLiteral("kubiqo-video was ended before the video was complete"));
    }
    // rename replaces an existing target in one step, so its old content stays until the new video
    // is complete.
    if (std::rename(QFile::encodeName(temporary).constData(), QFile::encodeName(target).constData()) != 0) {
        abort();
        throw KubiqoError(CannotCreateFileText(target));
    }
    temporary.clear();
}

int VideoAnimationWriter::waitForProgram() noexcept {
    if (child <= 0) return -1;
    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    // Once waited for, the id may be reused by the system, so it must not be signalled again.
    child = -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

void VideoAnimationWriter::abort() noexcept {
    if (input >= 0) {
        ::close(input);
        input = -1;
    }
    // The program is stopped and waited for before its file is removed, which also leaves no
    // zombie process.
    if (child > 0) {
        ::kill(child, SIGTERM);
        waitForProgram();
    }
    if (!temporary.isEmpty()) {
        ::unlink(QFile::encodeName(temporary).constData());
        temporary.clear();
    }
}
