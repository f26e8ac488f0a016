#include "benchsupport.h"

#include "app/mainbox.h"
#include "gl/glpanel.h"
#include "gl/jpegcodec.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QSettings>
#include <QTest>
#include <algorithm>
#include <cstdio>
#include <random>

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

double runProgramMs(const QString& program, const QStringList& arguments) {
    QProcess process;
    QElapsedTimer timer;
    timer.start();
    process.start(program, arguments);
    if (!process.waitForFinished(120000) || process.exitCode() != 0) {
        fprintf(stderr, "%s failed: %s\n", qPrintable(program), process.readAllStandardError().constData());
        exit(1);
    }
    return timer.nsecsElapsed() / 1e6;
}

std::unique_ptr<TForm1> shownWindow(int viewWidth, int viewHeight, const QString& storeFolder) {
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, storeFolder);
    auto form = std::make_unique<TForm1>();
    form->setWindowState(Qt::WindowNoState);
    form->show();
    const QSize extra = form->size() - form->findChild<TGLPanel*>("GLPanel1")->size();
    form->resize(viewWidth + extra.width(), viewHeight + extra.height());
    if (!QTest::qWaitFor([&] { return form->findChild<TGLPanel*>("GLPanel1")->isInitialised(); }, 10000))
        fprintf(stderr, "the view did not start\n");
    QTest::qWait(500);
    return form;
}

void writeTestPhoto(const QString& path, int width, int height) {
    if (QFileInfo::exists(path))
        return;
    std::vector<uint8_t> rgb(size_t(width) * size_t(height) * 3);
    std::mt19937 random(7);
    std::uniform_int_distribution<int> noise(-12, 12);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            uint8_t* p = &rgb[(size_t(y) * size_t(width) + size_t(x)) * 3];
            p[0] = uint8_t(std::clamp(x * 255 / width + noise(random), 0, 255));
            p[1] = uint8_t(std::clamp(y * 255 / height + noise(random), 0, 255));
            p[2] = uint8_t(std::clamp(((x / 97 + y / 61) % 2) * 180 + noise(random), 0, 255));
        }
    EncodeJpegFile(path, rgb.data(), width, height, width * 3, false, 90);
}

void printResult(const char* what, double ours, double reference, const char* referenceName) {
    printf("%-40s %8.1f ms   %-8s %8.1f ms   ratio %.2f\n", what, ours, referenceName, reference,
           ours / reference);
}
