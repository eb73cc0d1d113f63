#include "core/CatalogWriter.h"

#include "core/CatalogFormat.h"
#include "core/CatalogHooks.h"
#include "core/CatalogReader.h"
#include "core/FileWriteStream.h"
#include "core/ItemRecords.h"
#include "core/Media.h"
#include "core/RecordCodec.h"
#include "core/TreeNode.h"
#include "core/Utils.h"
#include "core/WaitWindow.h"
#include "platform/MessageService.h"

#include <QDir>
#include <QFileInfo>
#include <QRandomGenerator>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstring>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <map>
#include <memory>
#include <sys/file.h>
#include <sys/stat.h>
#include <tuple>
#include <unistd.h>
#include <vector>

namespace {

constexpr size_t WriterBufferBytes = 32768;
constexpr int32_t ReaderBufferBytes = 16384;
// Pending events are handled every this many records: often enough to keep
// the window alive, rarely enough that a million files save in a second.
constexpr int ProcessMessagesEvery = 256;

// Positions a save changes in records; put back when the save fails, so the
// records keep pointing into the old file their Reader still reads.
struct TFolderPlaces {
    TFolderRecord* Record;
    int32_t FileListOffset, FileListLength, DescriptionBytes;
};
struct TDiskPlaces {
    TDiskRecord* Record;
    int32_t BlockOffset, BlockLength, FolderSectionOffset, FileListOffset, FileListLength,
        DescriptionBytes;
};

// A disk's capacity (dsCapacity) or used space (dsUsed) in bytes, in
// floating point: only the progress bar uses it, and stored cluster counts
// of any size must not overflow.
double SpaceBytes(const TDiskRecord* disk, int kind) {
    const double used = double(disk->TotalClusters) - disk->FreeClusters - disk->LostClusters;
    const double clusters =
        kind == dsCapacity && !(disk->KindFlags & kfVirtual) ? double(disk->TotalClusters) : used;
    return clusters * double(disk->SectorsPerCluster) * double(disk->BytesPerSector);
}

std::string ToLocal(const QString& path) {
    return QFile::encodeName(path).toStdString();
}

class TCatalogWriter {
public:
    TCatalogWriter(TTreeNode* catalogNode, TFileWriteStream& out)
        : m_node(catalogNode), m_cat(static_cast<TCatalogRecord*>(catalogNode->Data)), m_out(out) {}

    void Write();
    void Commit();
    void Rollback();

private:
    void U8(uint8_t v) { m_out.WriteBuffer(&v, 1); }
    void I32(int32_t v) {
        uint8_t b[4];
        PutI32(b, v);
        m_out.WriteBuffer(b, 4);
    }
    void LongStr(std::string_view text);
    void ShortStr(std::string_view text, size_t maxBytes);
    void WriteCategories();
    void CopyDiskBlock(TDiskRecord* disk);
    void WriteDiskBlock(TTreeNode* diskNode);
    void WriteNode(TTreeNode* node, int level, bool passA);
    int32_t WriteFileList(TItemHeader* owner);
    int64_t CopyStoredList(int32_t offset, int32_t length);
    void Tick();

