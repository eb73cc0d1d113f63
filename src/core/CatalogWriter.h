// Writing catalog files. A save writes a complete new file next to the
// target, forces it to the disk and renames it over the target, so the
// user's file is never half-written; disks that did not change and file
// lists never read are copied raw from the old file.
#pragma once

#include <QString>

#include <cstdint>
#include <stdexcept>

class TTreeNode;

// Saves a catalog node: true when saved or nothing needed saving. With
// saveAs, or for a catalog never saved, asks for the file name first. A
// failure is shown to the user ("Save error") and leaves the catalog
// modified and its old file as it was.
bool SaveCatalog(TTreeNode* catalogNode, bool saveAs);

// The write itself, without dialogs: writes the catalog to target through a
// temporary file in target's folder (".NAME.ctf.XXXXXX" for NAME.ctf), keeps
// a ".BAK" when asked, and on success points the catalog at target (Reader,
// FileName) and clears its Modified flags. Throws on failure, with nothing
// changed in memory and the old file untouched. A target that is a symbolic
// link stays one: the file it leads to is written, or made when missing.
//
// The target is locked (TCatalogFileLock) while the old file is read and the
// new one written. When the target is the file the catalog was read from
// and another program has replaced or changed it since, nothing is written:
// ECatalogChanged. mustBeNew: the catalog is new and target must not exist
// (another program's catalog made meanwhile is never replaced). Temporary
// files of this target left by a save that was killed are removed.
void WriteCatalogFile(TTreeNode* catalogNode, const QString& target, bool keepBackup,
                      bool mustBeNew = false);

// Another program changed the catalog file since it was read.
class ECatalogChanged : public std::runtime_error {
public:
    explicit ECatalogChanged(const QString& fileName);
};

// An advisory lock (flock) on a catalog file, taken by saves and by tools
// for a whole read-scan-save, so that two programs saving one catalog take
// turns. Waits while another process holds it. Locks of one process on one
// file nest. A file that does not exist is not locked.
class TCatalogFileLock {
public:
    // waitSeconds: how long to wait for another holder (negative: as long
    // as it takes); then ECatalogWriteError.
    explicit TCatalogFileLock(const QString& fileName, int waitSeconds = 30);
    ~TCatalogFileLock();
    TCatalogFileLock(const TCatalogFileLock&) = delete;
    TCatalogFileLock& operator=(const TCatalogFileLock&) = delete;
    bool Locked() const { return m_held; }

private:
    bool m_held = false;
    uint64_t m_device = 0;
    uint64_t m_inode = 0;
};

// Why an existing file may not be replaced by a catalog: it is no regular
// file ("This is a device, not a catalog file!" and the like), or the user
// may not write it ("This catalog file is read-only."; for root, whose
// writes the system never refuses, a file without any write permission),
// or it is a link that leads nowhere a file can be made (a loop of links, a
// folder that does not exist). Empty when it may be replaced, or does not
// exist.
QString SaveTargetRefusal(const QString& fileName);

// The name of the backup kept beside fileName: its extension replaced by ".BAK".
QString BackupFileName(const QString& fileName);
