// Exporting an 8000 x 8000 picture from the window (4 samples): the time from the command to
// the file written, the memory it takes, and the longest pause of the view's painting meanwhile.
#include "benchsupport.h"

#include "app/mainbox.h"
#include "common/errorreport.h"
#include "common/myregistry.h"
#include "dialogs/exportdlg.h"
#include "gl/glpanel.h"
#include "picture/driverblocks.h"

#include <QDir>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <sys/resource.h>

namespace {
long peakResidentMb() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss / 1024;
}
} // namespace

int main(int argc, char** argv) {
    AdviseHugePagesForDriverBlocks();
    TForm1::prepareSurfaceFormat();
    KubiqoApplication app(argc, argv);
    const int runs = argc > 1 ? atoi(argv[1]) : 5;
    const QString project = argc > 2 ? QString::fromLocal8Bit(argv[2]) : QString();
    const QString format = argc > 3 ? QString::fromLatin1(argv[3]) : QStringLiteral("png");
    QTemporaryDir dir;
    auto form = shownWindow(800, 600, dir.path());
    if (!readProjectIfNamed(*form, project)) return 1;
    const QString output = dir.filePath("out") + "/";
    MyRegistry->WriteString("Preference", "Output Folder", output);

    QElapsedTimer sinceFrame;
    double longestPause = 0;
    bool measuring = false;
    // Every frame the view shows counts, also one that shows its last picture again.
    QObject::connect(form->findChild<TGLPanel*>("GLPanel1"), &QOpenGLWidget::frameSwapped, [&] {
        if (measuring) longestPause = std::max(longestPause, double(sinceFrame.nsecsElapsed()) / 1e6);
        sinceFrame.restart();
    });

    const long before = peakResidentMb();
    std::vector<double> times, pauses;
    for (int i = 0; i < runs; ++i) {
        longestPause = 0;
        sinceFrame.restart();
        measuring = true;
        QString path;
        times.push_back(timeMs([&] {
            path = form->ExportPicture(ExportSettings{8000, 8000, 4, format, false, 90});
        }));
        measuring = false;
        // The pause that ends with the first frame after the export counts too.
        QElapsedTimer wait;
        wait.start();
        const uint64_t frames = form->findChild<TGLPanel*>("GLPanel1")->framesDrawn();
        while (form->findChild<TGLPanel*>("GLPanel1")->framesDrawn() == frames && wait.elapsed() < 2000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        pauses.push_back(std::max(longestPause, double(sinceFrame.nsecsElapsed()) / 1e6 - wait.elapsed()));
        if (path.isEmpty()) {
            fprintf(stderr, "the export wrote nothing\n");
            return 1;
        }
        QDir(output).removeRecursively();
    }
    printf("window export, 8000x8000 %s, 4 samples (median of %d runs):\n", qPrintable(format.toUpper()),
           runs);
    printf("  %-28s %8.1f ms\n", "command to file written", medianOf(times));
    printf("  %-28s %8.1f ms\n", "longest pause of the view", medianOf(pauses));
    printf("  %-28s %8ld MB (window before: %ld MB)\n", "peak resident memory", peakResidentMb(), before);
    // For the script: the medians again, on one line of their own.
    printf("medians: export %.1f ms, pause %.1f ms\n", medianOf(times), medianOf(pauses));
    return 0;
}