    TTreeNode* m_node;
    TCatalogRecord* m_cat;
    TFileWriteStream& m_out;
    int32_t m_oldBase = 0;
    int32_t m_oldLength = 0;
    int64_t m_newBase = 0;
    int m_tick = 0;
    std::vector<TFolderPlaces> m_folders;
    std::vector<TDiskPlaces> m_disks;
    std::vector<TDiskRecord*> m_written;
};

void TCatalogWriter::Tick() {
    if (++m_tick % ProcessMessagesEvery == 0) ProcessMessages();
}

void TCatalogWriter::LongStr(std::string_view text) {
    text = CutAtCharBoundary(text, MaxLongStrBytes);
    uint8_t b[2];
    PutU16(b, uint16_t(text.size()));
    m_out.WriteBuffer(b, 2);
    m_out.WriteBuffer(text.data(), text.size());
}

void TCatalogWriter::ShortStr(std::string_view text, size_t maxBytes) {
    text = CutAtCharBoundary(text, maxBytes);
    U8(uint8_t(text.size()));
    m_out.WriteBuffer(text.data(), text.size());
}

void TCatalogWriter::WriteCategories() {
    bool anyFlagName = false;
    for (const char* name : m_cat->FlagNames)
        anyFlagName |= name && *name;
    // At most 254 entries: the count byte 0xFF means "flag names only".
    const size_t count = std::min<size_t>(m_cat->Categories.size(), 254);
    const uint8_t countByte = count ? uint8_t(count) : anyFlagName ? CategoriesFlagsOnly : 0;
    U8(countByte);
    for (size_t i = 0; i < count; ++i) {
        LongStr(m_cat->Categories[i].Name);
        U8(m_cat->Categories[i].Number);
    }
    if (countByte != 0)
        for (const char* name : m_cat->FlagNames)
            LongStr(RecordText(name));
}

void TCatalogWriter::Write() {
    m_out.WriteBuffer(CatalogSignature, CatalogSignatureBytes);
    LongStr(m_node->Text());
    LongStr(RecordText(m_cat->Description));
    WriteCategories();

    for (TTreeNode* diskNode : m_node->Children()) {
        auto* disk = static_cast<TDiskRecord*>(diskNode->Data);
        if (!disk || ItemKind(disk->KindFlags) != ikDisk) continue;
        m_disks.push_back({disk, disk->BlockOffset, disk->BlockLength, disk->FolderSectionOffset,
                           disk->FileListOffset, disk->FileListLength, disk->DescriptionBytes});
        if (!disk->Modified && disk->BlockOffset > 0 && m_cat->Reader) {
            CopyDiskBlock(disk);
            WaitUI().AdvanceWaitProgress(SpaceBytes(disk, dsCapacity));
        } else {
            WriteDiskBlock(diskNode);
            m_written.push_back(disk);
        }
    }
}

void TCatalogWriter::CopyDiskBlock(TDiskRecord* disk) {
    TReadAheadStream* in = m_cat->Reader;
    if (int64_t(disk->BlockOffset) + disk->BlockLength > in->Size() || disk->BlockLength <= 0)
        throw EInvalidCatalog(MsgStructureError);
    in->Seek(disk->BlockOffset);
    disk->BlockOffset = int32_t(m_out.Position());
    if (!in->CopyTo(m_out, disk->BlockLength)) throw EInvalidCatalog(MsgStructureError);
}

// Copies a stored list out of the old file when it lies inside the disk's
// old block, where the reader takes it from; returns the bytes copied (0
// when the stored place is not usable). Bytes past the block belong to
// other disks and must not turn into files of this one.
int64_t TCatalogWriter::CopyStoredList(int32_t offset, int32_t length) {
    TReadAheadStream* in = m_cat->Reader;
    const int64_t from = int64_t(m_oldBase) + offset;
    if (!in || m_oldBase <= 0 || offset < DiskNameAt || length <= 0 ||
        int64_t(offset) + length > m_oldLength || from + length > in->Size())
        return 0;
    in->Seek(from);
    if (!in->CopyTo(m_out, length)) throw EInvalidCatalog(MsgStructureError);
    return length;
}

int32_t TCatalogWriter::WriteFileList(TItemHeader* owner) {
    int64_t descriptionBytes = 0;
    uint8_t fields[FileFieldsBytes];
    for (TFileRecord* f = owner->Next; f; f = f->Next) {
        ShortStr(f->Name(), MaxNameBytes);
        EncodeFileFields(*f, fields);
        m_out.WriteBuffer(fields, FileFieldsBytes);
        const std::string_view d = CutAtCharBoundary(RecordText(f->Description), MaxLongStrBytes);
        LongStr(d);
        descriptionBytes += 2 + int64_t(d.size());
        Tick();
    }
    return int32_t(descriptionBytes);
}

void TCatalogWriter::WriteDiskBlock(TTreeNode* diskNode) {
    auto* disk = static_cast<TDiskRecord*>(diskNode->Data);
    m_out.Flush();
    m_oldBase = disk->BlockOffset;
    m_oldLength = disk->BlockLength;
    TCatalogSaveState& state = CatalogSaveState();
    state.Disk = disk;
    state.OldBlockStart = disk->BlockOffset;
    state.OldBlockLength = disk->BlockLength;

    m_newBase = m_out.Position();
    disk->BlockOffset = int32_t(m_newBase);
    U8(disk->KindFlags);
    uint8_t header[LocationHeaderBytes];
    EncodeLocationHeader(*disk, header);
    m_out.WriteBuffer(header, LocationHeaderBytes);
    LongStr(diskNode->Text());
    uint8_t volume[VolumeDataBytes];
    EncodeVolumeData(*disk, volume);
    m_out.WriteBuffer(volume, VolumeDataBytes);
    ShortStr(disk->VolumeLabel.View(), MaxVolumeLabelBytes);
    ShortStr(disk->FileSystem.View(), MaxFileSystemBytes);
    if (disk->KindFlags & kfVirtual) {
        LongStr(RecordText(disk->VirtualRoot));
        I32(disk->LostClusters);
    }
    LongStr(RecordText(disk->Description));

    WriteNode(diskNode, 0, true);
    disk->FolderSectionOffset = int32_t(m_out.Position() - m_newBase);
    WriteNode(diskNode, 0, false);
    disk->BlockLength = int32_t(m_out.Position() - m_newBase);

    EncodeLocationHeader(*disk, header);
    m_out.WriteAt(m_newBase + DiskLocationHeaderAt, header, LocationHeaderBytes);
    state.Disk = nullptr;
}

void TCatalogWriter::WriteNode(TTreeNode* node, int level, bool passA) {
    TItemHeader* rec = node->Data;
    const bool isDisk = ItemKind(rec->KindFlags) == ikDisk;
    auto* folder = isDisk ? nullptr : static_cast<TFolderRecord*>(rec);
    auto* disk = isDisk ? static_cast<TDiskRecord*>(rec) : nullptr;

    if (passA) {
        if (folder)
            m_folders.push_back(
                {folder, folder->FileListOffset, folder->FileListLength, folder->DescriptionBytes});
        // Root list fields of the disk were saved with its places.
        const uint8_t filesLoaded = isDisk ? disk->FilesLoaded : folder->FilesLoaded;
        const uint8_t partial = isDisk ? disk->PartialList : folder->PartialList;
        int32_t& listOffset = isDisk ? disk->FileListOffset : folder->FileListOffset;
        int32_t& listLength = isDisk ? disk->FileListLength : folder->FileListLength;
        int32_t& descBytes = isDisk ? disk->DescriptionBytes : folder->DescriptionBytes;
        const int64_t start = m_out.Position();
        int64_t copied = 0;
        // A list read only in part keeps its stored bytes; one never read is
        // copied as it is.
        if (filesLoaded != 1 || partial) copied = CopyStoredList(listOffset, listLength);
        if (filesLoaded == 1 && !copied) {
            descBytes = WriteFileList(rec);
            if (partial) {
                if (isDisk)
                    disk->PartialList = 0;
                else
                    folder->PartialList = 0;
            }
        }
        const int64_t written = m_out.Position() - start;
        if (written == 0) {
            listOffset = -1;
            listLength = -1;
        } else {
            listOffset = int32_t(start - m_newBase);
            listLength = int32_t(written);
        }
    } else if (folder) {
        if (level > MaxFolderLevel)
            throw ECatalogWriteError("Folders are nested more than 255 levels deep.");
        U8(folder->KindFlags);
        U8(uint8_t(level));
        LongStr(node->Text());
        uint8_t fields[FolderFieldsBytes];
        EncodeFolderFields(*folder, fields);
        m_out.WriteBuffer(fields, FolderFieldsBytes);
        LongStr(RecordText(folder->Description));
    }
    Tick();

    // In bytes, in floating point: stored sizes may be anything.
    double remaining = isDisk ? SpaceBytes(disk, dsUsed) : double(folder->Size) * 0.0001;
    if (folder && folder->SubfolderOffset > 0) LoadSubfolders(node, false, false);
    for (TTreeNode* child : node->Children()) {
        if (!child->Data || ItemKind(child->Data->KindFlags) != ikFolder) continue;
        remaining -= double(static_cast<TFolderRecord*>(child->Data)->Size) * 0.0001;
        WriteNode(child, level + 1, passA);
    }
    if (passA) WaitUI().AdvanceWaitProgress(remaining);
}

void TCatalogWriter::Commit() {
    m_cat->Modified = 0;
    for (TDiskRecord* disk : m_written)
        disk->Modified = 0;
}

void TCatalogWriter::Rollback() {
    for (const TFolderPlaces& f : m_folders) {
        f.Record->FileListOffset = f.FileListOffset;
        f.Record->FileListLength = f.FileListLength;
        f.Record->DescriptionBytes = f.DescriptionBytes;
    }
    for (const TDiskPlaces& d : m_disks) {
        d.Record->BlockOffset = d.BlockOffset;
        d.Record->BlockLength = d.BlockLength;
        d.Record->FolderSectionOffset = d.FolderSectionOffset;
        d.Record->FileListOffset = d.FileListOffset;
        d.Record->FileListLength = d.FileListLength;
        d.Record->DescriptionBytes = d.DescriptionBytes;
    }
}

// The prefix of the temporary files of a catalog file: ".NAME.ctf." for
// NAME.ctf, followed by six random letters and digits.
QString TempPrefix(const QString& target) {
    return QLatin1Char('.') + QFileInfo(target).fileName() + QLatin1Char('.');
}

constexpr int TempRandomChars = 6;

// A new file beside target named after it, created exclusively with the
// target's owner, group and permissions (where the process may give them),
// else the usual ones. It is locked while it is written, so that another
// save tells it from one left behind by a save that was killed.
int CreateTempBeside(const QString& target, QString& tempName) {
    static const char chars[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    const QString base = QFileInfo(target).absolutePath() + QLatin1Char('/') + TempPrefix(target);
    struct stat st;
    const bool exists = ::stat(ToLocal(target).c_str(), &st) == 0;
    for (int attempt = 0; attempt < 100; ++attempt) {
        tempName = base;
        for (int i = 0; i < TempRandomChars; ++i)
            tempName += QLatin1Char(chars[QRandomGenerator::global()->bounded(62)]);
        const int fd =
            ::open(ToLocal(tempName).c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0) {
            (void)::flock(fd, LOCK_EX | LOCK_NB);
            if (exists) {
                // Saving as root keeps another user's catalog theirs.
                (void)::fchown(fd, st.st_uid, st.st_gid);
                (void)::fchmod(fd, st.st_mode & 07777);
            }
            return fd;
        }
        if (errno != EEXIST) break;
    }
    throw ECatalogWriteError(std::string("Can not create a temporary file: ") +
                             std::strerror(errno));
}

// Removes the temporary files of target that a killed save left behind:
// not locked by a save in progress, and older than this save's lock.
void RemoveStaleTemps(const QString& target, const struct timespec& lockTime) {
    const std::string prefix = ToLocal(TempPrefix(target));
    const int dirFd = ::open(ToLocal(QFileInfo(target).absolutePath()).c_str(),
                             O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dirFd < 0) return;
    DIR* dir = ::fdopendir(dirFd);
    if (!dir) {
        ::close(dirFd);
        return;
    }
    std::vector<std::string> stale;
    while (const dirent* e = ::readdir(dir)) {
        const std::string name = e->d_name;
        if (name.size() != prefix.size() + TempRandomChars ||
            name.compare(0, prefix.size(), prefix))
            continue;
        const int fd =
            ::openat(dirFd, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0) continue;
        struct stat st;
        if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) &&
            (st.st_mtim.tv_sec < lockTime.tv_sec ||
             (st.st_mtim.tv_sec == lockTime.tv_sec && st.st_mtim.tv_nsec < lockTime.tv_nsec)) &&
            ::flock(fd, LOCK_EX | LOCK_NB) == 0)
            stale.push_back(name);
        ::close(fd);
    }
    for (const std::string& name : stale)
        (void)::unlinkat(dirFd, name.c_str(), 0);
    ::closedir(dir); // closes dirFd
}

