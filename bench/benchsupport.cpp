/*
 * Supplies the measuring and set-up helpers that the benchmark programs share. Work inside this
 * process goes through timeMs or costOf, an outside program through programCost, and the samples
 * collected over several runs are reduced by medianOf or medianCost before printing. BusyLoad
 * loads the machine for the length of its scope. A failed outside program ends the whole
 * benchmark, while a view that does not start is only reported on stderr.
 */
#include "benchsupport.h"

#include "app/mainbox.h"
#include "gl/glpanel.h"
#include "picture/jpegcodec.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QTest>
#include <algorithm>
#include <csignal>
#include <cstdio>
#include <ctime>
#include <random>
#include <thread>

#include <spawn.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

// Sorts its own copy, so the caller's order stays. Needs at least one value. An even count
// averages the two middle ones: {4, 1, 3, 2} gives 2.5.
double medianOf(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

double timeMs(const std::function<void()>& work) {
    QElapsedTimer timer;
    timer.start();
    work();
    return timer.nsecsElapsed() / 1e6;
}

namespace {
// Sums the CPU time of all threads of the process, so with several threads at work it can grow
// faster than wall time.
double processCpuMs() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}

// The CPU time of the software GL driver's drawing threads (Mesa's llvmpipe names them
// "llvmpipe-N"); 0 with any other driver. From each thread's scheduler statistics, in ns.
double driverThreadsCpuMs() {
    double total = 0;
    const QDir tasks(QStringLiteral("/proc/self/task"));
    // A thread may end while the list is walked; its files then fail to open and it is skipped.
    for (const QString& id : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile name(tasks.filePath(id + "/comm"));
        if (!name.open(QIODevice::ReadOnly) || !name.readAll().startsWith("llvmpipe")) continue;
        QFile stats(tasks.filePath(id + "/schedstat"));
        // The first field of schedstat is the time spent on a CPU: 2500000 ns adds 2.5 ms.
        if (stats.open(QIODevice::ReadOnly)) total += stats.readAll().split(' ').value(0).toDouble() / 1e6;
    }
    return total;
}

double toMs(const timeval& t) {
    return double(t.tv_sec) * 1e3 + double(t.tv_usec) / 1e3;
}
} // namespace

// The timer starts after the first /proc scan and is read before the second, so wall time covers
// the work alone. The braces evaluate left to right, which puts the closing process clock reading
// ahead of the second scan.
Cost costOf(const std::function<void()>& work) {
    QElapsedTimer timer;
    const double cpuBefore = processCpuMs();
    const double driverBefore = driverThreadsCpuMs();
    timer.start();
    work();
    const double wall = timer.nsecsElapsed() / 1e6;
    return Cost{wall, processCpuMs() - cpuBefore, driverThreadsCpuMs() - driverBefore};
}

Cost programCost(const QString& program, const QStringList& arguments) {
    std::vector<QByteArray> storage{program.toLocal8Bit()};
    for (const QString& argument : arguments)
        storage.push_back(argument.toLocal8Bit());
    // Pointers are taken only once storage is complete, and storage must outlive the spawn because
    // argv merely points into it. The list has to end with a null pointer.
    std::vector<char*> argv;
    for (QByteArray& a : storage)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    QElapsedTimer timer;
    timer.start();
    // Spawned, not forked: a fork write-protects every page of this process, and the next
    // measured load would pay a fault on each page it writes.
    pid_t child = -1;
    if (posix_spawnp(&child, argv[0], nullptr, nullptr, argv.data(), environ) != 0) child = -1;
    int status = 0;
    rusage usage{};
    // wait4 both reaps the child and returns its resource usage, so other children, such as those
    // of a BusyLoad, are not counted. Death by a signal counts as failure, just like a nonzero
    // exit code.
    if (child < 0 || wait4(child, &status, 0, &usage) != child || !WIFEXITED(status) ||
        WEXITSTATUS(status) != 0) {
        fprintf(stderr, "%s failed\n", qPrintable(program));
        exit(1);
    }
    // Wall time includes starting the process. The driver share keeps its default of 0.
    return Cost{timer.nsecsElapsed() / 1e6, toMs(usage.ru_utime) + toMs(usage.ru_stime)};
}

// Takes each median on its own, so the result may combine the wall time of one run with the CPU
// time of another. Needs at least one cost.
Cost medianCost(const std::vector<Cost>& costs) {
    std::vector<double> wall, cpu, driver;
    for (const Cost& c : costs) {
        wall.push_back(c.wallMs);
        cpu.push_back(c.cpuMs);
        driver.push_back(c.driverCpuMs);
    }
    return Cost{medianOf(wall), medianOf(cpu), medianOf(driver)};
}

