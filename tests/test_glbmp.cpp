// The picture object's pixel routines, its texture and its loads.
#include "gl/qimagepictures.h"
#include "scene/glbmp.h"
#include "support/testsupport.h"

#include <GL/gl.h>
#include <QImage>
#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <gtest/gtest.h>

TEST(GLBMP, QualityIsHeldBetweenOneAndAHundred) {
    TGLBMP picture;
    EXPECT_EQ(picture.Quality, 75);
    const std::pair<int, int> cases[] = {{0, 1}, {-5, 1}, {150, 100}, {75, 75}, {1, 1}, {100, 100}};
    for (const auto& [value, held] : cases) {
        picture.SetQuality(value);
        EXPECT_EQ(picture.Quality, held) << value;
    }
}

TEST(GLBMP, FromBitmapKeepsRowsStraightAndStoresTheBottomRowFirst) {
    // 5 pixels wide: 15 bytes a row, padded rows in many bitmap layouts.
    QImage bitmap(5, 3, QImage::Format_RGB888);
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 5; ++x)
            bitmap.setPixelColor(x, y, QColor(x * 50, y * 100, 7));
    TGLBMP picture;
    ASSERT_TRUE(LoadFromBitmap(picture, bitmap));
    ASSERT_EQ(picture.Width, 5);
    ASSERT_EQ(picture.Height, 3);
    for (int row = 0; row < 3; ++row)
        for (int x = 0; x < 5; ++x) {
            const uint8_t* p = &picture.Pixels[size_t((row * 5 + x) * 4)];
            const int y = 2 - row; // memory row 0 is the picture's bottom row
            EXPECT_EQ(p[0], x * 50);
            EXPECT_EQ(p[1], y * 100);
            EXPECT_EQ(p[2], 7);
            EXPECT_EQ(p[3], 255);
        }
}

TEST(GLBMP, PixelRoutines) {
    TGLBMP picture;
    picture.AllocatePixels(2, 1);
    const uint8_t source[] = {1, 2, 3, 4, 5, 6, 99, 99};
    picture.ExpandRGB(source, 8, true);
    picture.FillAlpha(9);
    EXPECT_EQ(picture.Pixels, (std::vector<uint8_t>{3, 2, 1, 9, 6, 5, 4, 9}));
    picture.SwapRedBlue();
    EXPECT_EQ(picture.Pixels, (std::vector<uint8_t>{1, 2, 3, 9, 4, 5, 6, 9}));
    picture.FreeData();
    EXPECT_FALSE(picture.hasPixels());
    EXPECT_EQ(picture.Width, 2) << "freeing keeps the size";
}

TEST(GLBMP, LoadsChooseByExtensionAndKeepOrDropThePicture) {
    QTemporaryDir dir;
    TGLBMP picture;
    QImage bitmap(2, 2, QImage::Format_RGB888);
    bitmap.fill(Qt::red);
    LoadFromBitmap(picture, bitmap);
    EXPECT_FALSE(picture.LoadFromFile(dir.filePath("missing.bmp")));
    EXPECT_TRUE(picture.hasPixels()) << "a missing file keeps the picture";
    const QString notes = writeFile(dir.filePath("notes.txt"), "hello");
    EXPECT_FALSE(picture.LoadFromFile(notes));
    EXPECT_FALSE(picture.hasPixels()) << "an unknown extension drops it";
    const QString jpeg = writeFile(dir.filePath("photo.jpeg"), "not really");
    EXPECT_FALSE(picture.LoadFromFile(jpeg));
    EXPECT_FALSE(picture.SaveToFile(dir.filePath("out.xyz")));
    EXPECT_FALSE(QFile::exists(dir.filePath("out.xyz")));
    EXPECT_EQ(FileExtension("/a.b/c"), "");
    EXPECT_EQ(FileExtension("/a/PHOTO.JPG"), ".JPG");
}

class TextureTest : public ::testing::Test {
  protected:
    void SetUp() override {
        surface.create();
        ASSERT_TRUE(context.create());
        ASSERT_TRUE(context.makeCurrent(&surface));
    }
    GLint bound() {
        GLint name = 0;
        glGetIntegerv(GL_TEXTURE_BINDING_2D, &name);
        return name;
    }
    QOffscreenSurface surface;
    QOpenGLContext context;
};

