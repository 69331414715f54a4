#pragma once
#include <QIcon>

// The programs' icon, drawn from the SVG built into them (the one installed for the desktop entries) at
// the sizes window managers and task bars ask for. A null icon when the drawing cannot be read.
QIcon ProgramIcon();

// Where the SVG sits among the program's resources.
inline constexpr const char* kProgramIconResource = ":/icons/whorlix.svg";
