#include "app/mainbox.h"
#include "common/errorreport.h"
#include "platform/hugepages.h"

int main(int argc, char** argv) {
    RestartWithHugePageMalloc(argv);
    TForm1::prepareSurfaceFormat();
    KubiqoApplication app(argc, argv);
    app.setApplicationName("Kubiqo");
    app.setOrganizationName("Tarvel");
    TForm1 form;
    form.show();
    return app.exec();
}