TEST_F(TextureTest, BuildReplacesTheTextureAndBindSkipsAnEmptyObject) {
    TGLBMP empty;
    empty.BuildTexture();
    EXPECT_EQ(empty.TextureName, 0u) << "no pixels, no texture";

    QImage bitmap(3, 2, QImage::Format_RGB888);
    bitmap.fill(Qt::blue);
    TGLBMP picture;
    LoadFromBitmap(picture, bitmap);
    picture.BuildTexture();
    const GLuint first = picture.TextureName;
    ASSERT_GT(first, 0u);
    EXPECT_EQ(GLuint(bound()), first);
    // A picture of another size gets a texture of its own; the old one goes.
    QImage wider(4, 2, QImage::Format_RGB888);
    wider.fill(Qt::blue);
    LoadFromBitmap(picture, wider);
    picture.BuildTexture();
    EXPECT_FALSE(glIsTexture(first)) << "the first texture was deleted";
    EXPECT_NE(picture.TextureName, 0u);
    EXPECT_EQ(GLuint(bound()), picture.TextureName);
    LoadFromBitmap(picture, bitmap);
    picture.BuildTexture();

    const GLint before = bound();
    empty.BindTexture();
    EXPECT_EQ(bound(), before) << "binding an object without texture leaves the binding";

    // Filters and wrap modes come from the object.
    GLint minFilter = 0, wrap = 0;
    glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, &minFilter);
    glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, &wrap);
    EXPECT_EQ(minFilter, GL_LINEAR);
    EXPECT_EQ(wrap, GL_REPEAT);

    // Its own size, no resampling to powers of two.
    GLint width = 0, height = 0;
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &width);
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_HEIGHT, &height);
    EXPECT_EQ(width, 3);
    EXPECT_EQ(height, 2);
    std::vector<uint8_t> texels(3 * 2 * 4);
    glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, texels.data());
    for (size_t i = 0; i < texels.size(); i += 4)
        EXPECT_EQ(texels[i + 2], 255) << "every texel is blue, the top row included";
}

namespace {
// The colour of every texel of a level of the bound texture, or an invalid colour when they differ.
QColor levelColor(int level) {
    GLint width = 0, height = 0;
    glGetTexLevelParameteriv(GL_TEXTURE_2D, level, GL_TEXTURE_WIDTH, &width);
    glGetTexLevelParameteriv(GL_TEXTURE_2D, level, GL_TEXTURE_HEIGHT, &height);
    if (width <= 0 || height <= 0) return {};
    std::vector<uint8_t> texels(size_t(width) * size_t(height) * 4);
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    glGetTexImage(GL_TEXTURE_2D, level, GL_RGBA, GL_UNSIGNED_BYTE, texels.data());
    for (size_t i = 4; i < texels.size(); ++i)
        if (texels[i] != texels[i % 4]) return {};
    return QColor(texels[0], texels[1], texels[2], texels[3]);
}

QImage filled(int width, int height, QColor color) {
    QImage picture(width, height, QImage::Format_RGB888);
    picture.fill(color);
    return picture;
}
} // namespace

