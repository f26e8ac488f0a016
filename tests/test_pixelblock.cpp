// The pixel block: never zero-filled, large blocks mapped on huge-page boundaries, and the last
// large block given back reused for the next one of its size.
#include "picture/pixelblock.h"
#include "scene/glbmp.h"

#include <gtest/gtest.h>
#include <memory>

#include <QFile>

#include <cstring>
#include <unistd.h>

namespace {
constexpr size_t Photo = size_t(6000) * 4000 * 4; // a 24 MP picture as RGBA
constexpr size_t HugePage = size_t(2) << 20;
// What else the process may gain while a test runs (allocator arenas, a sanitizer's shadow and
// quarantine), far below the 91 MiB of a photo's block still held.
constexpr long Slack = 32;

// The process's resident memory in MiB, from /proc/self/statm.
long residentMiB() {
    QFile statm(QStringLiteral("/proc/self/statm"));
    if (!statm.open(QIODevice::ReadOnly)) return -1;
    const QList<QByteArray> fields = statm.readAll().split(' ');
    return fields.size() > 1 ? long(fields[1].toLongLong() * sysconf(_SC_PAGESIZE) / (1024 * 1024)) : -1;
}
} // namespace

TEST(PixelBlock, SizesMovesAndCompares) {
    PixelBlock block(5);
    EXPECT_EQ(block.size(), 5u);
    std::memcpy(block.data(), "abcde", 5);
    EXPECT_EQ(block, (std::vector<uint8_t>{'a', 'b', 'c', 'd', 'e'}));
    EXPECT_NE(block, (std::vector<uint8_t>{'a', 'b', 'c', 'd'}));

    PixelBlock moved(std::move(block));
    EXPECT_TRUE(block.empty());
    EXPECT_EQ(moved.size(), 5u);
    PixelBlock other(5);
    std::memcpy(other.data(), "abcde", 5);
    EXPECT_EQ(moved, other);
    other[4] = 'x';
    EXPECT_NE(moved, other);

    moved.clear();
    EXPECT_TRUE(moved.empty());
    EXPECT_EQ(moved.data(), nullptr);
    EXPECT_EQ(moved, PixelBlock());
}

#ifdef __linux__
TEST(PixelBlock, LargeBlocksStartOnAHugePage) {
    ASSERT_TRUE(PixelBlock::isMapped(Photo));
    EXPECT_FALSE(PixelBlock::isMapped(size_t(640) * 480 * 4));
    PixelBlock block(Photo);
    EXPECT_EQ(uintptr_t(block.data()) % HugePage, 0u);
    block[Photo - 1] = 7; // the whole length is usable
    EXPECT_EQ(block[Photo - 1], 7);
}

// The next photo of the same size takes the block of the last one, pages and content as they
// were: nothing is cleared that the decoder overwrites anyway.
TEST(PixelBlock, ABlockOfTheSameSizeIsReusedUncleared) {
    PixelBlock::releaseSpare();
    uint8_t* first = nullptr;
    {
        PixelBlock block(Photo);
        first = block.data();
        std::memset(block.data(), 0xAB, Photo);
    }
    PixelBlock again(Photo);
    EXPECT_EQ(again.data(), first);
    EXPECT_EQ(again[0], 0xAB);
    EXPECT_EQ(again[Photo / 2], 0xAB);

    // Asking for the same size keeps the block; another size gets another one.
    again.resize(Photo);
    EXPECT_EQ(again.data(), first);
    PixelBlock smaller(Photo / 4);
    EXPECT_NE(smaller.data(), first);
}

TEST(PixelBlock, PictureObjectsReuseTheirBlockForTheSameSize) {
    PixelBlock::releaseSpare();
    TGLBMP picture;
    picture.AllocatePixels(6000, 4000);
    const uint8_t* block = picture.Pixels.data();
    picture.AllocatePixels(6000, 4000);
    EXPECT_EQ(picture.Pixels.data(), block);
    EXPECT_EQ(picture.Pixels.size(), Photo);
    picture.AllocatePixels(0, 0);
    EXPECT_FALSE(picture.hasPixels());
}

// A photo replaced by one of another size: the old block is not kept for a size nobody asks for,
// whether the new one is large (mapped too) or small, and whichever goes first.
TEST(PixelBlock, ABlockOfAnotherSizeThanTheLastAskedForIsGivenBack) {
    const struct {
        const char* what;
        size_t next;
    } cases[] = {{"a small photo", size_t(640) * 480 * 4}, {"a large one", Photo / 4}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        PixelBlock::releaseSpare();
        const long before = residentMiB();
        ASSERT_GT(before, 0);
        auto old = std::make_unique<PixelBlock>(Photo);
        std::memset(old->data(), 0x5A, Photo); // every page in use
        ASSERT_GE(residentMiB() - before, 80);
        PixelBlock next(c.next);
        std::memset(next.data(), 0x33, c.next);
        old.reset();
        EXPECT_LT(residentMiB() - before, long(c.next >> 20) + Slack) << "the old block is still held";
    }
    // Another size asked for gives back a block kept before.
    PixelBlock::releaseSpare();
    const long before = residentMiB();
    {
        PixelBlock kept(Photo);
        std::memset(kept.data(), 0x5A, Photo);
    }
    ASSERT_GE(residentMiB() - before, 80) << "the block of the size last asked for is kept";
    PixelBlock small(64);
    EXPECT_LT(residentMiB() - before, Slack);
}
#endif
