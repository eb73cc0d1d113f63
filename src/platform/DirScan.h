// Reading one folder of a medium the way the scanner needs it: every entry
// with one statx call, links never followed, other mounted file systems
// recognised so that the walk does not cross into them.
//
// The scanner reads a folder to the end, closes its listing, then descends
// into its sub-folders through folder handles (OpenFolderAt), so that
// neither the depth of a tree nor the length of its paths is a limit.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

enum class TEntryType : uint8_t { File, Folder, Link, Other };

struct TDirEntry {
    // The name as the catalog keeps it (CatalogName): the bytes on the
    // medium where they are UTF-8, else read as Windows-1252, cut to the
    // length a catalog name holds.
    std::string Name;
    // The bytes on the medium where they differ from Name; else empty.
    std::string Bytes;
    // What opens the entry on the medium.
    const std::string& MediaName() const { return Bytes.empty() ? Name : Bytes; }
    TEntryType Type = TEntryType::Other;
    uint64_t Size = 0;
    // Seconds since the Unix epoch; Created is the birth time where the file
    // system keeps one, else the modification time.
    int64_t Created = 0;
    int64_t Modified = 0;
    int64_t Accessed = 0;
    uint32_t Mode = 0;
    // Folder 0x10, hidden 0x02 for names starting with ".", read-only 0x01
    // when the owner may not write; on FAT mounts the stored attribute byte.
    uint8_t Attributes = 0;
    // A folder that is the root of another mounted file system.
    bool OtherDevice = false;
};

class TDirReader {
public:
    TDirReader() = default;
    ~TDirReader();
    TDirReader(const TDirReader&) = delete;
    TDirReader& operator=(const TDirReader&) = delete;

    // Opens a folder (not through a link). fatAttributes asks for the FAT
    // attribute byte of each entry (only meaningful on vfat/msdos mounts).
    // rootDevice: entries on another device are marked OtherDevice; 0 takes
    // the folder's own device.
    bool Open(const std::string& path, bool fatAttributes = false, uint64_t rootDevice = 0);
    // The same for a folder handle from OpenFolderAt (which stays the
    // caller's: the listing has a handle of its own).
    bool OpenHandle(int folderFd, bool fatAttributes = false, uint64_t rootDevice = 0);
    // Lists the folder through folderFd itself, without a handle of its own:
    // no open, close or descriptor flags per folder, which a walk over many
    // small folders feels. The handle stays the caller's; its position moves
    // on with the listing, so it is listed once. rootDevice as for Open;
    // when it is 0 the folder's own device is read.
    bool ListHandle(int folderFd, bool fatAttributes = false, uint64_t rootDevice = 0);
    // The next entry other than "." and ".."; false at the end or on error.
    bool Next(TDirEntry& entry);
    void Close();
    // errno of the last failure, 0 when none.
    int Error() const { return m_error; }
    // The device of the opened folder, to pass down the walk.
    uint64_t Device() const { return m_device; }
    // Entries listed whose data could not be read (other than those that
    // vanished since the listing); they are left out.
    int Unreadable() const { return m_unreadable; }

private:
    bool OpenFd(int fd, bool fatAttributes, uint64_t rootDevice);
    // The next name of the listing ("." and ".." included); nullptr at the
    // end or on error.
    const char* NextName();
    // Fills entry for name; false when it is to be passed over.
    bool ReadEntry(const char* name, TDirEntry& entry);

    void* m_dir = nullptr; // DIR*
    int m_fd = -1;
    // ListHandle: the caller's handle, read in blocks of raw entries.
    bool m_borrowed = false;
    std::unique_ptr<char[]> m_block;
    size_t m_blockPos = 0;
    size_t m_blockLength = 0;
    int m_error = 0;
    uint64_t m_device = 0;
    uint64_t m_rootDevice = 0;
    bool m_fatAttributes = false;
    int m_unreadable = 0;
};

// A handle of the folder name inside the folder parentFd (AT_FDCWD: name
// is a path), never through a link; -1 with errno on failure. The caller
// closes it.
int OpenFolderAt(int parentFd, const std::string& name);
// The same for a folder listed in parentFd.
inline int OpenFolderAt(int parentFd, const TDirEntry& entry) {
    return OpenFolderAt(parentFd, entry.MediaName());
}

// A handle of the regular file at path, opened for reading without
// blocking on a FIFO that took the name since its folder was listed, and
// without following a link unless followLink; -1 with errno on failure
// (EINVAL when it is no regular file). The caller closes it.
int OpenRegularFile(const std::string& path, bool followLink = false);

// Test seam: failures that tests running as root cannot cause with file
// modes. The function gets the entry's name and returns the errno that
// opening that folder (OpenFolderAt), reading that entry's data
// (TDirReader::Next) or opening that file (OpenRegularFile) fails with, 0
// for none. nullptr removes it.
enum class TDirFault { OpenFolder, ReadEntry, OpenFile };
using TDirFaultFn = int (*)(TDirFault kind, const char* name);
void SetDirScanFault(TDirFaultFn fault);

// Reads every entry of a folder at once (convenience for small folders and
// tests); false when the folder cannot be opened.
bool ReadFolder(const std::string& path, std::vector<TDirEntry>& entries);