struct THeldLock {
    int Fd;
    int Count;
};

// The catalog files this process holds locked, by device and inode.
std::map<std::pair<uint64_t, uint64_t>, THeldLock>& HeldLocks() {
    static std::map<std::pair<uint64_t, uint64_t>, THeldLock> locks;
    return locks;
}

// Makes the backup name point at the current target without ever removing
// the target: a hard link (or, where links are not possible, a copy) under
// a temporary name, renamed over an older backup.
void KeepBackup(const QString& target) {
    const std::string from = ToLocal(target);
    const QString bak = BackupFileName(target);
    const QString tmp = bak + QStringLiteral(".tmp");
    const std::string tmpLocal = ToLocal(tmp);
    ::unlink(tmpLocal.c_str());
    if (::link(from.c_str(), tmpLocal.c_str()) != 0) {
        if (!QFile::copy(target, tmp)) throw ECatalogWriteError("Can not keep the backup file.");
    }
    if (::rename(tmpLocal.c_str(), ToLocal(bak).c_str()) != 0) {
        const int e = errno;
        ::unlink(tmpLocal.c_str());
        throw ECatalogWriteError(std::string("Can not keep the backup file: ") + std::strerror(e));
    }
}

void SyncFolderOf(const QString& fileName) {
    const int fd = ::open(ToLocal(QFileInfo(fileName).absolutePath()).c_str(),
                          O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        (void)::fsync(fd);
        ::close(fd);
    }
}

