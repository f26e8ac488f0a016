// Loading JPEG photos into the window's slots against djpeg decoding the same files:
// - one photo of 12, 24 and 48 megapixels into the front slot (decode, texture, thumbnail), wall
//   and CPU time, on a quiet machine and with every core kept busy by other processes (at least
//   15 rounds there);
// - the longest gap between two frames of the view while a 24 MP photo loads;
// - with --startup PROJECT (run by the bench itself): start-up to the first frame that shows the
//   project's photos, and the peak memory of the process.
#include "benchsupport.h"

#include "app/mainbox.h"
#include "common/errorreport.h"
#include "gl/glpanel.h"
#include "picture/driverblocks.h"
#include "platform/prompts.h"
#include "platform/services.h"

#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <algorithm>
#include <cstdio>
#include <functional>
#include <memory>

#include <sys/resource.h>

namespace {

// Chooses the bench photo whenever the window asks for one.
class PhotoPrompts : public QtPrompts {
  public:
    QString photo;
    QString openFile(QWidget*, const FileDialogRequest&) override { return photo; }
    // "Saving the project first?": no.
    bool confirm(QWidget*, const QString&, ConfirmButtons) override { return false; }
    void message(QWidget*, const QString& text) override { fprintf(stderr, "%s\n", qPrintable(text)); }
};
PhotoPrompts& benchPrompts() {
    static PhotoPrompts prompts;
    setPrompts(&prompts);
    return prompts;
}

struct PhotoSize {
    int width, height;
    const char* name;
};
const PhotoSize Sizes[] = {{4000, 3000, "12 MP"}, {6000, 4000, "24 MP"}, {8000, 6000, "48 MP"}};

QString photoPath(const PhotoSize& size) {
    return QDir::temp().filePath(QStringLiteral("kubiqo-bench-%1x%2.jpg").arg(size.width).arg(size.height));
}

void loadFront(TForm1& form, const QString& photo) {
    benchPrompts().photo = photo;
    if (!form.LoadSourceImage(0, false)) {
        fprintf(stderr, "the photo did not load\n");
        exit(1);
    }
}

// The wall time of the runs, fastest to slowest.
QString wallSpread(const std::vector<Cost>& costs) {
    double fastest = costs.front().wallMs, slowest = fastest;
    for (const Cost& c : costs) {
        fastest = std::min(fastest, c.wallMs);
        slowest = std::max(slowest, c.wallMs);
    }
    return QStringLiteral("%1-%2 ms").arg(fastest, 0, 'f', 1).arg(slowest, 0, 'f', 1);
}

// On a busy machine a run's time depends on where the scheduler puts it: djpeg and the window's
// load alike take from about their quiet time to twice that or more, round by round. A median of
// a few rounds follows that luck, so the busy comparison takes at least BusyRuns rounds.
constexpr int BusyRuns = 15;

void comparePhotoLoads(TForm1& form, int runs, bool busy) {
    std::unique_ptr<BusyLoad> load;
    if (busy) {
        load = std::make_unique<BusyLoad>();
        runs = std::max(runs, BusyRuns);
    }
    for (const PhotoSize& size : Sizes) {
        const QString photo = photoPath(size);
        std::vector<Cost> ours, djpeg;
        for (int i = 0; i < runs; ++i) {
            // The window first shows what the last load changed (the thumbnail's repaint would
            // otherwise fall into this load's time).
            QTest::qWait(100);
            ours.push_back(costOf([&] { loadFront(form, photo); }));
            djpeg.push_back(programCost("djpeg", {"-outfile", "/dev/null", photo}));
        }
        const Cost mine = medianCost(ours), theirs = medianCost(djpeg);
        printCosts(QStringLiteral("photo %1 into the front slot%2").arg(size.name, busy ? ", busy" : ""),
                   mine, theirs, "djpeg");
        printf("    %d runs; wall of a run: window %s, djpeg %s\n", runs, qPrintable(wallSpread(ours)),
               qPrintable(wallSpread(djpeg)));
        // The view goes on showing frames meanwhile; with a software GL driver their drawing is
        // part of the process's CPU time.
        printf("    of which the GL driver's threads (frames shown meanwhile) %.1f ms; without them %.1f ms, "
               "ratio %.2f\n",
               mine.driverCpuMs, mine.cpuMs - mine.driverCpuMs,
               (mine.cpuMs - mine.driverCpuMs) / theirs.cpuMs);
        fflush(stdout);
    }
}

// The longest time without a new frame, from the start of the load to the first frame after it.
double longestFrameGap(TForm1& form, const std::function<void()>& load) {
    QElapsedTimer clock;
    std::vector<double> frames;
    const auto connection =
        QObject::connect(form.findChild<TGLPanel*>("GLPanel1"), &QOpenGLWidget::frameSwapped,
                         [&] { frames.push_back(clock.nsecsElapsed() / 1e6); });
    clock.start();
    frames.push_back(0);
    load();
    const size_t count = frames.size();
    (void)QTest::qWaitFor([&] { return frames.size() > count; }, 5000);
    QObject::disconnect(connection);
    double longest = 0;
    for (size_t i = 1; i < frames.size(); ++i)
        longest = std::max(longest, frames[i] - frames[i - 1]);
    return longest;
}

// The child of the start-up measurement: shows the window, opens the project, and reports once a
// frame with its photos has been drawn.
int startupChild(int argc, char** argv, const QString& project) {
    KubiqoApplication app(argc, argv);
    QTemporaryDir store;
    auto form = shownWindow(800, 600, store.path());
    if (!form->ReadProject(project)) return 1;
    int frames = 0;
    QObject::connect(form->findChild<TGLPanel*>("GLPanel1"), &QOpenGLWidget::frameSwapped, [&] { ++frames; });
    (void)QTest::qWaitFor([&] { return frames > 0; }, 10000);
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    printf("ready %ld\n", usage.ru_maxrss);
    fflush(stdout);
    return 0;
}

// The longest gap between frames while the project opens in a window whose slots show their
// placeholders (a new project), so that every photo needs a texture of its own.
void measureProjectOpening(int runs, const QString& project) {
    QTemporaryDir store;
    auto form = shownWindow(800, 600, store.path());
    std::vector<double> gaps;
    benchPrompts();
    for (int i = 0; i < runs; ++i) {
        form->sbNewProjectClick();
        QTest::qWait(300);
        gaps.push_back(longestFrameGap(*form, [&] {
            if (!form->ReadProject(project)) {
                fprintf(stderr, "cannot open %s\n", qPrintable(project));
                exit(1);
            }
        }));
    }
    printf("longest gap between frames while that project opens in the window: %.1f ms (median of %d)\n",
           medianOf(gaps), runs);
    fflush(stdout);
}

void measureStartup(const QString& self, int runs, const QString& project) {
    std::vector<double> times, peaks;
    for (int i = 0; i < runs; ++i) {
        QProcess child;
        QElapsedTimer clock;
        clock.start();
        child.start(self, {"--startup", project});
        QByteArray line;
        while (!line.startsWith("ready") && child.waitForReadyRead(60000))
            line += child.readAllStandardOutput();
        const double ms = clock.nsecsElapsed() / 1e6;
        child.waitForFinished(60000);
        if (!line.startsWith("ready")) {
            fprintf(stderr, "the start-up run failed: %s\n", child.readAllStandardError().constData());
            exit(1);
        }
        times.push_back(ms);
        peaks.push_back(line.mid(6).trimmed().toDouble() / 1024.0);
    }
    printf("start-up to the first frame with three 24 MP photos: %8.1f ms   peak memory %7.1f MB\n",
           medianOf(times), medianOf(peaks));
    fflush(stdout);
}

} // namespace

