#include "picture/pixelblock.h"

#include <cstring>
#include <mutex>
#include <new>
#include <utility>

#ifdef __linux__
#include <sys/mman.h>
#endif

namespace {

constexpr size_t HugePage = size_t(2) << 20;

size_t roundUp(size_t value, size_t step) {
    return (value + step - 1) / step * step;
}

size_t reservedFor(size_t size) {
    return PixelBlock::isMapped(size) ? roundUp(size, HugePage) : size;
}

uint8_t* mapBlock(size_t reserved) {
#ifdef __linux__
    // One huge page more than needed, then both ends trimmed so that the block starts on a
    // huge-page boundary: only whole, aligned huge pages can back it.
    const size_t span = reserved + HugePage;
    void* mapped = mmap(nullptr, span, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (mapped == MAP_FAILED) throw std::bad_alloc();
    const uintptr_t start = uintptr_t(mapped);
    const uintptr_t aligned = roundUp(start, HugePage);
    const uintptr_t blockEnd = aligned + reserved, spanEnd = start + span;
    if (aligned > start) munmap(mapped, aligned - start);
    if (spanEnd > blockEnd) munmap(reinterpret_cast<void*>(blockEnd), spanEnd - blockEnd);
#ifdef MADV_HUGEPAGE
    // Only advice: where huge pages are off or used up, the block is simply made of small ones.
    madvise(reinterpret_cast<void*>(aligned), reserved, MADV_HUGEPAGE);
#endif
    return reinterpret_cast<uint8_t*>(aligned);
#else
    (void)reserved;
    throw std::bad_alloc();
#endif
}

void unmapBlock(uint8_t* bytes, size_t reserved) {
#ifdef __linux__
    munmap(bytes, reserved);
#else
    (void)bytes;
    (void)reserved;
#endif
}

// A mapped block given back, kept for the next block of the same size: a photo replaced by one
// of the same size then costs no fresh pages at all. It is kept only when it has the size last
// asked for (the photo that replaced it has that size, so the next one may well have it too),
// and given back as soon as a block of another size is asked for: a photo replaced by one of
// another size leaves nothing behind. One block at most, so the memory it holds stays bounded.
class SpareBlock {
  public:
    // The kept block when it has this size (nullptr otherwise); asked for every block, mapped or not.
    uint8_t* take(size_t reserved) {
        uint8_t* dropped = nullptr;
        size_t droppedSize = 0;
        uint8_t* taken = nullptr;
        {
            std::lock_guard<std::mutex> lock(mutex);
            lastAsked = reserved;
            if (bytes && size == reserved) {
                taken = bytes;
            } else {
                dropped = bytes;
                droppedSize = size;
            }
            bytes = nullptr;
            size = 0;
        }
        if (dropped) unmapBlock(dropped, droppedSize);
        return taken;
    }

    // Keeps a block given back when it has the size last asked for; any other goes back at once.
    void keep(uint8_t* block, size_t reserved) {
        uint8_t* dropped = block;
        size_t droppedSize = reserved;
        {
            std::lock_guard<std::mutex> lock(mutex);
            if (block && reserved == lastAsked) {
                std::swap(dropped, bytes);
                std::swap(droppedSize, size);
            }
        }
        if (dropped) unmapBlock(dropped, droppedSize);
    }

    void release() {
        uint8_t* dropped = nullptr;
        size_t droppedSize = 0;
        {
            std::lock_guard<std::mutex> lock(mutex);
            std::swap(dropped, bytes);
            std::swap(droppedSize, size);
        }
        if (dropped) unmapBlock(dropped, droppedSize);
    }

  private:
    std::mutex mutex;
    uint8_t* bytes = nullptr;
    size_t size = 0;
    size_t lastAsked = 0;
};

SpareBlock& spare() {
    static SpareBlock block;
    return block;
}

uint8_t* allocate(size_t reserved) {
    // Every size is announced to the kept block, so that one of another size goes back now.
    if (uint8_t* reused = spare().take(reserved)) return reused;
    return PixelBlock::isMapped(reserved) ? mapBlock(reserved)
                                          : static_cast<uint8_t*>(::operator new(reserved));
}

void release(uint8_t* bytes, size_t reserved) {
    if (!bytes) return;
    if (PixelBlock::isMapped(reserved))
        spare().keep(bytes, reserved);
    else
        ::operator delete(bytes);
}

} // namespace

bool PixelBlock::isMapped(size_t size) noexcept {
#ifdef __linux__
    // Smaller blocks would not fill two huge pages: the ordinary allocator serves them well.
    return size >= 2 * HugePage;
#else
    (void)size;
    return false;
#endif
}

void PixelBlock::releaseSpare() noexcept {
    spare().release();
}

PixelBlock::PixelBlock(size_t size) {
    resize(size);
}

PixelBlock::~PixelBlock() {
    clear();
}

PixelBlock::PixelBlock(PixelBlock&& other) noexcept {
    swap(other);
}

PixelBlock& PixelBlock::operator=(PixelBlock&& other) noexcept {
    if (this != &other) {
        clear();
        swap(other);
    }
    return *this;
}

void PixelBlock::resize(size_t size) {
    if (size == length) return;
    const size_t wanted = reservedFor(size);
    if (size > 0 && wanted == reserved) {
        // Same allocation: keep the block (and its pages).
        length = size;
        return;
    }
    clear();
    if (size == 0) return;
    bytes = allocate(wanted);
    length = size;
    reserved = wanted;
}

void PixelBlock::clear() noexcept {
    release(bytes, reserved);
    bytes = nullptr;
    length = 0;
    reserved = 0;
}

void PixelBlock::swap(PixelBlock& other) noexcept {
    std::swap(bytes, other.bytes);
    std::swap(length, other.length);
    std::swap(reserved, other.reserved);
}

namespace {
bool sameBytes(const uint8_t* a, size_t aSize, const uint8_t* b, size_t bSize) {
    return aSize == bSize && (aSize == 0 || std::memcmp(a, b, aSize) == 0);
}
} // namespace

bool operator==(const PixelBlock& a, const PixelBlock& b) {
    return sameBytes(a.data(), a.size(), b.data(), b.size());
}

bool operator==(const PixelBlock& a, const std::vector<uint8_t>& b) {
    return sameBytes(a.data(), a.size(), b.data(), b.size());
}
