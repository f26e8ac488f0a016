#include "app/mainbox.h"
#include "common/errorreport.h"
#include "gl/driverblocks.h"

int main(int argc, char** argv) {
    AdviseHugePagesForDriverBlocks();
    TForm1::prepareSurfaceFormat();
    KubiqoApplication app(argc, argv);
    app.setApplicationName("Kubiqo");
    app.setOrganizationName("Tarvel");
    TForm1 form;
    form.show();
    return app.exec();
}