// A second picture of the same size overwrites the texture in place: the name stays, the texels
// (and the smaller levels a mipmapping filter samples) are the new picture's. Past the GL limit the
// comparison is with the scaled size; a forgotten texture (lost context) is built anew.
TEST_F(TextureTest, SameSizeRebuildKeepsTheNameAndShowsTheNewPixels) {
    GLint maxSize = 0;
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &maxSize);
    ASSERT_GT(maxSize, 0);
    struct Case {
        const char* what;
        int width, height;
        bool mipmaps; // built with its smaller levels
        int level;    // the level whose texels are checked
    };
    const Case cases[] = {
        {"linear", 6, 4, false, 0},
        {"mipmapped, smallest level", 8, 8, true, 3},
        {"mipmapped, odd sizes, smallest level", 7, 5, true, 2},
        {"twice the GL limit wide", int(maxSize) * 2, 2, false, 0},
        {"twice the GL limit wide, mipmapped", int(maxSize) * 2, 2, true, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TGLBMP picture;
        ASSERT_TRUE(LoadFromBitmap(picture, filled(c.width, c.height, Qt::red)));
        picture.BuildTexture(c.mipmaps);
        EXPECT_EQ(picture.HasMipmaps(), c.mipmaps);
        const GLuint first = picture.TextureName;
        ASSERT_GT(first, 0u);
        EXPECT_EQ(levelColor(c.level), QColor(255, 0, 0));

        ASSERT_TRUE(LoadFromBitmap(picture, filled(c.width, c.height, QColor(0, 0, 255))));
        picture.BuildTexture(c.mipmaps);
        EXPECT_EQ(picture.TextureName, first) << "the texture was replaced, not overwritten";
        EXPECT_EQ(GLuint(bound()), first);
        EXPECT_EQ(levelColor(c.level), QColor(0, 0, 255)) << "the texture still shows the first picture";
        GLint width = 0;
        glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &width);
        EXPECT_EQ(width, std::min(c.width, int(maxSize)));

        // The context that knew the name is gone: the same pixels need a texture of their own.
        picture.ForgetTexture();
        ASSERT_TRUE(LoadFromBitmap(picture, filled(c.width, c.height, QColor(0, 255, 0))));
        picture.BuildTexture(c.mipmaps);
        EXPECT_NE(picture.TextureName, 0u);
        EXPECT_NE(picture.TextureName, first) << "a forgotten name was used again";
        EXPECT_EQ(levelColor(c.level), QColor(0, 255, 0));
        glDeleteTextures(1, &first);
    }
}

// A name deleted behind the object's back (another owner of the context) is not written to.
TEST_F(TextureTest, DeletedTextureIsBuiltAnew) {
    TGLBMP picture;
    ASSERT_TRUE(LoadFromBitmap(picture, filled(4, 4, Qt::red)));
    picture.BuildTexture();
    const GLuint first = picture.TextureName;
    glDeleteTextures(1, &first);
    ASSERT_TRUE(LoadFromBitmap(picture, filled(4, 4, QColor(0, 0, 255))));
    picture.BuildTexture();
    ASSERT_TRUE(glIsTexture(picture.TextureName));
    EXPECT_EQ(levelColor(0), QColor(0, 0, 255));
    GLint width = 0;
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &width);
    EXPECT_EQ(width, 4);
}

// A texture made for a size before the pixels are there is filled in place by a picture of that
// size (mipmapped ones get their smaller levels then); a picture of another size replaces it, and
// a size past the GL limit or an empty one makes no texture.
TEST_F(TextureTest, ReservedTextureIsFilledByAPictureOfItsSize) {
    GLint maxSize = 0;
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &maxSize);
    ASSERT_GT(maxSize, 0);
    struct Case {
        const char* what;
        int reservedWidth, reservedHeight;
        int width, height; // the picture that comes
        bool mipmaps;
        int level;
        bool keepsName;
    };
    const Case cases[] = {
        {"same size", 6, 4, 6, 4, false, 0, true},
        {"same size, mipmapped", 8, 8, 8, 8, true, 3, true},
        {"another size", 6, 4, 4, 6, false, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TGLBMP picture;
        picture.ReserveTexture(c.reservedWidth, c.reservedHeight);
        const GLuint reserved = picture.TextureName;
        ASSERT_GT(reserved, 0u);
        GLint width = 0;
        glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &width);
        EXPECT_EQ(width, c.reservedWidth);
        EXPECT_FALSE(picture.hasPixels()) << "reserving makes no pixels";

        ASSERT_TRUE(LoadFromBitmap(picture, filled(c.width, c.height, QColor(0, 0, 255))));
        picture.BuildTexture(c.mipmaps);
        EXPECT_EQ(picture.TextureName == reserved, c.keepsName);
        EXPECT_EQ(GLuint(bound()), picture.TextureName);
        EXPECT_EQ(levelColor(c.level), QColor(0, 0, 255));
        glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &width);
        EXPECT_EQ(width, c.width);
        GLuint name = picture.TextureName;
        glDeleteTextures(1, &name);
    }
    for (const QSize size : {QSize(int(maxSize) + 1, 2), QSize(0, 4), QSize(4, -1)}) {
        TGLBMP picture;
        picture.ReserveTexture(size.width(), size.height());
        EXPECT_EQ(picture.TextureName, 0u) << size.width() << "x" << size.height();
    }
}
