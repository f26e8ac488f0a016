/*
 * Gives picture readers and writers their file access, pixel memory and size checks. Failures to
 * open, create or allocate are thrown as KubiqoError, while writing and committing report theirs
 * by returning false.
 */
#include "gl/codecfiles.h"

#include "common/kubiqoerror.h"

#include <QDir>
#include <new>

#ifdef __linux__
#include <sys/mman.h>
#include <unistd.h>
#endif

void CheckPictureSize(uint64_t width, uint64_t height) {
    // Two 32-bit sizes cannot overflow this product. 16384 x 16384 is exactly the limit and
    // passes.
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
    // From two huge pages up, a block holds at least one whole aligned huge page wherever it
    // starts.
    if (size < 2 * hugePage) return;
    const auto pageSize = uintptr_t(sysconf(_SC_PAGESIZE));
    // madvise needs a page-aligned start. Rounding the start up and the end down leaves out pages
    // shared with neighbouring memory: with 4096-byte pages, 0x1010 becomes 0x2000.
    const uintptr_t start = (uintptr_t(data) + pageSize - 1) / pageSize * pageSize;
    const uintptr_t end = (uintptr_t(data) + size) / pageSize * pageSize;
    if (end > start) madvise(reinterpret_cast<void*>(start), end - start, MADV_HUGEPAGE);
#else
    (void)data;
    (void)size;
#endif
}

PixelBlock AllocateRGBA(int width, int height) {
    // Tested before the casts, which would turn a negative size into a huge one.
    if (width <= 0 || height <= 0) return {};
    CheckPictureSize(uint64_t(width), uint64_t(height));
    try {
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
    // An empty file is no error: data() stays null and size() is 0.
    if (length == 0) return;
    if (const uchar* mapped = file.map(0, file.size())) {
        // The mapping lasts only while the QFile member lives, so the bytes must not be used after
        // this object is gone.
        bytes = mapped;
        return;
    }
    // Not every file can be mapped (pipes, some file systems): read it instead.
    copy = file.readAll();
    bytes = reinterpret_cast<const uint8_t*>(copy.constData());
    // The length is taken again, as the read may deliver another number of bytes than the size
    // announced.
    length = size_t(copy.size());
}

QString CannotCreateFileText(const QString& path) {
    return QStringLiteral("Cannot create file %1").arg(QDir::toNativeSeparators(path));
}

OutputFile::OutputFile(const QString& path) : target(path), file(path) {
    if (!file.open(QIODevice::WriteOnly)) throw KubiqoError(CannotCreateFileText(path));
}

bool OutputFile::write(const void* data, size_t size) {
    // A short write and the -1 of a failed one both compare unequal.
    return file.write(static_cast<const char*>(data), qint64(size)) == qint64(size);
}

bool OutputFile::commit() {
    return file.commit();
}
