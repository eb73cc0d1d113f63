// Registration of the catalog file type with the desktop: a shared-mime-info
// type for "*.ctf" and a .desktop entry that opens such files with this
// program, both under the user's data folder ($XDG_DATA_HOME).
#pragma once

#include <QByteArray>
#include <QString>

inline constexpr const char* CatalogMimeType = "application/x-cartovane-catalog";

// Run at every start. Files are written only when missing or different;
// failures are ignored. programPath defaults to the running executable.
// iconSvg, when given, becomes the entry's icon ("cartovane" in the user's
// hicolor icon theme).
void RegisterCatalogFileType(const QString& programPath = {}, const QByteArray& iconSvg = {});

// The user's data folder: $XDG_DATA_HOME, else ~/.local/share.
QString UserDataFolder();