// Starts one child per core, or a single one when the core count is unknown (reported as 0). A
// fork that fails is skipped.
BusyLoad::BusyLoad() {
    const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
    for (unsigned i = 0; i < cores; ++i) {
        const pid_t child = fork();
        if (child == 0) {
            prctl(PR_SET_PDEATHSIG, SIGKILL); // never outlive the bench
            // The child never leaves this loop, so it cannot return into the benchmark's code. The
            // volatile counter keeps the loop from being optimised away.
            for (volatile unsigned long n = 0;; n = n + 1) {
            }
        }
        if (child > 0) children.push_back(child);
    }
    usleep(200000); // let the scheduler see them
}

BusyLoad::~BusyLoad() {
    // All are killed before the first wait, so they stop together; waiting then reaps them, and
    // none still spins when the next measurement begins.
    for (int child : children)
        kill(child, SIGKILL);
    for (int child : children)
        waitpid(child, nullptr, 0);
}

double runProgramMs(const QString& program, const QStringList& arguments) {
    return programCost(program, arguments).wallMs;
}

// An empty name counts as success and leaves the window as it is.
bool readProjectIfNamed(TForm1& form, const QString& project) {
    if (project.isEmpty() || form.ReadProject(project)) return true;
    fprintf(stderr, "cannot open %s\n", qPrintable(project));
    return false;
}

std::unique_ptr<TForm1> shownWindow(int viewWidth, int viewHeight, const QString& storeFolder) {
    // Must come before the window is constructed, so that settings opened from then on use this
    // folder.
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, storeFolder);
    auto form = std::make_unique<TForm1>();
    // A maximised or full-screen state would get in the way of the exact resize below.
    form->setWindowState(Qt::WindowNoState);
    form->show();
    // What the window needs around the view. If the window is 1000x700 and the view 760x560, an
    // 800x600 view needs a window of 1040x740.
    const QSize extra = form->size() - form->findChild<TGLPanel*>("GLPanel1")->size();
    form->resize(viewWidth + extra.width(), viewHeight + extra.height());
    if (!QTest::qWaitFor([&] { return form->findChild<TGLPanel*>("GLPanel1")->isInitialised(); }, 10000))
        fprintf(stderr, "the view did not start\n");
    QTest::qWait(500);
    return form;
}

void writeTestPhoto(const QString& path, int width, int height) {
    // An existing file is kept whatever its content, so later runs load the same photo.
    if (QFileInfo::exists(path)) return;
    std::vector<uint8_t> rgb(size_t(width) * size_t(height) * 3);
    // The fixed seed repeats the same noise on each run.
    std::mt19937 random(7);
    std::uniform_int_distribution<int> noise(-12, 12);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            uint8_t* p = &rgb[(size_t(y) * size_t(width) + size_t(x)) * 3];
            // Clamped before the cast, as a negative sum would otherwise wrap to a bright value.
            p[0] = uint8_t(std::clamp(x * 255 / width + noise(random), 0, 255));
            p[1] = uint8_t(std::clamp(y * 255 / height + noise(random), 0, 255));
            // A checkerboard of 97x61 tiles adds hard edges: x=100, y=0 gives 180, while x=100,
            // y=70 gives 0 before noise.
            p[2] = uint8_t(std::clamp(((x / 97 + y / 61) % 2) * 180 + noise(random), 0, 255));
        }
    EncodeJpegFile(path, rgb.data(), width, height, width * 3, false, 90);
}

// A ratio above 1 means ours took longer.
void printResult(const char* what, double ours, double reference, const char* referenceName) {
    printf("%-40s %8.1f ms   %-8s %8.1f ms   ratio %.2f\n", what, ours, referenceName, reference,
           ours / reference);
}

void printCosts(const QString& what, const Cost& ours, const Cost& reference, const char* referenceName) {
    printf("%-44s wall %7.1f ms  %s %7.1f ms  ratio %.2f | cpu %7.1f ms  %s %7.1f ms  ratio %.2f\n",
           qPrintable(what), ours.wallMs, referenceName, reference.wallMs, ours.wallMs / reference.wallMs,
           ours.cpuMs, referenceName, reference.cpuMs, ours.cpuMs / reference.cpuMs);
    fflush(stdout);
}
