// Writes the seed corpora: small valid inputs of every kind, made by the program's own writers
// where it has them. Usage: fuzz_seeds <folder>; makes <folder>/<target>/ for every target.
#include "picture/pixelpicture.h"
#include "project/projectfile.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QImage>
#include <cstdio>
#include <functional>

namespace {
QString root;

// Makes the target's folder on the way, so the path can go straight to a writer; mkpath also
// succeeds when the folder already exists.
QString seedPath(const QString& target, const QString& name) {
    QDir().mkpath(root + "/" + target);
    return root + "/" + target + "/" + name;
}

void writeSeed(const QString& target, const QString& name, const QByteArray& bytes) {
    QFile file(seedPath(target, name));
    // A short write counts as a failure too: a truncated seed would stay in the corpus unnoticed.
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size()) {
        std::fprintf(stderr, "Cannot write %s\n", qPrintable(file.fileName()));
        std::exit(1);
    }
}

// Every channel varies with the position, so swapped rows, columns or channels change the picture.
// qRgba keeps the low 8 bits of each value: in the 5x7 picture green reaches 60 * 6 = 360 and is
// stored as 104. Alpha goes from 128 to 248 across five columns; a sixth would wrap.
QImage testImage(int width, int height) {
    QImage image(width, height, QImage::Format_ARGB32);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            image.setPixel(x, y, qRgba(40 * x, 60 * y, 255 - 20 * x - 10 * y, 128 + 30 * x));
    return image;
}

// The test picture as a texture object's pixels, as the window loads a picture.
void loadTestImage(PixelPicture& picture, int width, int height) {
    // The conversion drops the alpha. QImage pads each row to a multiple of four bytes, so the
    // stride has to be passed: three RGB pixels take 9 bytes but a row takes 12.
    const QImage rgb = testImage(width, height).convertToFormat(QImage::Format_RGB888);
    picture.LoadFromRGB(rgb.constBits(), rgb.bytesPerLine(), rgb.width(), rgb.height());
}

// The program's own writer for each format, at a few tiny sizes.
void ownPictures() {
    const struct {
        const char* target;
        const char* extension;
    } formats[] = {{"tga", "tga"}, {"bmp", "bmp"}, {"jpeg", "jpg"}, {"png", "png"}, {"gif", "gif"}};
    for (const auto& format : formats)
        for (const QSize size : {QSize(1, 1), QSize(3, 2), QSize(5, 7)}) {
            PixelPicture picture;
            loadTestImage(picture, size.width(), size.height());
            const QString name =
                QStringLiteral("own-%1x%2.%3").arg(size.width()).arg(size.height()).arg(format.extension);
            if (!picture.SaveToFile(seedPath(format.target, name))) std::exit(1);
        }
}

// Qt's writers give the kinds our writers never make: palette, grey and alpha PNG, 8-bit BMP,
// grey JPEG, top-down TGA.
void otherPictures() {
    const QImage colour = testImage(4, 3);
    colour.convertToFormat(QImage::Format_Indexed8).save(seedPath("png", "palette.png"), "PNG");
    colour.convertToFormat(QImage::Format_Grayscale8).save(seedPath("png", "grey.png"), "PNG");
    colour.save(seedPath("png", "alpha.png"), "PNG");
    colour.convertToFormat(QImage::Format_Grayscale16).save(seedPath("png", "grey16.png"), "PNG");
    colour.convertToFormat(QImage::Format_Indexed8).save(seedPath("bmp", "palette.bmp"), "BMP");
    colour.convertToFormat(QImage::Format_RGB888).save(seedPath("bmp", "rgb24.bmp"), "BMP");
    colour.convertToFormat(QImage::Format_Grayscale8).save(seedPath("jpeg", "grey.jpg"), "JPG");

    // An 18-byte TGA header: uncompressed true colour, 2 x 2 pixels of 24 bits, first row on top.
    // Byte 0 announces a two-byte ID field, the "id" between header and pixels; the 12 bytes after
    // it are 2 * 2 * 3.
    QByteArray topDown(18, '\0');
    topDown[2] = 2;
    topDown[12] = 2;
    topDown[14] = 2;
    topDown[16] = 24;
    topDown[17] = 0x20;
    topDown[0] = 2;
    writeSeed("tga", "topdown-id.tga", topDown + "id" + QByteArray(12, '\x55'));
}

