#include "app/mainbox.h"
#include "common/errorreport.h"
#include "picture/driverblocks.h"

#include <QTimer>

int main(int argc, char** argv) {
    AdviseHugePagesForDriverBlocks();
    TForm1::prepareSurfaceFormat();
    KubiqoApplication app(argc, argv);
    app.setApplicationName("Kubiqo");
    app.setOrganizationName("Tarvel");
    TForm1 form;
    form.show();
    // A project or photo named on the command line (a desktop file association) opens once the
    // window is up.
    const QStringList arguments = QCoreApplication::arguments();
    if (arguments.size() > 1) {
        const QString path = arguments.at(1);
        QTimer::singleShot(0, &form, [&form, path] { form.openDocument(path); });
    }
    return app.exec();
}