double ProgressMaximum(TTreeNode* catalogNode) {
    double total = 0;
    for (TTreeNode* diskNode : catalogNode->Children()) {
        auto* disk = static_cast<TDiskRecord*>(diskNode->Data);
        if (!disk) continue;
        if (diskNode->Count() == 0) {
            total += SpaceBytes(disk, dsCapacity);
            continue;
        }
        for (TTreeNode* f : diskNode->Children())
            if (f->Data && ItemKind(f->Data->KindFlags) == ikFolder)
                total += double(static_cast<TFolderRecord*>(f->Data)->Size) * 0.0001;
    }
    return total > 0 ? total : 1;
}

// "Is the file writable here?" without harming an existing file: an
// existing one is opened for writing but not truncated; a new one is created
// and removed again. Returns errno, 0 on success. Only a regular file is
// opened (SaveTargetRefusal tells the rest), and never waits for a reader.
int WriteTest(const QString& fileName) {
    const std::string local = ToLocal(fileName);
    int fd = ::open(local.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd >= 0) {
        ::close(fd);
        return 0;
    }
    if (errno != ENOENT) return errno;
    fd = ::open(local.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0) return errno;
    ::close(fd);
    ::unlink(local.c_str());
    return 0;
}

constexpr int ErrorInUse = 32;
constexpr int ErrorNoFile = -1; // the name is a folder, a device, a pipe or a socket

} // namespace

