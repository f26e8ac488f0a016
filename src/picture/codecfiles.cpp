/*
 * Guards and moves the bytes of picture files: size limits checked before allocation, whole-file
 * input, and output that is put in place only when complete. Opening an output by name first tries
 * the write-through route for pipes and devices, which uses `direct`; other names get a temporary
 * that commit() renames into place. That temporary is a QSaveFile, or one made here and also
 * written through `direct` when Qt cannot spell the name. A failed write sticks in `failed`, and
 * commit() then drops the output.
 */
#include "picture/codecfiles.h"

#include "picture/kubiqoerror.h"

#include <QDir>
#include <QFileInfo>
#include <new>

#include <cerrno>
#include <cstdio>
#include <cstdlib>

#ifdef __linux__
#include <sys/mman.h>
#endif
#ifdef Q_OS_UNIX
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif
#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#endif

void CheckPictureSize(uint64_t width, uint64_t height) {
    // The limit itself passes: 16384 x 16384 is exactly 2^28 pixels, while 16385 x 16384 throws.
    if (width * height > MaxPicturePixels)
        throw KubiqoError(QStringLiteral("Image too large (%1 x %2 pixels)").arg(width).arg(height));
}

void CheckPixelsFitFile(const char* format, uint64_t width, uint64_t height, uint64_t leastBytes,
                        uint64_t fileBytes) {
    if (leastBytes > fileBytes)
        throw KubiqoError(QStringLiteral("Damaged %1 file: %2 x %3 pixels cannot be held in %4 bytes")
                              .arg(QLatin1String(format))
                              .arg(width)
                              .arg(height)
                              .arg(fileBytes));
}

void PreferHugePages(void* data, size_t size) {
#if defined(__linux__) && defined(MADV_HUGEPAGE)
    constexpr size_t hugePage = size_t(2) << 20;
    // From 4 MiB on, a block holds at least one whole aligned 2 MiB page wherever it starts; a
    // smaller one may hold none.
    if (size < 2 * hugePage) return;
    const auto pageSize = uintptr_t(sysconf(_SC_PAGESIZE));
    // madvise needs a page-aligned start, so the range shrinks inward to whole pages: with
    // 4096-byte pages, a block at address 4112 is advised from 8192. The result is ignored because
    // the block works the same without huge pages.
    const uintptr_t start = (uintptr_t(data) + pageSize - 1) / pageSize * pageSize;
    const uintptr_t end = (uintptr_t(data) + size) / pageSize * pageSize;
    if (end > start) madvise(reinterpret_cast<void*>(start), end - start, MADV_HUGEPAGE);
#else
    (void)data;
    (void)size;
#endif
}

PixelBlock AllocateRGBA(int width, int height) {
    if (width <= 0 || height <= 0) return {};
    CheckPictureSize(uint64_t(width), uint64_t(height));
    try {
        // The check above caps this product at 2^28 x 4 bytes, 1 GiB, so it cannot wrap.
        return PixelBlock(size_t(width) * size_t(height) * 4u);
    } catch (const std::bad_alloc&) {
        throw KubiqoError(QStringLiteral("Out of memory"));
    }
}

InputFileBytes::InputFileBytes(const QString& path) : file(path) {
    if (!file.open(QIODevice::ReadOnly))
        throw KubiqoError(QStringLiteral("Cannot open file %1. %2")
                              .arg(QDir::toNativeSeparators(path), file.errorString()));
    length = size_t(file.size());
    // An empty file leaves the pointer null and the length 0.
    if (length == 0) return;
    // The mapping belongs to `file`, so the bytes are valid only while this object lives.
    if (const uchar* mapped = file.map(0, file.size())) {
        bytes = mapped;
        return;
    }
    // Not every file can be mapped (pipes, some file systems): read it instead.
    copy = file.readAll();
    bytes = reinterpret_cast<const uint8_t*>(copy.constData());
    length = size_t(copy.size());
}

QString CannotCreateFileText(const QString& path) {
    return QStringLiteral("Cannot create file %1").arg(QDir::toNativeSeparators(path));
}

QString StreamWriteErrorText() {
    return QStringLiteral("Stream write error");
}

OutputFile::OutputFile(const QString& path) : target(path) {
    open(QFile::encodeName(path));
}

OutputFile::OutputFile(const QByteArray& nativeName) : target(QFile::decodeName(nativeName)) {
    open(nativeName);
}

OutputFile::OutputFile(StandardOutputTag) : target(QStringLiteral("standard output")) {
    // Text that stdio still holds goes out first, so it cannot land behind the picture's bytes.
    std::fflush(stdout);
#ifdef _WIN32
    const int fd = _fileno(stdout);
    // In text mode Windows would turn each byte 10 into 13 10 and spoil binary data.
    _setmode(fd, _O_BINARY);
#else
    const int fd = STDOUT_FILENO;
#endif
    if (!direct.open(fd, QIODevice::WriteOnly, QFileDevice::DontCloseHandle))
        throw KubiqoError(CannotCreateFileText(target));
}

OutputFile::~OutputFile() {
    abandon();
}

void OutputFile::open(const QByteArray& nativeName) {
    if (!openThrough(nativeName)) openReplacement(nativeName);
}

