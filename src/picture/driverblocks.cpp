#include "picture/driverblocks.h"

#include "picture/codecfiles.h"

#include <atomic>
#include <cerrno>
#include <cstddef>

#if defined(__linux__) && defined(__GLIBC__)
#include <dlfcn.h>

namespace {
std::atomic<bool> adviceOn{false};
constexpr size_t HugePage = size_t(2) << 20;
// A framebuffer of 1920 x 1080 pixels takes two blocks of ~8 MB (colour, depth and stencil).
constexpr size_t AdvisedFrom = size_t(4) << 20;

using PosixMemalign = int (*)(void**, size_t, size_t);

PosixMemalign nextPosixMemalign() {
    static const PosixMemalign next = reinterpret_cast<PosixMemalign>(dlsym(RTLD_NEXT, "posix_memalign"));
    return next;
}
} // namespace

extern "C" int posix_memalign(void** result, size_t alignment, size_t size) {
    const PosixMemalign next = nextPosixMemalign();
    if (!next) return ENOMEM;
    const bool advised = size >= AdvisedFrom && adviceOn.load(std::memory_order_relaxed);
    // An advised block starts on a huge page, so that huge pages can back all of it but its tail.
    const int status = next(result, advised && alignment < HugePage ? HugePage : alignment, size);
    if (status == 0 && advised) PreferHugePages(*result, size);
    return status;
}

void AdviseHugePagesForDriverBlocks() {
    nextPosixMemalign();
    adviceOn.store(true);
}
#else
void AdviseHugePagesForDriverBlocks() {}
#endif