QString SaveTargetRefusal(const QString& fileName) {
    const std::string local = ToLocal(fileName);
    struct stat st;
    if (::stat(local.c_str(), &st) != 0) {
        // A link to a file not made yet is saved through (the file is made
        // where the link leads), provided it leads somewhere it can be.
        const int error = errno;
        if (error != ELOOP && (error != ENOENT || !QFileInfo(fileName).isSymLink()))
            return QString();
        const QString destination = error == ELOOP ? QString() : FollowLinks(fileName);
        if (destination.isEmpty())
            return QStringLiteral("This is a loop of symbolic links, not a catalog file!");
        if (!QFileInfo(QFileInfo(destination).absolutePath()).isDir())
            return QStringLiteral("This is a link to a file in a folder that does not exist: ") +
                   destination;
        return QString();
    }
    if (S_ISDIR(st.st_mode)) return QStringLiteral("This is a folder, not a catalog file!");
    if (S_ISFIFO(st.st_mode)) return QStringLiteral("This is a named pipe, not a catalog file!");
    if (S_ISSOCK(st.st_mode)) return QStringLiteral("This is a socket, not a catalog file!");
    if (!S_ISREG(st.st_mode)) return QStringLiteral("This is a device, not a catalog file!");
    // Root may write every file: for root the permission bits say whether
    // the file was made read-only, so that no save replaces it.
    const bool writable = ::geteuid() == 0
                              ? (st.st_mode & 0222) != 0
                              : ::faccessat(AT_FDCWD, local.c_str(), W_OK, AT_EACCESS) == 0;
    if (!writable) return QStringLiteral("This catalog file is read-only.");
    return QString();
}

