// Where the program's own pictures live in its resources.
#pragma once

#include <QByteArray>
#include <QString>

inline constexpr const char* ProgramIconResource = ":/images/AMAINICON.svg";
inline constexpr const char* LogoResource = ":/images/LOGOPICT.svg";
inline constexpr const char* TipBulbResource = ":/images/TIPBULB.svg";

// The program icon as SVG bytes (for the desktop entry's icon file).
QByteArray ProgramIconSvg();

// The program's glyphs: toolbar buttons by their names ("ButtonNew"), the
// sort pictures ("SORTPICT2B") and the menu pictures ("MENUPICT1").
QString GlyphResource(const char* name);
// Menu picture n (1 to 6).
QString MenuPictureResource(int n);
// The picture of the settings dialog's page n (1 to 8).
QString TabPictureResource(int n);
