// The spine found in a wrap cover's pixels: made covers with a spine of a colour of its own (plain,
// under text and grain, blurred), and pictures without a spine that stands out, which leave the
// box's guess.
#include "scene/bookfaces.h"
#include "scene/glbmp.h"
#include "scene/spinefinder.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cstring>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <optional>
#include <ostream>
#include <random>
#include <string>
#include <vector>

std::ostream& operator<<(std::ostream& out, const SpineEdges& spine) {
    return out << "{" << spine.left << ", " << spine.right << "}";
}
void PrintTo(const SpineEdges& spine, std::ostream* out) {
    *out << spine;
}

namespace {
using Rgb = std::array<int, 3>;
const Rgb BackGreen{20, 160, 40}, SpineRed{200, 20, 20}, FrontBlue{20, 40, 200};
const Rgb Paper{235, 230, 220}, Ink{30, 30, 30}, DarkSpine{120, 20, 40}, White{250, 250, 250};

// A picture painted column by column and row by row.
using Painter = std::function<Rgb(int x, int y)>;
void paint(TGLBMP& picture, int width, int height, const Painter& colourAt) {
    picture.AllocatePixels(width, height);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const Rgb c = colourAt(x, y);
            uint8_t* p = picture.Pixels.data() + (size_t(y) * size_t(width) + size_t(x)) * 4;
            for (int i = 0; i < 3; ++i)
                p[i] = uint8_t(std::clamp(c[size_t(i)], 0, 255));
            p[3] = 255;
        }
}

// Back, spine and front side by side: the spine from column `left` up to `right`.
Painter threeParts(int left, int right, Rgb back = BackGreen, Rgb spine = SpineRed, Rgb front = FrontBlue) {
    return [=](int x, int) { return x < left ? back : x < right ? spine : front; };
}

// Lines of "words" (runs of letter strokes) between columns `from` and `to`, on `under`.
Painter withText(Painter under, int from, int to, Rgb ink, unsigned seed) {
    // Each text line is 8 rows of letters in every 18; the strokes are laid out once per line.
    auto strokes = std::make_shared<std::vector<std::vector<bool>>>();
    std::mt19937 random(seed);
    const int lines = 400;
    for (int line = 0; line < lines; ++line) {
        std::vector<bool> inked(size_t(to - from), false);
        for (int x = int(random() % 20); x < to - from;) {
            const int word = 10 + int(random() % 50);
            for (int end = std::min(to - from, x + word); x < end;) {
                const int stroke = 1 + int(random() % 3), gap = 1 + int(random() % 4);
                for (int i = x; i < std::min(end, x + stroke); ++i)
                    inked[size_t(i)] = true;
                x += stroke + gap;
            }
            x += 6 + int(random() % 10);
        }
        strokes->push_back(std::move(inked));
    }
    return [=](int x, int y) {
        const int line = y / 18;
        if (x < from || x >= to || y % 18 >= 8 || line >= lines) return under(x, y);
        return (*strokes)[size_t(line)][size_t(x - from)] ? ink : under(x, y);
    };
}

// Camera grain: every channel off by up to `amount` either way.
Painter withGrain(Painter under, int amount, unsigned seed) {
    return [=](int x, int y) {
        // A hash of the place, so the grain does not depend on the order of painting.
        std::seed_seq place{unsigned(x), unsigned(y), seed};
        std::array<uint32_t, 3> values;
        place.generate(values.begin(), values.end());
        Rgb c = under(x, y);
        for (size_t i = 0; i < 3; ++i)
            c[i] += int(values[i] % uint32_t(2 * amount + 1)) - amount;
        return c;
    };
}

// The colours either side of each edge blended over two columns, as a scaled or JPEG cover has it.
Painter blurredAcross(int left, int right) {
    const Painter sharp = threeParts(left, right);
    return [=](int x, int y) {
        if (x != left && x != right) return sharp(x, y);
        const Rgb a = sharp(x - 1, y), b = sharp(x, y);
        return Rgb{(a[0] + b[0]) / 2, (a[1] + b[1]) / 2, (a[2] + b[2]) / 2};
    };
}

struct CoverCase {
    std::string name;
    int width, height;
    Painter colourAt;
    std::optional<SpineEdges> expected; // nothing: no spine stands out
    int slack = 0;                      // columns an edge found may be off
};

void PrintTo(const CoverCase& cover, std::ostream* out) {
    *out << cover.name;
}

