/*
 * Lists a folder on Linux, either through a DIR stream it owns or as raw getdents64 blocks read
 * from a descriptor the caller keeps, and turns each name into a TDirEntry through one statx call
 * that does not follow links. m_borrowed tells the two modes apart: Open and OpenHandle set up a
 * stream, ListHandle borrows the descriptor. A process-wide hook lets tests make folder opens,
 * file opens and entry reads fail with a chosen errno.
 */
#include "platform/DirScan.h"

#include "platform/MediaNames.h"

#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <linux/msdos_fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

namespace {

uint64_t DeviceOf(const struct statx& st) {
    return makedev(st.stx_dev_major, st.stx_dev_minor);
}

// One hook for the whole process, consulted by every open and entry read below.
TDirFaultFn g_fault = nullptr;

// Raw entries read at once by ListHandle, as much as the C library's own
// folder streams read.
constexpr size_t BlockSize = 32 * 1024;

bool HighBytes(const char* name, size_t length) {
    for (size_t i = 0; i < length; ++i)
        if (uint8_t(name[i]) & 0x80) return true;
    return false;
}

// The hook sees only the last path component: "a/b/c" gives "c", while a name ending in a slash,
// such as "a/b/", is passed whole.
int InjectedFault(TDirFault kind, const char* name) {
    if (!g_fault) return 0;
    const char* slash = std::strrchr(name, '/');
    return g_fault(kind, slash && slash[1] ? slash + 1 : name);
}

} // namespace

void SetDirScanFault(TDirFaultFn fault) {
    g_fault = fault;
}

int OpenFolderAt(int parentFd, const std::string& name) {
    if (const int e = InjectedFault(TDirFault::OpenFolder, name.c_str())) {
        errno = e;
        return -1;
    }
    // O_NOFOLLOW makes a link in the last component fail instead of being followed.
    return ::openat(parentFd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
}

int OpenRegularFile(const std::string& path, bool followLink) {
    if (const int e = InjectedFault(TDirFault::OpenFile, path.c_str())) {
        errno = e;
        return -1;
    }
    // O_NONBLOCK keeps open from waiting for a writer when the name is now a FIFO; the fstat below
    // then rejects anything that is not a regular file with EINVAL.
    const int fd =
        ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | (followLink ? 0 : O_NOFOLLOW));
    if (fd < 0) return -1;
    struct stat st;
    int error = 0;
    if (::fstat(fd, &st) != 0)
        error = errno;
    else if (!S_ISREG(st.st_mode))
        error = EINVAL;
    // The errno is saved before close, which could overwrite it.
    if (error) {
        ::close(fd);
        errno = error;
        return -1;
    }
    return fd;
}

TDirReader::~TDirReader() {
    Close();
}

bool TDirReader::Open(const std::string& path, bool fatAttributes, uint64_t rootDevice) {
    Close();
    m_error = 0;
    return OpenFd(::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC),
                  fatAttributes, rootDevice);
}

bool TDirReader::OpenHandle(int folderFd, bool fatAttributes, uint64_t rootDevice) {
    Close();
    m_error = 0;
    // Opening "." yields a new descriptor, so closedir later closes that one and not the caller's
    // folderFd.
    return OpenFd(::openat(folderFd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC), fatAttributes,
                  rootDevice);
}

// m_dir stays null in this mode, so Close only forgets the borrowed descriptor and never closes
// it.
bool TDirReader::ListHandle(int folderFd, bool fatAttributes, uint64_t rootDevice) {
    Close();
    m_error = 0;
    m_unreadable = 0;
    m_device = rootDevice;
    if (!rootDevice) {
        struct statx st;
        if (::statx(folderFd, "", AT_EMPTY_PATH, STATX_TYPE, &st) != 0) {
            m_error = errno;
            return false;
        }
        m_device = DeviceOf(st);
    }
    // The block buffer is allocated once and reused by later ListHandle calls on the same reader.
    if (!m_block) m_block.reset(new char[BlockSize]);
    m_blockPos = m_blockLength = 0;
    m_fd = folderFd;
    m_borrowed = true;
    m_rootDevice = m_device;
    m_fatAttributes = fatAttributes;
    return true;
}

bool TDirReader::OpenFd(int fd, bool fatAttributes, uint64_t rootDevice) {
    m_unreadable = 0;
    if (fd < 0) {
        m_error = errno;
        return false;
    }
    struct statx st;
    if (::statx(fd, "", AT_EMPTY_PATH, STATX_TYPE, &st) != 0) {
        m_error = errno;
        ::close(fd);
        return false;
    }
    // On success the DIR stream owns fd; on each failure fd is closed here because nothing else
    // would close it.
    DIR* dir = ::fdopendir(fd);
    if (!dir) {
        m_error = errno;
        ::close(fd);
        return false;
    }
    m_dir = dir;
    m_fd = fd;
    m_device = DeviceOf(st);
    m_rootDevice = rootDevice ? rootDevice : m_device;
    m_fatAttributes = fatAttributes;
    return true;
}