QString BackupFileName(const QString& fileName) {
    const QFileInfo info(fileName);
    const QString name = info.fileName();
    const int dot = name.lastIndexOf(QLatin1Char('.'));
    const QString base = dot > 0 ? name.left(dot) : name;
    return info.absolutePath() + QLatin1Char('/') + base + QStringLiteral(".BAK");
}

ECatalogChanged::ECatalogChanged(const QString& fileName)
    : std::runtime_error(
          ("The catalog file " + fileName + QStringLiteral(" was changed by another program."))
              .toStdString()) {}

TCatalogFileLock::TCatalogFileLock(const QString& fileName, int waitSeconds) {
    const std::string path = ToLocal(fileName);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(waitSeconds);
    for (;;) {
        const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0) return; // no file yet: nothing to lose
        struct stat st;
        if (::fstat(fd, &st) != 0) {
            ::close(fd);
            return;
        }
        const std::pair<uint64_t, uint64_t> key(st.st_dev, st.st_ino);
        auto held = HeldLocks().find(key);
        if (held != HeldLocks().end()) {
            ::close(fd);
            ++held->second.Count;
            m_held = true;
            std::tie(m_device, m_inode) = key;
            return;
        }
        while (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
            if (errno != EWOULDBLOCK && errno != EINTR) {
                // A file system without locks: saves go on without them.
                ::close(fd);
                return;
            }
            if (waitSeconds >= 0 && std::chrono::steady_clock::now() > deadline) {
                ::close(fd);
                throw ECatalogWriteError("The catalog file is in use by another program.");
            }
            ProcessMessages(); // the window stays alive while it waits
            ::usleep(20000);
        }
        // The holder may have replaced the file meanwhile: then the lock
        // belongs to a file no longer at that name; lock the new one.
        struct stat now;
        if (::stat(path.c_str(), &now) != 0 ||
            (uint64_t(now.st_dev) == key.first && uint64_t(now.st_ino) == key.second)) {
            HeldLocks()[key] = {fd, 1};
            m_held = true;
            std::tie(m_device, m_inode) = key;
            return;
        }
        ::close(fd);
    }
}

TCatalogFileLock::~TCatalogFileLock() {
    if (!m_held) return;
    auto held = HeldLocks().find({m_device, m_inode});
    if (held == HeldLocks().end() || --held->second.Count > 0) return;
    ::close(held->second.Fd); // releases the lock
    HeldLocks().erase(held);
}

