// The driver's large blocks: once the advice is on, blocks of 4 MB and more from posix_memalign
// start on a huge page and are advised to use huge pages; smaller ones are left as they were.
#include "picture/driverblocks.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QList>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#ifdef __linux__
namespace {
constexpr size_t HugePage = size_t(2) << 20;

// The flags of the mapping that holds the address, from /proc/self/smaps ("" when not found).
QByteArray mappingFlags(const void* address) {
    QFile smaps(QStringLiteral("/proc/self/smaps"));
    if (!smaps.open(QIODevice::ReadOnly)) return {};
    const auto at = uintptr_t(address);
    bool inside = false;
    for (const QByteArray& line : smaps.readAll().split('\n')) {
        const int dash = line.indexOf('-'), space = line.indexOf(' ');
        if (dash > 0 && space > dash && !line.startsWith("VmFlags")) {
            bool okStart = false, okEnd = false;
            const uintptr_t start = line.left(dash).toULongLong(&okStart, 16);
            const uintptr_t end = line.mid(dash + 1, space - dash - 1).toULongLong(&okEnd, 16);
            if (okStart && okEnd) inside = start <= at && at < end;
        } else if (inside && line.startsWith("VmFlags:")) {
            return line.mid(8);
        }
    }
    return {};
}

bool advisedHuge(const void* address) {
    return mappingFlags(address).split(' ').contains("hg");
}
} // namespace

TEST(DriverBlocks, LargeBlocksStartOnAHugePageAndAreAdvised) {
    AdviseHugePagesForDriverBlocks();
    // A 1920 x 1080 framebuffer's colour buffer, a 24 MP texture, and a block below the advice.
    const struct {
        size_t size;
        bool advised;
    } cases[] = {{size_t(1920) * 1088 * 4, true}, {size_t(6000) * 4000 * 4, true}, {size_t(1) << 20, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.size);
        void* block = nullptr;
        ASSERT_EQ(posix_memalign(&block, 64, c.size), 0);
        ASSERT_NE(block, nullptr);
        std::memset(block, 0x5a, c.size); // the whole block is there
        EXPECT_EQ(static_cast<const uint8_t*>(block)[c.size - 1], 0x5a);
        if (c.advised) {
            EXPECT_EQ(uintptr_t(block) % HugePage, 0u) << "does not start on a huge page";
#ifndef __SANITIZE_ADDRESS__
            EXPECT_TRUE(advisedHuge(block)) << "not advised to use huge pages";
#endif
        } else {
            EXPECT_EQ(uintptr_t(block) % 64, 0u);
            EXPECT_FALSE(advisedHuge(block));
        }
        std::free(block);
    }
}
#endif
