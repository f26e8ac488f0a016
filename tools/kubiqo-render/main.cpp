// kubiqo-render: draws a Kubiqo project into a picture file, with no window and no display.
#include "gl/driverblocks.h"
#include "renderjob.h"
#include "renderoptions.h"

#include <QString>
#include <QStringList>
#include <cstdio>

int main(int argc, char** argv) {
    AdviseHugePagesForDriverBlocks();
    QStringList arguments;
    for (int i = 1; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);
    RenderOptions options;
    try {
        options = ParseRenderOptions(arguments);
    } catch (const UsageError& error) {
        std::fprintf(stderr, "kubiqo-render: %s\n\n%s", qPrintable(error.message),
                     qPrintable(RenderUsageText()));
        return ExitUsage;
    }
    switch (options.action) {
    case RenderOptions::Action::Help:
        std::fputs(qPrintable(RenderUsageText()), stdout);
        return ExitWritten;
    case RenderOptions::Action::Version:
        std::printf("kubiqo-render %s\n", KUBIQO_VERSION);
        return ExitWritten;
    case RenderOptions::Action::Render:
        break;
    }
    return RunRender(options, argc, argv);
}