void WriteCatalogFile(TTreeNode* catalogNode, const QString& target, bool keepBackup,
                      bool mustBeNew) {
    auto* cat = static_cast<TCatalogRecord*>(catalogNode->Data);
    // The save renames a new file over the target: a device would be moved
    // aside and a read-only catalog replaced. Neither is ever opened.
    const QString refusal = SaveTargetRefusal(target);
    if (!refusal.isEmpty()) throw ECatalogWriteError(refusal.toStdString());
    // Saving through a link writes the file it leads to, made there when it
    // does not exist yet: renaming over the link would leave that file
    // behind with the old catalog, and the link would be a link no more.
    const QString destination = FollowLinks(target);

    // Another save of this file waits for this one, and this one for it.
    const TCatalogFileLock lock(destination);
    struct timespec lockTime;
    ::clock_gettime(CLOCK_REALTIME, &lockTime);
    // The file this catalog was read from, replaced or rewritten by another
    // program since: writing would lose what that program saved.
    if (cat->Reader && !cat->FileName.empty() &&
        CanonicalCatalogPath(QFile::decodeName(QByteArray::fromStdString(cat->FileName))) ==
            CanonicalCatalogPath(destination)) {
        TFileIdentity now;
        if (FileIdentityOf(ToLocal(destination), now) && !(now == cat->Reader->OpenedIdentity()))
            throw ECatalogChanged(destination);
    }
    if (mustBeNew && QFileInfo::exists(destination)) throw ECatalogChanged(destination);
    RemoveStaleTemps(destination, lockTime);

    QString tempName;
    const int fd = CreateTempBeside(destination, tempName);
    // Holds the temporary file's lock until it is renamed (the stream
    // closes its own descriptor before).
    const int tempLock = ::dup(fd);
    const std::string tempLocal = ToLocal(tempName);
    TCatalogSaveState& state = CatalogSaveState();
    state.InProgress = true;
    std::unique_ptr<TReadAheadStream> newReader;
    TFileWriteStream out(fd, WriterBufferBytes);
    TCatalogWriter writer(catalogNode, out);
    try {
        writer.Write();
        out.Sync();
        out.Close();
        // Opened before the rename: the descriptor follows the file, so the
        // catalog can never be left without a reader on the new file.
        newReader = std::make_unique<TReadAheadStream>(tempLocal, 0, ReaderBufferBytes);
        if (keepBackup && QFileInfo::exists(destination)) KeepBackup(destination);
        if (mustBeNew) {
            // Never over a catalog another program made meanwhile. File
            // systems without the no-replace rename get a link, and those
            // without links a last look before the rename.
            const std::string dest = ToLocal(destination);
            int rc =
                ::renameat2(AT_FDCWD, tempLocal.c_str(), AT_FDCWD, dest.c_str(), RENAME_NOREPLACE);
            if (rc != 0 && (errno == EINVAL || errno == ENOSYS)) {
                rc = ::link(tempLocal.c_str(), dest.c_str());
                if (rc == 0)
                    ::unlink(tempLocal.c_str());
                else if (errno != EEXIST && !QFileInfo::exists(destination))
                    rc = ::rename(tempLocal.c_str(), dest.c_str());
            }
            if (rc != 0) {
                if (errno == EEXIST || QFileInfo::exists(destination))
                    throw ECatalogChanged(destination);
                throw ECatalogWriteError(std::strerror(errno));
            }
        } else if (::rename(tempLocal.c_str(), ToLocal(destination).c_str()) != 0) {
            throw ECatalogWriteError(std::strerror(errno));
        }
        SyncFolderOf(destination);
    } catch (...) {
        state.InProgress = false;
        state.Disk = nullptr;
        writer.Rollback();
        ::unlink(tempLocal.c_str());
        if (tempLock >= 0) ::close(tempLock);
        throw;
    }
    if (tempLock >= 0) ::close(tempLock);
    state.InProgress = false;
    writer.Commit();
    delete cat->Reader;
    cat->Reader = newReader.release();
    cat->FileName = QFile::encodeName(target).toStdString();
}

