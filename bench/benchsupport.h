#pragma once
// Shared pieces of the benchmarks: timing, medians, running outside programs, a shown window.
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <vector>

class TForm1;

double medianOf(std::vector<double> values);

// What a piece of work cost: wall time and the CPU time of every thread it ran on (milliseconds).
struct Cost {
    double wallMs = 0;
    double cpuMs = 0;
    double driverCpuMs = 0; // of cpuMs: the software GL driver's drawing threads (frames meanwhile)
};
// The cost of one call, measured on this process (all its threads).
Cost costOf(const std::function<void()>& work);
// The cost of running an outside program to its end (it must succeed), measured on the child.
Cost programCost(const QString& program, const QStringList& arguments);
// Medians of many costs.
Cost medianCost(const std::vector<Cost>& costs);

// Keeps every core busy with spinning child processes while it lives.
class BusyLoad {
  public:
    BusyLoad();
    ~BusyLoad();
    BusyLoad(const BusyLoad&) = delete;
    BusyLoad& operator=(const BusyLoad&) = delete;

  private:
    std::vector<int> children;
};

// Milliseconds one call takes.
double timeMs(const std::function<void()>& work);
// Milliseconds an outside program takes to run to its end (it must succeed).
double runProgramMs(const QString& program, const QStringList& arguments);
// A main window on a store of its own, shown with its view at the given size.
std::unique_ptr<TForm1> shownWindow(int viewWidth, int viewHeight, const QString& storeFolder);
// Opens the project in the window when one is named; false (said on stderr) when it cannot.
bool readProjectIfNamed(TForm1& form, const QString& project);
// A 24-bit photo of the given size: smooth gradients with noise, as a camera gives.
void writeTestPhoto(const QString& path, int width, int height);
void printResult(const char* what, double ours, double reference, const char* referenceName);
// Ours against a reference, in wall and CPU time, with both ratios.
void printCosts(const QString& what, const Cost& ours, const Cost& reference, const char* referenceName);
