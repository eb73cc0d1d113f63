// Writing catalog files. A save writes a complete new file next to the
// target, forces it to the disk and renames it over the target, so the
// user's file is never half-written; disks that did not change and file
// lists never read are copied raw from the old file.
#pragma once

#include <QString>

class TTreeNode;

// Saves a catalog node: true when saved or nothing needed saving. With
// saveAs, or for a catalog never saved, asks for the file name first. A
// failure is shown to the user ("Save error") and leaves the catalog
// modified and its old file as it was.
bool SaveCatalog(TTreeNode* catalogNode, bool saveAs);

// The write itself, without dialogs: writes the catalog to target through a
// temporary file in target's folder, keeps a ".BAK" when asked, and on
// success points the catalog at target (Reader, FileName) and clears its
// Modified flags. Throws on failure, with nothing changed in memory and the
// old file untouched.
void WriteCatalogFile(TTreeNode* catalogNode, const QString& target, bool keepBackup);

// The name of the backup kept beside fileName: its extension replaced by ".BAK".
QString BackupFileName(const QString& fileName);
