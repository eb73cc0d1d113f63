// Reading catalog files: opening reads the header, the categories and for
// every disk its block header and first folder level; deeper levels and file
// lists are read when first needed, through the catalog's Reader.
//
// Every length and position taken from the file is checked against the
// block it lies in and the bytes really there before it is used; a damaged
// file ends in EInvalidCatalog or in a file list read in part, never in a
// read outside the file or an allocation sized by a stored field.
#pragma once

#include "core/CatalogFormat.h"

#include <QString>
#include <QStringList>

#include <exception>

class TTreeNode;
class TTreeNodes;

// Where the list given to OpenCatalogs comes from.
enum class TOpenSource {
    Dialog,   // the Open command: the open dialog supplies the list
    Autoload, // the settings' autoload list: failures leave it, no messages
    ByName,   // command line, handover file, dropped files, recent list
};

// Opens every catalog of the list (of the open dialog for Dialog), showing
// the program's messages for files that fail. Entries whose file does not
// exist, and for Autoload damaged files too, are removed from fileList.
void OpenCatalogs(QStringList* fileList, TOpenSource source);

// Opens one catalog file into tree as its last top-level node and returns
// that node. Throws EInvalidCatalog (damaged or foreign file) or
// EReadBufferError (cannot open); nothing stays in the tree then.
TTreeNode* OpenCatalogFile(TTreeNodes& tree, const QString& fileName);

// Reads the child folders of a folder node that are not in memory yet: one
// level, or the whole subtree with allLevels; withFiles also reads the file
// list of node and of every folder created. A disk's own level is in memory
// from the moment the disk is (read when its catalog is opened, or made by
// a scan since): for a disk node only withFiles does anything. Throws
// EInvalidCatalog.
void LoadSubfolders(TTreeNode* node, bool allLevels, bool withFiles);

// Reads the file list of a disk or folder node when it is not in memory.
// A damaged list keeps the files read before the damage, tells the user and
// is marked PartialList. Returns false when the list was read only in part.
bool LoadFileList(TTreeNode* node);

// Everything of a disk or folder node's subtree into memory (the tool and
// the writer's tests use it): every level, and every file list with files.
void LoadWholeSubtree(TTreeNode* node, bool withFiles);

// What a command or an event of the windows does when a read of catalog data
// it needs fails (a damaged or unreadable catalog file, EInvalidCatalog or
// the stream's error): the reader's text in an error box titled "Catalog
// error". No such exception may leave a handler of the windows.
void ShowCatalogReadError(const char* what);

// Runs read and returns true; when the catalog cannot give the data, tells
// the user and returns false, and the caller goes on with what memory holds.
template <class F> bool ReadShowingErrors(F&& read) {
    try {
        read();
        return true;
    } catch (const std::exception& e) {
        ShowCatalogReadError(e.what());
        return false;
    }
}
