#pragma once
// One run of kubiqo-render: read the project, load its photos, draw it offscreen with the
// window's draw routine and write the picture.
#include <QString>
#include <stdexcept>

struct RenderOptions;

// Exit statuses of the tool.
enum RenderExit {
    ExitWritten = 0,
    ExitNotWritten = 1, // the output could not be written, or no OpenGL context at all
    ExitUsage = 2,
    ExitProjectUnreadable = 3,
    ExitPhotoUnreadable = 4,
    ExitBeyondLimit = 5,
};

// Runs the render; messages go to stderr. argc/argv are handed to the application object. Once
// the picture is written the process ends there (status ExitWritten) without taking the GL
// driver apart; otherwise the failure's status is returned.
int RunRender(const RenderOptions& options, int& argc, char** argv);