std::vector<CoverCase> coverCases() {
    std::vector<CoverCase> cases;
    // Spines of 30, 180 and 400 pixels between a green back and a blue front.
    cases.push_back({"thin spine", 2 * 1200 + 30, 300, threeParts(1200, 1230), SpineEdges{1200, 1230}});
    cases.push_back({"spine of 180", 2 * 900 + 180, 400, threeParts(900, 1080), SpineEdges{900, 1080}});
    cases.push_back({"spine of 400", 2 * 800 + 400, 500, threeParts(800, 1200), SpineEdges{800, 1200}});
    // An odd remainder: the front a column wider than the back, as CentredSpine lays it out.
    cases.push_back(
        {"front a column wider", 700 + 61 + 701, 200, threeParts(700, 761), SpineEdges{700, 761}});
    // Back and front a few columns apart in width still count as symmetric.
    cases.push_back(
        {"back 4 columns wider", 1004 + 150 + 1000, 200, threeParts(1004, 1154), SpineEdges{1004, 1154}});
    // Text on all three parts, white on the spine, and a picture's grain.
    {
        Painter text = withText(threeParts(1000, 1180, Paper, DarkSpine, Paper), 40, 960, Ink, 1);
        text = withText(text, 1018, 1162, White, 2);
        cases.push_back({"text on back, spine and front", 2180, 900, withText(text, 1220, 2140, Ink, 3),
                         SpineEdges{1000, 1180}});
    }
    cases.push_back(
        {"grain", 2 * 600 + 120, 300, withGrain(threeParts(600, 720), 20, 4), SpineEdges{600, 720}});
    cases.push_back({"edges blurred over two columns", 2 * 500 + 90, 200, blurredAcross(500, 590),
                     SpineEdges{500, 590}, 1});
    // The range a spine can have: 1 % to 25 % of the width.
    cases.push_back({"spine of 2 %", 2 * 980 + 40, 100, threeParts(980, 1020), SpineEdges{980, 1020}});
    cases.push_back({"spine of 24 %", 2 * 760 + 480, 100, threeParts(760, 1240), SpineEdges{760, 1240}});
    cases.push_back({"spine of half a percent", 2 * 995 + 10, 100, threeParts(995, 1005), std::nullopt});
    cases.push_back({"spine of 30 %", 2 * 700 + 600, 100, threeParts(700, 1300), std::nullopt});

    // No spine that stands out: the box's guess stays.
    cases.push_back({"one colour", 1000, 200, [](int, int) { return Paper; }, std::nullopt});
    cases.push_back({"gradient only", 2000, 300,
                     [](int x, int y) {
                         return Rgb{x * 255 / 1999, 80 + y / 10, 255 - x * 255 / 1999};
                     },
                     std::nullopt});
    cases.push_back({"one edge off the middle", 2000, 300,
                     [](int x, int) { return x < 800 ? BackGreen : FrontBlue; }, std::nullopt});
    cases.push_back({"one edge near the middle", 2000, 300,
                     [](int x, int) { return x < 960 ? BackGreen : FrontBlue; }, std::nullopt});
    cases.push_back({"two edges off the middle", 2000, 300, threeParts(800, 1000), std::nullopt});
    cases.push_back({"text everywhere", 2000, 900, withText([](int, int) { return Paper; }, 0, 2000, Ink, 5),
                     std::nullopt});
    cases.push_back(
        {"grain everywhere", 1200, 300, withGrain([](int, int) { return Paper; }, 40, 6), std::nullopt});
    // A title block in the middle of a cover of one colour: its sides run through less than half
    // the height, so they are not the spine's edges.
    cases.push_back({"block in the middle, 40 % high", 2000, 500,
                     [](int x, int y) { return x >= 950 && x < 1050 && y >= 150 && y < 350 ? Ink : Paper; },
                     std::nullopt});
    return cases;
}

class SpineFinderCovers : public testing::TestWithParam<CoverCase> {};

std::string caseName(const testing::TestParamInfo<CoverCase>& info) {
    std::string name;
    for (char c : info.param.name)
        if (std::isalnum(static_cast<unsigned char>(c))) name += c;
    return name;
}
} // namespace

TEST_P(SpineFinderCovers, FindsTheSpineOrNothing) {
    const CoverCase& cover = GetParam();
    TGLBMP picture;
    paint(picture, cover.width, cover.height, cover.colourAt);
    const std::optional<SpineEdges> found = FindSpineEdges(picture);
    if (!cover.expected) {
        EXPECT_FALSE(found) << "found " << *found;
        return;
    }
    ASSERT_TRUE(found) << "expected " << *cover.expected;
    EXPECT_NEAR(found->left, cover.expected->left, cover.slack) << *found;
    EXPECT_NEAR(found->right, cover.expected->right, cover.slack) << *found;
    EXPECT_TRUE(IsValidSpine(*found, cover.width));
}

INSTANTIATE_TEST_SUITE_P(Covers, SpineFinderCovers, testing::ValuesIn(coverCases()), caseName);

TEST(SpineFinder, ReadsRgbRowsInEitherOrderWithPaddingAsTheTextureObjectsPixels) {
    TGLBMP rgba;
    const int width = 2 * 400 + 70, height = 60;
    paint(rgba, width, height, withGrain(threeParts(400, 470), 10, 7));
    // The same pixels as RGB, rows top-down with 5 bytes of padding, and bottom-up.
    const std::ptrdiff_t stride = width * 3 + 5;
    std::vector<uint8_t> rgb(size_t(stride) * height, 0xAB);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            std::memcpy(&rgb[size_t(y * stride + x * 3)],
                        rgba.Pixels.data() + (size_t(y) * width + size_t(x)) * 4, 3);
    const std::optional<SpineEdges> fromRgba = FindSpineEdges(rgba);
    ASSERT_TRUE(fromRgba);
    EXPECT_EQ(*fromRgba, (SpineEdges{400, 470}));
    EXPECT_EQ(FindSpineEdges(PixelRows{rgb.data(), stride, width, height, 3}), fromRgba);
    EXPECT_EQ(FindSpineEdges(PixelRows{rgb.data() + (height - 1) * stride, -stride, width, height, 3}),
              fromRgba);
    // Nothing to read, nothing found.
    EXPECT_FALSE(FindSpineEdges(TGLBMP()));
    EXPECT_FALSE(FindSpineEdges(PixelRows{rgb.data(), stride, 2, height, 3}));
}

TEST(SpineFinder, TheStartingSpineIsTheOneFoundElseTheBoxesShare) {
    TGLBMP cover;
    paint(cover, 2 * 300 + 60, 100, threeParts(300, 360));
    // A box whose proportions would give a spine of 23 % (30 / (2 x 50 + 30)) in the middle.
    EXPECT_EQ(StartingSpine(cover, 50, 30), (SpineEdges{300, 360}));
    TGLBMP plain;
    paint(plain, 660, 100, [](int x, int) { return Rgb{x / 3, 90, 90}; });
    EXPECT_EQ(StartingSpine(plain, 50, 30), SpineEdgesForBox(660, 50, 30));
}