// True when the name exists and is neither a regular file nor a folder: it was opened as it is.
bool OutputFile::openThrough(const QByteArray& nativeName) {
#ifdef Q_OS_UNIX
    struct stat status;
    // stat follows links, so a link to a pipe counts as a pipe. A missing name, a regular file and
    // a folder go on to openReplacement().
    if (::stat(nativeName.constData(), &status) != 0 || S_ISREG(status.st_mode) || S_ISDIR(status.st_mode))
        return false;
    const int fd = ::open(nativeName.constData(), O_WRONLY | O_CLOEXEC);
    if (fd < 0 || !direct.open(fd, QIODevice::WriteOnly, QFileDevice::AutoCloseHandle)) {
        if (fd >= 0) ::close(fd);
        throw KubiqoError(CannotCreateFileText(target));
    }
#else
    const QFileInfo info(target);
    if (!info.exists() || info.isFile() || info.isDir()) return false;
    direct.setFileName(target);
    if (!direct.open(QIODevice::WriteOnly)) throw KubiqoError(CannotCreateFileText(target));
#endif
    return true;
}

void OutputFile::openReplacement(const QByteArray& nativeName) {
    // A name that is not valid in Qt's file name encoding does not survive decoding and encoding
    // again, and QSaveFile would then create a file under another name.
    if (QFile::encodeName(target) == nativeName) {
        replacement = std::make_unique<QSaveFile>(target);
        if (!replacement->open(QIODevice::WriteOnly)) throw KubiqoError(CannotCreateFileText(target));
        return;
    }
#ifdef Q_OS_UNIX
    // Qt would spell this name differently: a temporary file of our own beside the file a link
    // leads to, renamed over it, as QSaveFile does.
    ownTarget = nativeName;
    struct stat status;
    if (::lstat(nativeName.constData(), &status) == 0 && S_ISLNK(status.st_mode)) {
        if (char* real = ::realpath(nativeName.constData(), nullptr)) {
            // Renaming over the link would replace the link and leave the file behind it
            // unchanged. If realpath fails, as for a dangling link, the link's own name stays the
            // target.
            ownTarget = real;
            std::free(real);
        }
    }
    const int slash = ownTarget.lastIndexOf('/');
    // Staying in the target's folder keeps the rename within one file system. For "out/a.gif"
    // slash is 3 and the template is "out/.kubiqo-XXXXXX"; without a slash the prefix is empty,
    // meaning the current folder.
    QByteArray temporary = ownTarget.left(slash + 1) + ".kubiqo-XXXXXX";
    const int fd = ::mkostemp(temporary.data(), O_CLOEXEC);
    if (fd < 0) throw KubiqoError(CannotCreateFileText(target));
    ownTemporary = temporary;
    // mkostemp makes the file private; give it what a file made in the ordinary way would have.
    mode_t mode;
    if (::stat(ownTarget.constData(), &status) == 0) {
        mode = status.st_mode & 07777;
    } else {
        // umask can only be read by setting it, so it is put back at once. A mask of 022 turns
        // 0666 into 0644.
        const mode_t mask = ::umask(0);
        ::umask(mask);
        mode = 0666 & ~mask;
    }
    ::fchmod(fd, mode);
    if (!direct.open(fd, QIODevice::WriteOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        throw KubiqoError(CannotCreateFileText(target));
    }
#else
    throw KubiqoError(CannotCreateFileText(target));
#endif
}

QFileDevice& OutputFile::device() {
    if (replacement) return *replacement;
    return direct;
}

bool OutputFile::write(const void* data, size_t size) {
    if (failed) return false;
    if (device().write(static_cast<const char*>(data), qint64(size)) != qint64(size)) failed = true;
    return !failed;
}

// Drops what was written: a temporary file goes, a file written through stays as it is.
void OutputFile::abandon() {
    if (replacement) replacement->cancelWriting();
    if (!ownTemporary.isEmpty()) {
        direct.close();
#ifdef Q_OS_UNIX
        ::unlink(ownTemporary.constData());
#endif
        ownTemporary.clear();
    }
}

bool OutputFile::commit() {
    // QSaveFile keeps small writes in its buffer, and its commit() renames the file into place
    // even when that buffer could not be written: flush first and look at the result.
    QFileDevice& file = device();
    if (!failed && (!file.flush() || file.error() != QFileDevice::NoError)) failed = true;
#ifdef Q_OS_UNIX
    // Syncing before the rename keeps a crash from leaving the name on content that never reached
    // the disk. EINVAL means the descriptor cannot be synced and does not count as a failure.
    if (!failed && !ownTemporary.isEmpty() && ::fsync(direct.handle()) != 0 && errno != EINVAL) failed = true;
#endif
    if (failed) {
        abandon();
        return false;
    }
    if (replacement) return replacement->commit();
    direct.close();
    if (direct.error() != QFileDevice::NoError) {
        failed = true;
        abandon();
        return false;
    }
#ifdef Q_OS_UNIX
    if (!ownTemporary.isEmpty()) {
        const bool renamed = ::rename(ownTemporary.constData(), ownTarget.constData()) == 0;
        if (!renamed) ::unlink(ownTemporary.constData());
        // Cleared on either outcome, so abandon() has nothing left to unlink. `failed` stays false
        // when the rename fails, which makes errorText() report a file that cannot be created.
        ownTemporary.clear();
        return renamed;
    }
#endif
    return true;
}

QString OutputFile::errorText() const {
    return failed ? StreamWriteErrorText() : CannotCreateFileText(target);
}