// An APP1 segment with Exif data: a TIFF header in either byte order and a first directory whose
// one entry is the orientation.
QByteArray exifSegment(int orientation, bool bigEndian) {
    QByteArray tiff(bigEndian ? "MM" : "II");
    // Appends the low bytes of a value in the chosen order: 0x0112 in two bytes becomes 01 12 when
    // big-endian and 12 01 when little-endian.
    const auto put = [&](uint32_t value, int bytes) {
        for (int i = 0; i < bytes; ++i)
            tiff.append(char(value >> (8 * (bigEndian ? bytes - 1 - i : i))));
    };
    put(42, 2);
    put(8, 4);
    put(1, 2);
    put(0x0112, 2);
    put(3, 2);
    put(1, 4);
    // The value field has four bytes and a short sits at its start in either byte order, so the
    // two filler bytes come after it.
    put(uint32_t(orientation), 2);
    put(0, 2);
    // A next-directory offset of zero ends the chain.
    put(0, 4);
    // The explicit size keeps the two zero bytes, which a plain C string would lose.
    const QByteArray payload = QByteArray("Exif\0\0", 6) + tiff;
    // The segment length counts its own two bytes but not the marker: 6 + 26 bytes of payload give
    // 34, always stored high byte first, whatever order the TIFF part uses.
    const int length = int(payload.size()) + 2;
    return QByteArray("\xff\xe1", 2) + char(length >> 8) + char(length) + payload;
}

// Photos as phones write them, stored turned with an Exif orientation, and a TGA with real alpha.
void photoPictures() {
    PixelPicture picture;
    loadTestImage(picture, 5, 3);
    const QString plain = seedPath("jpeg", "plain.jpg");
    if (!picture.SaveToFile(plain)) std::exit(1);
    QFile file(plain);
    if (!file.open(QIODevice::ReadOnly)) std::exit(1);
    const QByteArray jpeg = file.readAll();
    file.close();
    // The plain file only served to get the JPEG bytes and does not stay in the corpus.
    QFile::remove(plain);
    // Offset 2 is just behind the start-of-image marker. insert() changes the array it is called
    // on, hence a fresh copy for each seed.
    writeSeed("jpeg", "exif-6-le.jpg", QByteArray(jpeg).insert(2, exifSegment(6, false)));
    writeSeed("jpeg", "exif-8-be.jpg", QByteArray(jpeg).insert(2, exifSegment(8, true)));
    writeSeed("jpeg", "exif-3-le.jpg", QByteArray(jpeg).insert(2, exifSegment(3, false)));

    // Alpha is every fourth byte, from index 3 on; the product is cut to 8 bits, so 3 * 37 gives
    // 111 and 7 * 37 = 259 gives 3.
    for (size_t i = 3; i < picture.Pixels.size(); i += 4)
        picture.Pixels[i] = uint8_t(i * 37);
    if (!picture.SaveTGA(seedPath("tga", "alpha.tga"))) std::exit(1);
}

void projects() {
    Shot defaults;
    writeSeed("projectfile", "defaults.kbq", EncodeProject(defaults));
    Shot filled;
    filled.FrontImageFile = "/home/user/front.jpg";
    filled.SideImageFile = QString::fromUtf8("C:\\Fotos\\Seite \xc3\xa4.bmp");
    filled.TopImageFile = "top.png";
    filled.OutputFolder = "/tmp/out/";
    filled.BackgroundColor = 0x123456;
    filled.Turn = -300;
    filled.Depth = 100000;
    filled.SideAngle = -12.5f;
    // Below the smallest normal float, so the record holds a subnormal value.
    filled.TiltAngle = 1e-40f;
    writeSeed("projectfile", "filled.kbq", EncodeProject(filled));
    // The same record goes on, so this seed holds all fields of the previous one as well.
    filled.Additions.BackImageFile = "back.jpg";
    filled.Additions.PageEdges = true;
    filled.Additions.WrapCoverFile = "/covers/wrap.png";
    filled.Additions.WrapSpineLeft = 900;
    filled.Additions.WrapSpineRight = 1000;
    writeSeed("projectfile", "additions.kbq", EncodeProject(filled));
}

