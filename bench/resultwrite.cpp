// Writing a 1920 x 1080 result (grab, JPEG encode, file) against cjpeg encoding the same pixels
// at the same quality.
#include "benchsupport.h"

#include "app/mainbox.h"
#include "common/errorreport.h"
#include "common/myregistry.h"
#include "gl/glpanel.h"
#include "gl/qimagepictures.h"
#include "picture/driverblocks.h"
#include "scene/mybase.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>
#include <cstdio>

int main(int argc, char** argv) {
    AdviseHugePagesForDriverBlocks();
    TForm1::prepareSurfaceFormat();
    KubiqoApplication app(argc, argv);
    const int runs = argc > 1 ? atoi(argv[1]) : 5;
    QTemporaryDir dir;
    auto form = shownWindow(1920, 1080, dir.path());
    // The PPM header below states 1920x1080 outright, so any other view size would not match the
    // pixels written after it.
    if (form->findChild<TGLPanel*>("GLPanel1")->size() != QSize(1920, 1080)) {
        fprintf(stderr, "the view is %dx%d; run on a screen of at least 2400x1400\n",
                form->findChild<TGLPanel*>("GLPanel1")->width(),
                form->findChild<TGLPanel*>("GLPanel1")->height());
        return 1;
    }
    // Results go to a folder of their own inside the temporary one, so it can be deleted after
    // each run without losing view.ppm.
    const QString output = dir.filePath("out") + "/";
    MyRegistry->WriteString("Preference", "Output Folder", output);
    // Must equal the -quality value given to cjpeg below, or the two would encode different
    // amounts of detail.
    MyRegistry->WriteInteger("Preference", "Quality", 70);

    // The same pixels for cjpeg, as a binary PPM.
    form->findChild<TGLPanel*>("GLPanel1")->makeCurrent();
    QImage pixels;
    // Reads through the current GL context, hence makeCurrent first.
    GrabViewToBitmap(pixels);
    const QString ppm = dir.filePath("view.ppm");
    QFile file(ppm);
    file.open(QIODevice::WriteOnly);
    file.write(QByteArray("P6\n1920 1080\n255\n"));
    // Written row by row, because QImage may pad its rows while PPM expects exactly 3 bytes per
    // pixel with no gaps.
    for (int y = 0; y < pixels.height(); ++y)
        file.write(reinterpret_cast<const char*>(pixels.constScanLine(y)), pixels.width() * 3);
    file.close();

    std::vector<double> ours, cjpeg;
    for (int i = 0; i < runs; ++i) {
        ours.push_back(timeMs([&] { form->sbWriteClick(); }));
        // This time includes starting the cjpeg process and reading the PPM, whereas ours runs
        // inside the live window.
        cjpeg.push_back(runProgramMs("cjpeg", {"-quality", "70", "-outfile", dir.filePath("c.jpg"), ppm}));
        // Outside both timings; each run starts without the files of the one before.
        QDir(output).removeRecursively();
    }
    printResult("result 1920x1080 JPEG (grab+encode+file)", medianOf(ours), medianOf(cjpeg), "cjpeg");
    return 0;
}