void TDirReader::Close() {
    if (m_dir) ::closedir(static_cast<DIR*>(m_dir)); // closes m_fd too
    m_dir = nullptr;
    m_fd = -1;
    m_borrowed = false;
}

const char* TDirReader::NextName() {
    if (m_borrowed) {
        if (m_blockPos >= m_blockLength) {
            // getdents64 returns 0 at the end of the folder and -1 on error; both end the listing,
            // with m_error set only for the error.
            const ssize_t n = ::getdents64(m_fd, m_block.get(), BlockSize);
            if (n <= 0) {
                m_error = n < 0 ? errno : 0;
                return nullptr;
            }
            m_blockPos = 0;
            m_blockLength = size_t(n);
        }
        const auto* d = reinterpret_cast<const dirent64*>(m_block.get() + m_blockPos);
        // Records vary in length; d_reclen steps to the next one within the block.
        m_blockPos += d->d_reclen;
        return d->d_name;
    }
    if (!m_dir) return nullptr;
    // readdir returns null both at the end and on error; clearing errno first tells the two apart.
    errno = 0;
    const dirent* d = ::readdir(static_cast<DIR*>(m_dir));
    if (!d) {
        m_error = errno;
        return nullptr;
    }
    return d->d_name;
}

bool TDirReader::Next(TDirEntry& entry) {
    if (m_fd < 0) return false;
    while (const char* name = NextName()) {
        if (name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0'))) continue;
        if (ReadEntry(name, entry)) return true;
    }
    return false;
}

bool TDirReader::ReadEntry(const char* name, TDirEntry& entry) {
    struct statx st;
    // ENOENT, whether from the hook or from statx, means a name removed since the listing and is
    // not counted as unreadable.
    int fault = InjectedFault(TDirFault::ReadEntry, name);
    if (fault || ::statx(m_fd, name, AT_SYMLINK_NOFOLLOW | AT_STATX_DONT_SYNC,
                         STATX_BASIC_STATS | STATX_BTIME, &st) != 0) {
        // Vanished since the listing: nothing to record. Anything else
        // (a folder that may be listed but not searched) is counted.
        if ((fault ? fault : errno) != ENOENT) ++m_unreadable;
        return false;
    }
    // Most names are ASCII: a look at their bytes is all they cost.
    const size_t length = std::strlen(name);
    // Names short enough that are ASCII or valid UTF-8 are kept as they are, with Bytes empty; any
    // other name keeps its raw bytes in Bytes and gets a converted Name.
    if (length <= kMaxCatalogNameBytes &&
        (!HighBytes(name, length) || IsValidUtf8({name, length}))) {
        entry.Name.assign(name, length);
        entry.Bytes.clear();
    } else {
        entry.Bytes.assign(name, length);
        entry.Name = CatalogName(entry.Bytes);
    }
    entry.Size = 0;
    entry.Mode = st.stx_mode;
    entry.Modified = st.stx_mtime.tv_sec;
    entry.Accessed = st.stx_atime.tv_sec;
    entry.Created = (st.stx_mask & STATX_BTIME) ? st.stx_btime.tv_sec : st.stx_mtime.tv_sec;
    entry.OtherDevice = false;
    uint8_t attributes = 0;
    if (S_ISDIR(st.stx_mode)) {
        entry.Type = TEntryType::Folder;
        attributes |= 0x10;
        // Only folders are compared with the root device, which is what marks the roots of other
        // mounts.
        entry.OtherDevice = DeviceOf(st) != m_rootDevice;
    } else if (S_ISREG(st.stx_mode)) {
        entry.Type = TEntryType::File;
        entry.Size = st.stx_size;
    } else if (S_ISLNK(st.stx_mode)) {
        entry.Type = TEntryType::Link;
        entry.Size = st.stx_size;
    } else {
        entry.Type = TEntryType::Other;
    }
    if (name[0] == '.') attributes |= 0x02;
    if (!(st.stx_mode & S_IWUSR)) attributes |= 0x01;
    if (m_fatAttributes && (entry.Type == TEntryType::File || entry.Type == TEntryType::Folder)) {
        // The FAT attribute byte needs the file opened; only asked on FAT mounts.
        const int fd = ::openat(m_fd, name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (fd >= 0) {
            uint32_t fat = 0;
            // A successful ioctl replaces the whole byte, including the hidden and read-only bits
            // set above; when the open or the ioctl fails, those bits stay.
            if (::ioctl(fd, FAT_IOCTL_GET_ATTRIBUTES, &fat) == 0) attributes = uint8_t(fat);
            ::close(fd);
        }
    }
    entry.Attributes = attributes;
    return true;
}

bool ReadFolder(const std::string& path, std::vector<TDirEntry>& entries) {
    TDirReader reader;
    if (!reader.Open(path)) return false;
    TDirEntry e;
    while (reader.Next(e))
        entries.push_back(e);
    // Entries read before an error stay in the vector; only the return value reports the error.
    return reader.Error() == 0;
}
