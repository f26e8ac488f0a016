// Making a picture smaller by averaging, as a texture past the GL limit is made.
#include "picture/scaledown.h"

#include <gtest/gtest.h>
#include <numeric>
#include <random>

namespace {

std::vector<uint8_t> greyRow(std::initializer_list<int> values) {
    std::vector<uint8_t> rgba;
    for (int v : values)
        rgba.insert(rgba.end(), {uint8_t(v), uint8_t(v), uint8_t(v), 255});
    return rgba;
}

} // namespace

TEST(ScaleDown, FitsWithinTheBoundsKeepingTheAspectRatio) {
    struct Case {
        PictureSize picture, bounds, expected;
    };
    const Case cases[] = {
        {{32768, 2}, {16384, 2}, {16384, 1}},
        {{20000, 10000}, {16384, 10000}, {16384, 8192}},
        {{100, 300}, {100, 150}, {50, 150}},
        {{100000, 1}, {16384, 1}, {16384, 1}}, // never less than a pixel
        {{640, 480}, {640, 480}, {640, 480}},
    };
    for (const Case& c : cases) {
        const PictureSize fitted = FitWithinKeepingAspect(c.picture, c.bounds);
        EXPECT_EQ(fitted.width, c.expected.width) << c.picture.width << "x" << c.picture.height;
        EXPECT_EQ(fitted.height, c.expected.height) << c.picture.width << "x" << c.picture.height;
    }
}

// Each result pixel is the mean of the area it covers: whole blocks at a whole factor, a pixel
// split between two results at a factor of 1.5.
TEST(ScaleDown, EachPixelIsTheMeanOfTheAreaItCovers) {
    const std::vector<uint8_t> halves = ScaleDownRGBA(greyRow({0, 100, 200, 50}).data(), 4, 1, 2, 1);
    EXPECT_EQ(halves, greyRow({50, 125}));
    const std::vector<uint8_t> thirds = ScaleDownRGBA(greyRow({0, 100, 200}).data(), 3, 1, 2, 1);
    EXPECT_EQ(thirds, greyRow({33, 167}));
    // Two rows into one, the alpha averaged too.
    const uint8_t column[] = {10, 20, 30, 0, 30, 40, 50, 255};
    EXPECT_EQ(ScaleDownRGBA(column, 1, 2, 1, 1), (std::vector<uint8_t>{20, 30, 40, 128}));
}

// A plain colour stays exactly that colour at any factor, and the mean of a noisy picture is kept.
TEST(ScaleDown, KeepsPlainColoursAndTheMean) {
    std::vector<uint8_t> plain(97 * 61 * 4);
    for (size_t i = 0; i < plain.size(); i += 4) {
        plain[i] = 10;
        plain[i + 1] = 120;
        plain[i + 2] = 250;
        plain[i + 3] = 255;
    }
    for (const PictureSize size :
         {PictureSize{13, 7}, PictureSize{96, 60}, PictureSize{1, 1}, PictureSize{50, 61}}) {
        const std::vector<uint8_t> scaled = ScaleDownRGBA(plain.data(), 97, 61, size.width, size.height);
        ASSERT_EQ(scaled.size(), size_t(size.width) * size_t(size.height) * 4);
        for (size_t i = 0; i < scaled.size(); i += 4)
            ASSERT_EQ((std::vector<uint8_t>(scaled.begin() + long(i), scaled.begin() + long(i) + 4)),
                      (std::vector<uint8_t>{10, 120, 250, 255}))
                << size.width << "x" << size.height << " at " << i / 4;
    }
    std::mt19937 random(7);
    std::vector<uint8_t> noise(97 * 61 * 4);
    for (uint8_t& value : noise)
        value = uint8_t(random() & 0xFF);
    const std::vector<uint8_t> scaled = ScaleDownRGBA(noise.data(), 97, 61, 13, 7);
    const auto mean = [](const std::vector<uint8_t>& v) {
        return std::accumulate(v.begin(), v.end(), 0.0) / v.size();
    };
    EXPECT_NEAR(mean(scaled), mean(noise), 0.6);
}

// A mipmap level: each pixel the rounded mean of the block it covers, 2 x 2 but for the last
// row and column of an odd side, which take the row or column left over; every size down to 1 x 1.
TEST(ScaleDown, HalvingMakesTheNextMipmapLevel) {
    EXPECT_EQ(HalveRGBA(greyRow({0, 100, 200, 50}).data(), 4, 1), greyRow({50, 125}));
    EXPECT_EQ(HalveRGBA(greyRow({0, 100, 200}).data(), 3, 1), greyRow({100}));
    EXPECT_EQ(HalveRGBA(greyRow({0, 100, 201, 50, 7}).data(), 5, 1), greyRow({50, 86}));
    const uint8_t column[] = {10, 20, 30, 0, 30, 40, 50, 255};
    EXPECT_EQ(HalveRGBA(column, 1, 2), (std::vector<uint8_t>{20, 30, 40, 128}));

    std::mt19937 random(11);
    for (const PictureSize size : {PictureSize{8, 6}, PictureSize{7, 5}, PictureSize{1, 9}, PictureSize{9, 1},
                                   PictureSize{3, 3}, PictureSize{2, 2}, PictureSize{1, 1}, PictureSize{6, 7}}) {
        SCOPED_TRACE(testing::Message() << size.width << "x" << size.height);
        std::vector<uint8_t> picture(size_t(size.width) * size_t(size.height) * 4);
        for (uint8_t& value : picture)
            value = uint8_t(random() & 0xFF);
        const int halfWidth = std::max(1, size.width / 2), halfHeight = std::max(1, size.height / 2);
        const std::vector<uint8_t> half = HalveRGBA(picture.data(), size.width, size.height);
        ASSERT_EQ(half.size(), size_t(halfWidth) * size_t(halfHeight) * 4);
        // The block of the source a pixel of the result covers, along one side.
        const auto block = [](int at, int half, int whole) {
            return std::pair{std::min(2 * at, whole - 1), at == half - 1 ? whole - 1 : 2 * at + 1};
        };
        for (int y = 0; y < halfHeight; ++y)
            for (int x = 0; x < halfWidth; ++x)
                for (int c = 0; c < 4; ++c) {
                    const auto [top, bottom] = block(y, halfHeight, size.height);
                    const auto [left, right] = block(x, halfWidth, size.width);
                    double sum = 0;
                    for (int row = top; row <= bottom; ++row)
                        for (int col = left; col <= right; ++col)
                            sum += picture[(size_t(row) * size_t(size.width) + size_t(col)) * 4 + size_t(c)];
                    const double mean = sum / ((bottom - top + 1) * (right - left + 1));
                    ASSERT_NEAR(half[(size_t(y) * size_t(halfWidth) + size_t(x)) * 4 + size_t(c)], mean, 0.5)
                        << x << "," << y << " channel " << c;
                }
    }
}
