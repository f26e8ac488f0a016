#pragma once
// Shared pieces of the benchmarks: timing, medians, running outside programs, a shown window.
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <vector>

class TForm1;

double medianOf(std::vector<double> values);
// Milliseconds one call takes.
double timeMs(const std::function<void()>& work);
// Milliseconds an outside program takes to run to its end (it must succeed).
double runProgramMs(const QString& program, const QStringList& arguments);
// A main window on a store of its own, shown with its view at the given size.
std::unique_ptr<TForm1> shownWindow(int viewWidth, int viewHeight, const QString& storeFolder);
// A 24-bit photo of the given size: smooth gradients with noise, as a camera gives.
void writeTestPhoto(const QString& path, int width, int height);
void printResult(const char* what, double ours, double reference, const char* referenceName);
