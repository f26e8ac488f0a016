/*
 * Builds one icon from seven PNG resources, 16 to 256 pixels square.
 */
#include "common/programicon.h"

QIcon ProgramIcon() {
    QIcon icon;
    for (int size : {16, 24, 32, 48, 64, 128, 256})
        icon.addFile(QStringLiteral(":/icons/kubiqo-%1.png").arg(size), QSize(size, size));
    return icon;
}