void replies() {
    const QByteArray body = "Kubiqo\r\n1.2\r\nhttp://www.kubiqo.example/download\r\n\r\n"
                            "What is new:\r\n- faster\r\n\r\n";
    writeSeed("updatereply", "reply.txt", body);
    writeSeed("updatereply", "lf.txt", "kubiqo\n1.0\nx\n\nnotes\n");
    // The first byte of an HTTP seed is the piece size the reader gets the bytes in.
    writeSeed("httpreply", "length.txt",
              "\x07HTTP/1.1 200 OK\r\nContent-Length: " + QByteArray::number(body.size()) + "\r\n\r\n" +
                  body);
    // The first chunk size carries an extension, and the second chunk's three bytes are CR, LF and
    // "1": a line break inside the data must not be taken for the end of the chunk.
    writeSeed("httpreply", "chunked.txt",
              "\x03HTTP/1.1 200 OK\r\nTransfer-Encoding: "
              "chunked\r\n\r\n6;x=y\r\nKubiqo\r\n3\r\n\r\n1\r\n0\r\n\r\n");
    // The target cuts pieces of 1 + byte % 64, so 0x40 gives single bytes. Without a length, only
    // the closing of the connection ends this body.
    writeSeed("httpreply", "close.txt", "\x40HTTP/1.0 200 OK\r\nServer: x\r\n\r\n" + body);
    // An interim reply comes before the final one, whose body is empty.
    writeSeed("httpreply", "interim.txt",
              "\x01HTTP/1.1 100 Continue\r\n\r\nHTTP/1.1 404 Not Found\r\n"
              "Content-Length: 0\r\n\r\n");
    // The target parses the text before the first line feed as an address. The space in the path
    // matters for its check that a valid request target contains none.
    writeSeed("httpreply", "address.txt", "\x10http://user@www.kubiqo.example:8080/a b?c=%7B#frag\n");
}

void stores() {
    // QSettings keeps keys without a section under [General] and writes a space in a key as %20.
    // Backslashes are doubled for C++; the file gets single ones.
    writeSeed("keystore", "store.ini",
              "[General]\nLast%20update%20check=@ByteArray(\\0\\0\\0\\0\\xc0\\xe7\\xe2@)\n\n"
              "[Main]\nGUID={0A1B2C3D-0000-4000-8000-00000000ABCD}\n\n"
              "[Preference]\nBaseName=\"Box, final\"\nQuality=-85\nTransparent=1\n"
              "Folder=/home/user/out\nList=a, b, c\n\n[Update]\nWebsite=http://www.kubiqo.example\n");
    // In key names QSettings reads both %2F and a backslash as a slash, so the last entry becomes
    // a/b/k/x, which the target splits at its last slash.
    writeSeed("keystore", "odd.ini",
              "[Dialogs]\nAutoUpdateCheck=@Variant(\\0\\0\\0\\x7f\\0\\0\\0\\x1)\nText=\"a\\x0b\\\"\"\n"
              "Point=@Point(1 2)\n[a%2Fb]\nk\\x=1\n");
}
} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "Usage: %s <folder>\n", argv[0]);
        return 2;
    }
    // The writers build their paths from this folder, so it must be set before the first of them
    // runs.
    root = QString::fromLocal8Bit(argv[1]);
    ownPictures();
    otherPictures();
    photoPictures();
    projects();
    replies();
    stores();
    return 0;
}
