#pragma once
// The program's icon, the cube of data/kubiqo.svg drawn at the usual sizes, from the program's
// resources (so it shows without an installed icon theme or an SVG plugin).
#include <QIcon>

QIcon ProgramIcon();
