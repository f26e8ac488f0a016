/*
 * Lends the panel's OpenGL context to a drawing routine and restores the view's projection
 * afterwards. The session receives callbacks to give the view back and to make the context current
 * again, while the hooks handed to the routine look up OpenGL functions and report finished parts
 * to the session.
 */
#include "app/exportsession.h"

#include <QDir>
#include <QLabel>
#include <QOpenGLContext>

std::function<void*(const char*)> entryPointsOf(QOpenGLContext* context) {
    return [context](const char* name) { return reinterpret_cast<void*>(context->getProcAddress(name)); };
}

SceneValues sampledSmoothly(SceneValues scene) {
    scene.Look.SmoothTextures = true;
    return scene;
}

void drawWithTheView(TGLPanel& panel, TSimpleGL& scene, const std::function<QSize()>& viewSize,
                     QLabel& status, ExportSession& session,
                     const std::function<void(const PictureRenderHooks&)>& draw) {
    QOpenGLContext* context = panel.context();
    const auto giveBackTheView = [&] {
        panel.makeCurrent();
        const QSize view = viewSize();
        scene.SetProjection(view.width(), view.height());
    };
    // Runs on an exception from draw too. The session's callbacks are cleared first, as they refer
    // to this call's arguments.
    struct GiveBack {
        const decltype(giveBackTheView)& call;
        ExportSession& session;
        ~GiveBack() {
            session.setContextSwitch({}, {});
            call();
        }
    } giveBack{giveBackTheView, session};
    session.setContextSwitch(giveBackTheView, [&panel] { panel.makeCurrent(); });

    PictureRenderHooks hooks;
    hooks.resolve = entryPointsOf(context);
    hooks.betweenParts = [&](int done, int total) { session.partsDone(done, total); };
    session.setProgressText([&status](int done, int total) {
        // Counts finished parts, so with 2 of 6 done the text names part 3.
        status.setText(TForm1::tr("Drawing the picture: part %1 of %2").arg(done + 1).arg(total));
    });
    status.setText(TForm1::tr("Drawing the picture..."));
    draw(hooks);
}

QString joinedPath(const QString& folder, const QString& name) {
    if (folder.endsWith('/') || folder.endsWith(QDir::separator())) return folder + name;
    return folder + QDir::separator() + name;
}
