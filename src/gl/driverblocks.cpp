/*
 * Puts its own posix_memalign in front of the C library's, so that large aligned blocks can be
 * advised to use huge pages. Each request is passed on, and advice follows only once it has been
 * switched on.
 */
#include "gl/driverblocks.h"

#include "gl/codecfiles.h"

#include <atomic>
#include <cerrno>
#include <cstddef>

#if defined(__linux__) && defined(__GLIBC__)
#include <dlfcn.h>

namespace {
std::atomic<bool> adviceOn{false};
constexpr size_t AdvisedFrom = size_t(8) << 20;

using PosixMemalign = int (*)(void**, size_t, size_t);

PosixMemalign nextPosixMemalign() {
    static const PosixMemalign next = reinterpret_cast<PosixMemalign>(dlsym(RTLD_NEXT, "posix_memalign"));
    return next;
}
} // namespace

extern "C" int posix_memalign(void** result, size_t alignment, size_t size) {
    const PosixMemalign next = nextPosixMemalign();
    if (!next) return ENOMEM;
    const int status = next(result, alignment, size);
    // Relaxed is enough: a thread seeing the flag late merely misses a hint.
    if (status == 0 && size >= AdvisedFrom && adviceOn.load(std::memory_order_relaxed))
        PreferHugePages(*result, size);
    return status;
}

void AdviseHugePagesForDriverBlocks() {
    nextPosixMemalign();
    adviceOn.store(true);
}
#else
void AdviseHugePagesForDriverBlocks() {}
#endif