bool SaveCatalog(TTreeNode* catalogNode, bool saveAs) {
    if (!catalogNode || !catalogNode->Data || ItemKind(catalogNode->Data->KindFlags) != ikCatalog)
        return true;
    auto* cat = static_cast<TCatalogRecord*>(catalogNode->Data);
    if (!cat->Modified && !saveAs) return true;

    const QString catalogName = QString::fromStdString(catalogNode->Text());
    QString target = QFile::decodeName(QByteArray::fromStdString(cat->FileName));
    TFileDialogRequest dialog;
    dialog.Kind = TFileDialogKind::Save;
    dialog.Title = QStringLiteral("Save Catalog \"") + catalogName + QStringLiteral("\" As ...");
    dialog.Filter = QStringLiteral("Catalog files (*.ctf);;All files (*)");
    dialog.DefaultExt = QStringLiteral("ctf");
    if (!cat->Reader) {
        target.clear();
        dialog.InitialDir = hooks::CatalogFolder();
    } else {
        dialog.FileName = target;
        dialog.InitialDir = QFileInfo(target).absolutePath();
    }

    if (saveAs || target.isEmpty()) {
        if (!saveAs) dialog.FileName = MakeValidFileName(catalogName);
        // The name that failed last, and why.
        QString failedName;
        int failedError = 0;
        QString noFileText;
        for (;;) {
            TFileDialogRequest request = dialog;
            if (!Messages().ShowFileDialog(request)) return false;
            const QString chosen = request.FileName;
            int error = 0;
            if (!cat->FileName.empty() &&
                CanonicalCatalogPath(chosen) == CanonicalCatalogPath(QFile::decodeName(
                                                    QByteArray::fromStdString(cat->FileName)))) {
                error = 0;
            } else if (CatalogHooks().Tree &&
                       FindOpenCatalog(*CatalogHooks().Tree, chosen, catalogNode)) {
                error = ErrorInUse;
            } else if (const QString refusal = SaveTargetRefusal(chosen); !refusal.isEmpty()) {
                // A read-only catalog cannot be written; a name that is no
                // file says what it is.
                error = ErrorNoFile;
                if (QFileInfo(chosen).isFile())
                    error = EACCES;
                else
                    noFileText = refusal;
            } else {
                error = WriteTest(FollowLinks(chosen));
            }
            if (error == 0) {
                target = chosen;
                break;
            }
            MessageBox(error == ErrorInUse
                           ? QStringLiteral("This file already exists and is in use.\rEnter new "
                                            "file name or close this file in other applications.")
                       : error == ErrorNoFile
                           ? noFileText + QStringLiteral("\rPlease enter another file name.")
                           : QStringLiteral("Can not create this file for writing.\rPlease enter a "
                                            "valid file name and path, on write-enabled device."),
                       QStringLiteral("File create error"), TMsgIcon::Warning);
            // The same name failing the same way twice in a row: asking again
            // would only go round (a tool answers with the name it was
            // given); the save ends with the error.
            const QString name = QFileInfo(chosen).absoluteFilePath();
            if (name == failedName && error == failedError) return false;
            failedName = name;
            failedError = error;
            dialog.FileName = chosen;
        }
    }

    SetBusyState(QStringLiteral("Saving catalog..."), 3);
    ShowWaitWindow(QStringLiteral("Saving catalog, please wait..."), true, false);
    WaitUI().SetWaitProgressMax(ProgressMaximum(catalogNode));
    bool ok = true;
    try {
        WriteCatalogFile(catalogNode, target, hooks::CreateBackupFiles());
    } catch (const ECatalogChanged& e) {
        // Overwriting would lose the other program's save: the user may keep
        // this catalog under another name instead.
        SetBusyState(QString(), 0);
        CloseWaitWindow();
        if (MessageBox(QString::fromUtf8(e.what()) +
                           QStringLiteral("\rSave this catalog under another name?"),
                       QStringLiteral("Save error"), TMsgIcon::Warning, mbYesNo) == mrYes)
            return SaveCatalog(catalogNode, true);
        return false;
    } catch (const std::exception& e) {
        ok = false;
        CloseWaitWindow();
        MessageBox(QStringLiteral("An error occurred while saving the catalog ") + target +
                       QStringLiteral(".") + QStringLiteral("\r") + QString::fromUtf8(e.what()),
                   QStringLiteral("Save error"), TMsgIcon::Error);
    }
    SetBusyState(QString(), 0);
    CloseWaitWindow();
    return ok;
}