int main(int argc, char** argv) {
    AdviseHugePagesForDriverBlocks();
    TForm1::prepareSurfaceFormat();
    if (argc > 2 && QByteArray(argv[1]) == "--startup")
        return startupChild(argc, argv, QString::fromLocal8Bit(argv[2]));

    KubiqoApplication app(argc, argv);
    const int runs = argc > 1 ? atoi(argv[1]) : 5;
    for (const PhotoSize& size : Sizes)
        writeTestPhoto(photoPath(size), size.width, size.height);
    QTemporaryDir dir;

    if (argc > 2) {
        measureStartup(QCoreApplication::applicationFilePath(), runs, QString::fromLocal8Bit(argv[2]));
        measureProjectOpening(runs, QString::fromLocal8Bit(argv[2]));
        return 0;
    }

    auto form = shownWindow(800, 600, dir.path());
    comparePhotoLoads(*form, runs, false);
    comparePhotoLoads(*form, runs, true);

    std::vector<double> gaps;
    for (int i = 0; i < runs; ++i)
        gaps.push_back(longestFrameGap(*form, [&] { loadFront(*form, photoPath(Sizes[1])); }));
    printf("longest gap between frames while a 24 MP photo loads: %.1f ms (median of %d)\n", medianOf(gaps),
           runs);
    return 0;
}
