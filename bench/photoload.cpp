// Loading a 6000 x 4000 JPEG into the front slot (decode, texture, thumbnail) against djpeg
// decoding the same file.
#include "benchsupport.h"

#include "app/mainbox.h"
#include "common/errorreport.h"
#include "platform/hugepages.h"
#include "platform/prompts.h"
#include "platform/services.h"

#include <QDir>
#include <QTemporaryDir>
#include <cstdio>

namespace {
// Chooses the bench photo whenever the window asks for one.
class PhotoPrompts : public QtPrompts {
  public:
    QString photo;
    QString openFile(QWidget*, const FileDialogRequest&) override { return photo; }
};
} // namespace

int main(int argc, char** argv) {
    RestartWithHugePageMalloc(argv);
    TForm1::prepareSurfaceFormat();
    KubiqoApplication app(argc, argv);
    const int runs = argc > 1 ? atoi(argv[1]) : 5;
    QTemporaryDir dir;
    const QString photo = QDir::temp().filePath("kubiqo-bench-6000x4000.jpg");
    writeTestPhoto(photo, 6000, 4000);
    auto form = shownWindow(800, 600, dir.path());

    PhotoPrompts prompts;
    prompts.photo = photo;
    setPrompts(&prompts);
    std::vector<double> ours, djpeg;
    for (int i = 0; i < runs; ++i) {
        ours.push_back(timeMs([&] {
            if (!form->LoadSourceImage(0, false)) {
                fprintf(stderr, "the photo did not load\n");
                exit(1);
            }
        }));
        djpeg.push_back(runProgramMs("djpeg", {"-outfile", "/dev/null", photo}));
    }
    printResult("photo 6000x4000 into the front slot", medianOf(ours), medianOf(djpeg), "djpeg");
    return 0;
}
