// kubiqo-render: draws a Kubiqo project into a picture file, with no window and no display.
#include "batchrun.h"
#include "picture/driverblocks.h"
#include "renderjob.h"
#include "renderoptions.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <csignal>
#include <cstdio>

int main(int argc, char** argv) {
    AdviseHugePagesForDriverBlocks();
#ifdef SIGPIPE
    // A reader that goes away is a write error to report (exit 1), not a reason to die silently.
    std::signal(SIGPIPE, SIG_IGN);
#endif
    // File names stay as the system gave them: their bytes need not be valid UTF-8.
    QList<QByteArray> arguments;
    for (int i = 1; i < argc; ++i)
        arguments << QByteArray(argv[i]);
    if (IsBatchCommand(arguments)) return RunBatch(arguments, argc, argv);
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
        std::fputs(qPrintable(RenderUsageText() + '\n' + BatchUsageText()), stdout);
        return ExitWritten;
    case RenderOptions::Action::Version:
        std::printf("kubiqo-render %s\n", KUBIQO_VERSION);
        return ExitWritten;
    case RenderOptions::Action::Render:
        break;
    }
    return RunRender(options, argc, argv);
}
