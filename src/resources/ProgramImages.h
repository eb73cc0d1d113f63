// Where the program's own pictures live in its resources.
#pragma once

#include <QByteArray>

inline constexpr const char* ProgramIconResource = ":/images/AMAINICON.svg";
inline constexpr const char* LogoResource = ":/images/LOGOPICT.svg";
inline constexpr const char* TipBulbResource = ":/images/TIPBULB.svg";

// The program icon as SVG bytes (for the desktop entry's icon file).
QByteArray ProgramIconSvg();
