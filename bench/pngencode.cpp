// The program's PNG writer on the pixels of a PNG file, as an export streams them (bands of 512
// rows, RGB): one line per run with the milliseconds and the bytes written, for the script to
// set against another encoder on the same pixels.
#include "benchsupport.h"

#include "picture/codecfiles.h"
#include "picture/pngstream.h"

#include <QCoreApplication>
#include <QImage>
#include <QImageReader>
#include <algorithm>
#include <cstdio>

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    if (argc < 4) {
        fprintf(stderr, "usage: %s INPUT.png OUTPUT.png RUNS\n", argv[0]);
        return 2;
    }
    QImageReader reader(QString::fromLocal8Bit(argv[1]));
    reader.setAllocationLimit(0); // a big export is beyond Qt's default limit
    const QImage picture = reader.read().convertToFormat(QImage::Format_RGBX8888);
    if (picture.isNull()) {
        fprintf(stderr, "cannot read %s\n", argv[1]);
        return 1;
    }
    const QString output = QString::fromLocal8Bit(argv[2]);
    const int runs = atoi(argv[3]);
    for (int i = 0; i < runs; ++i) {
        qint64 bytes = 0;
        const double ms = timeMs([&] {
            OutputFile file(output);
            PngRowWriter writer(file, picture.width(), picture.height(), false);
            for (int y = 0; y < picture.height(); y += 512)
                writer.putRows(picture.constScanLine(y), picture.bytesPerLine(),
                               std::min(512, picture.height() - y));
            writer.finish();
        });
        bytes = QFile(output).size();
        printf("%.1f %lld\n", ms, static_cast<long long>(bytes));
    }
    return 0;
}
