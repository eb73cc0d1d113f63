/*
 * Imports a Morvellan database into the catalog tree. The ".dsk" holds fixed-size disk records.
 * Sibling files with its base name add a ".CMT" (catalog title and per-disk comments), an ".FDS"
 * (descriptions keyed by disk and entry index) and a ".FIL" (file records). TImporter::Run builds
 * the tree in a fixed order: catalog node, disk nodes, disk comments, descriptions, then the file
 * list, because comments and file records are matched to existing disk nodes and descriptions are
 * consumed as files are read. CheckDatabase gives the dialog a quick verdict, and ImportDatabase
 * frees a half-built tree when a std::exception escapes.
 */
#include "scanner/MorvellanImport.h"

#include "core/CatalogHooks.h"
#include "core/DescFiles.h"
#include "core/ItemRecords.h"
#include "core/Media.h"
#include "core/TreeNode.h"
#include "core/Utils.h"
#include "core/VolumeInfo.h"
#include "core/WaitWindow.h"
#include "platform/MessageService.h"
#include "scanner/CatalogAccess.h"
#include "scanner/ScanEngine.h"

#include <QDate>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <limits>
#include <stdexcept>
#include <unordered_map>

namespace morvellan {

namespace {

// Little-endian: bytes 0x34, 0x12 give 0x1234.
uint16_t U16(const char* p) {
    return uint16_t(uint8_t(p[0]) | uint8_t(p[1]) << 8);
}
uint32_t U32(const char* p) {
    return uint32_t(uint8_t(p[0])) | uint32_t(uint8_t(p[1])) << 8 | uint32_t(uint8_t(p[2])) << 16 |
           uint32_t(uint8_t(p[3])) << 24;
}

// A length-prefixed text of a field of width characters; a length byte
// beyond the field is cut to it.
QString FieldText(const char* p, int width) {
    // The text starts after the length byte. For the label field (width 20 at offset 15) it ends
    // by byte 35, just before the day byte at 36.
    const int length = qMin(int(uint8_t(p[0])), width);
    QByteArray bytes(p + 1, length);
    // The padding after a short text is zeros.
    if (const qsizetype zero = bytes.indexOf('\0'); zero >= 0) bytes.truncate(zero);
    return TrimTrailing(DecodeDescText(bytes));
}

// One line of a ".CMT": up to CR or LF (an LF after a CR belongs to it).
// At most limit + 1 bytes are kept, so that a line too long is seen as such.
bool ReadCommentLine(QIODevice& device, QByteArray& line, qint64& consumed, int limit) {
    // Returns false only when no byte at all could be read. An unterminated last line is still
    // returned, and an empty line between two terminators comes back as an empty line with true.
    // consumed counts every byte read, including dropped ones.
    line.clear();
    char c;
    bool any = false;
    while (device.getChar(&c)) {
        any = true;
        ++consumed;
        if (c == '\r' || c == '\n') {
            char next;
            if (c == '\r' && device.peek(&next, 1) == 1 && next == '\n') {
                device.getChar(&next);
                ++consumed;
            }
            return true;
        }
        if (line.size() <= limit) line += c;
    }
    return any;
}

// The number in a comment line's first four characters.
std::optional<uint16_t> CommentDiskNumber(const QByteArray& line) {
    // Example: "  12 text" gives the field "  12", trimmed to "12", so disk 12. Any non-digit
    // rejects the line.
    const QByteArray field = line.left(4).trimmed();
    if (field.isEmpty()) return std::nullopt;
    uint32_t value = 0;
    for (char c : field) {
        if (c < '0' || c > '9') return std::nullopt;
        value = value * 10 + uint32_t(c - '0');
    }
    if (value > 0xFFFF) return std::nullopt;
    return uint16_t(value);
}

// The first two bytes, the title marker and the one after it, are not part of the title.
QString CommentTitle(const QByteArray& line) {
    return NormalizeLines(DecodeDescText(line.mid(2)).trimmed());
}

} // namespace

// Bytes 10 to 13 of the record are not read.
TDisk DecodeDisk(const char* p) {
    TDisk d;
    d.Number = U16(p);
    d.Capacity = U32(p + 2);
    d.Free = U32(p + 6);
    d.Type = uint8_t(p[14]);
    d.Label = FieldText(p + 15, 20);
    d.Day = uint8_t(p[36]);
    d.Month = uint8_t(p[37]);
    d.Year = uint8_t(p[38]);
    return d;
}

TFile DecodeFile(const char* p) {
    TFile f;
    f.Disk = U16(p);
    f.Name = FieldText(p + 2, 12);
    f.Size = U32(p + 15);
    f.Attributes = uint8_t(p[19]);
    return f;
}

// A line starting with 0xEB sets the title, and a later one replaces an earlier one. A longer line
// without a valid disk number only counts as bad. Lines of six bytes or fewer, including empty
// ones, are skipped.
TComments ReadComments(QIODevice& device) {
    TComments result;
    QByteArray line;
    qint64 consumed = 0;
    while (ReadCommentLine(device, line, consumed, kMaxCommentLine)) {
        // ReadCommentLine keeps one byte beyond the limit. Here that byte is dropped, not treated
        // as an error.
        line.truncate(kMaxCommentLine);
        if (!line.isEmpty() && uint8_t(line[0]) == 0xEB) {
            result.Title = CommentTitle(line);
        } else if (line.size() > 6) {
            const std::optional<uint16_t> disk = CommentDiskNumber(line);
            if (!disk) {
                ++result.BadLines;
                continue;
            }
            // The comment text starts at byte 6, after the disk-number columns.
            result.Disks.emplace_back(*disk, TrimTrailing(DecodeDescText(line.mid(6))));
        }
    }
    return result;
}

// Each entry is a 6-byte header (disk number, then index) followed by text up to a CR, with an
// optional LF after it. Reading stops when fewer than 6 bytes remain.
TDescriptions ReadDescriptions(QIODevice& device) {
    TDescriptions result;
    char header[6];
    while (device.read(header, 6) == 6) {
        QByteArray text;
        char c;
        while (device.getChar(&c)) {
            if (c == '\r') {
                char next;
                if (device.peek(&next, 1) == 1 && next == '\n') device.getChar(&next);
                break;
            }
            if (text.size() < kMaxDescriptionText) text += c;
        }
        QString decoded = DecodeDescText(text);
        // NUL bytes inside a description mark line breaks.
        decoded.replace(QChar(0), QLatin1String("\r\n"));
        decoded = TrimTrailing(decoded.left(kMaxDescriptionText));
        // emplace keeps the first text for a repeated disk and index.
        result.emplace(DescKey(U16(header), U32(header + 2)), decoded);
    }
    return result;
}

// The low five type bits choose the floppy kind, and the top three bits the class. Example: kind 2
// with capacity 1000000 falls between 921600 and 2048000, giving mtFloppy35HD. Any other kind is a
// CD-ROM when the class is 1; otherwise the type stays hard disk or unknown, depending on the
// number.
uint8_t ImportedMediaType(const TDisk& disk) {
    uint8_t type = (disk.Number & 0xFF) == 0 ? mtHardDisk : mtUnknown;
    const int kind = disk.Type & 0x1F;
    const int cls = disk.Type >> 5;
    if (kind == 0 || kind == 1)
        type = disk.Capacity < 614400 ? mtFloppy525DD : mtFloppy525HD;
    else if (kind == 2)
        type = disk.Capacity < 921600    ? mtFloppy35DD
               : disk.Capacity < 2048000 ? mtFloppy35HD
                                         : mtFloppy35EHD;
    else if (cls == 1)
        type = mtCDROM;
    return type;
}

// The year byte counts from 1900. Month and day are clamped into range: Year 95, Month 2, Day 31
// gives 1995-02-28 at midnight.
double ImportedDate(const TDisk& disk) {
    const int year = 1900 + disk.Year;
    const int month = qBound(1, disk.Month, 12);
    const int day = qBound(1, disk.Day, QDate(year, month, 1).daysInMonth());
    return CatalogDateTime(QDateTime(QDate(year, month, day), QTime(0, 0)));
}

// All-upper-case names are lowered first: "README.TXT" becomes "Readme.txt". Mixed-case names keep
// their case except for the first character, so "readMe" becomes "ReadMe".
QString ImportedNameCase(const QString& name) {
    QString result = name == name.toUpper() ? name.toLower() : name;
    if (!result.isEmpty()) result[0] = result[0].toUpper();
    return result;
}

// Looks for the exact name first, then scans the folder for one that differs only in case.
// completeBaseName keeps inner dots: "a.b.dsk" looks for "a.b.CMT". Returns an empty path when
// nothing matches.
QString SiblingFile(const QString& dskPath, const QString& extension) {
    const QFileInfo info(dskPath);
    const QString wanted = info.completeBaseName() + extension;
    const QDir dir = info.dir();
    if (QFileInfo(dir.filePath(wanted)).isFile()) return dir.filePath(wanted);
    const QStringList entries = dir.entryList(QDir::Files | QDir::Hidden, QDir::Name);
    for (const QString& e : entries)
        if (e.compare(wanted, Qt::CaseInsensitive) == 0) return dir.filePath(e);
    return {};
}

// Stricter than ReadComments: any line past the limit, or any non-title line without a disk number
// (empty ones included), rejects the database. Only lines starting within the first 1024 bytes are
// examined. A title is required, and the ".dsk" size must be a whole number of records, so an
// empty ".dsk" passes with 0 disks.
TDatabaseCheck CheckDatabase(const QString& dskPath) {
    TDatabaseCheck check;
    if (dskPath.isEmpty()) {
        check.Title = QStringLiteral("(no database selected)");
        return check;
    }
    QFile cmt(SiblingFile(dskPath, QStringLiteral(".CMT")));
    if (cmt.fileName().isEmpty() || !cmt.open(QIODevice::ReadOnly)) {
        check.Title = QStringLiteral("(invalid Morvellan database)");
        return check;
    }
    bool titled = false, bad = false;
    QByteArray line;
    qint64 consumed = 0;
    while (!bad && consumed < 1024 && ReadCommentLine(cmt, line, consumed, kMaxCommentLine)) {
        if (line.size() > kMaxCommentLine) {
            bad = true;
        } else if (!line.isEmpty() && uint8_t(line[0]) == 0xEB) {
            check.Title = CommentTitle(line);
            titled = true;
        } else if (!CommentDiskNumber(line)) {
            bad = true;
        }
    }
    const qint64 size = QFileInfo(dskPath).size();
    if (titled && !bad && size % kDiskRecordSize == 0) {
        check.Valid = true;
        check.DiskCount =
            QStringLiteral("Disks in database: ") + QString::number(size / kDiskRecordSize);
    } else {
        check.Title = QStringLiteral("(not Morvellan database)");
    }
    return check;
}

namespace {

constexpr size_t kMaxFolderDepth = 250; // deeper levels are folded into the deepest one

void SaturatingIncrement(int32_t& value) {
    if (value < std::numeric_limits<int32_t>::max()) ++value;
}

// Marks the folder or disk that owns a described file.
void AddDescribedFlag(TTreeNode* owner) {
    if (owner && owner->Data) owner->Data->KindFlags |= kfDescribed;
}

class TImporter {
public:
    TImporter(TTreeNodes& tree, const QString& dskPath) : m_tree(tree), m_dskPath(dskPath) {}

    TTreeNode* CatalogNode = nullptr;

    void Run() {
        QFile dsk(m_dskPath);
        if (!dsk.open(QIODevice::ReadOnly))
            throw std::runtime_error("The Morvellan database could not be opened.");
        // A partial record at the end of the file is not counted.
        const qint64 count = dsk.size() / kDiskRecordSize;

        // Freed here if AddChild throws. After that it belongs to the node, and ImportDatabase
        // frees it on failure.
        auto* catalog = NewCatalogRecord();
        try {
            CatalogNode = m_tree.AddChild(nullptr, "Morvellan Catalog", catalog);
        } catch (...) {
            FreeCatalogRecord(catalog);
            throw;
        }
        catalog->Node = CatalogNode;
        hooks::SetNodeIcons(CatalogNode);
        CatalogNode->SetBold(true);

        // Advanced once per disk group met in the ".FIL", not once per record.
        WaitUI().SetWaitProgressMax(double(count));
        for (qint64 i = 0; i < count; ++i) {
            char record[kDiskRecordSize];
            if (dsk.read(record, kDiskRecordSize) != kDiskRecordSize)
                throw std::runtime_error("The Morvellan disk list could not be read.");
            AddDisk(DecodeDisk(record));
        }

        // Comments go only to disk numbers present in the ".dsk"; others are skipped.
        if (const QString name = SiblingFile(m_dskPath, QStringLiteral(".CMT")); !name.isEmpty()) {
            QFile cmt(name);
            if (cmt.open(QIODevice::ReadOnly)) {
                const TComments comments = ReadComments(cmt);
                if (comments.Title && !comments.Title->isEmpty())
                    CatalogNode->SetText(comments.Title->toStdString());
                for (const auto& [number, text] : comments.Disks) {
                    auto it = m_disks.find(number);
                    if (it == m_disks.end()) continue;
                    auto* disk = static_cast<TDiskRecord*>(it->second->Data);
                    SetRecordText(disk->Description, NormalizeLines(text).toStdString());
                }
            }
        }
        // Must be loaded before ReadFileList, which takes each description as its entry is read.
        if (const QString name = SiblingFile(m_dskPath, QStringLiteral(".FDS")); !name.isEmpty()) {
            QFile fds(name);
            if (fds.open(QIODevice::ReadOnly)) m_descriptions = ReadDescriptions(fds);
        }
        const QString filName = SiblingFile(m_dskPath, QStringLiteral(".FIL"));
        QFile fil(filName);
        // A missing ".FIL" only warns. The catalog keeps its disks and the import still succeeds.
        if (filName.isEmpty() || !fil.open(QIODevice::ReadOnly)) {
            WaitUI().HideWaitByProgram();
            MessageBox(QStringLiteral("Can't open Morvellan catalog file!"),
                       QStringLiteral("Problem"), TMsgIcon::Error);
        } else {
            ReadFileList(fil);
        }
        catalog->Modified = 1;
    }

private:
    // Each disk is marked as already loaded with no stored block, and its space figures are
    // derived from the record, with free space capped at capacity.
    void AddDisk(const TDisk& d) {
        const QString label = d.Label.isEmpty() ? QStringLiteral("(unknown)") : d.Label;
        TDiskRecord* disk = NewDiskRecord();
        TTreeNode* node = nullptr;
        try {
            node = m_tree.AddChild(CatalogNode, label.toStdString(), disk);
        } catch (...) {
            FreeDiskRecord(disk);
            throw;
        }
        disk->Node = node;
        disk->KindFlags = uint8_t(ikDisk | kfInScope);
        disk->Modified = 1;
        disk->FilesLoaded = 1;
        disk->BlockOffset = disk->BlockLength = disk->FolderSectionOffset = -1;
        disk->FileListOffset = disk->FileListLength = -1;
        disk->MediaType = ImportedMediaType(d);
        disk->LastUpdated = ImportedDate(d);
        disk->MaxFileNameLength = 255;
        disk->SerialNumber = 0;
        disk->VolumeLabel.Clear();
        const bool cd = disk->MediaType == mtCDROM;
        disk->FileSystem.Assign(cd ? "CDFS" : "FAT");
        TDriveSpaceInfo space;
        space.FileSystem = cd ? QStringLiteral("CDFS") : QStringLiteral("FAT");
        // Capacity and free values are stored multiplied by 10000.
        space.TotalBytes = int64_t(d.Capacity) * 10000;
        space.FreeBytes = int64_t(qMin(d.Free, d.Capacity)) * 10000;
        // The sector and cluster fields copied next are read back from space after this call.
        ReadDiskSpace(space, true);
        disk->BytesPerSector = space.BytesPerSector;
        disk->SectorsPerCluster = space.SectorsPerCluster;
        disk->TotalClusters = space.TotalClusters;
        disk->FreeClusters = space.FreeClusters;
        hooks::SetNodeIcons(node);
        // The first disk of a number is the one its files and comments go to.
        m_disks.emplace(d.Number, node);
    }

    // Removes the entry so that each description is attached at most once.
    std::optional<QString> TakeDescription(uint16_t disk, uint32_t index) {
        auto it = m_descriptions.find(DescKey(disk, index));
        if (it == m_descriptions.end()) return std::nullopt;
        QString text = std::move(it->second);
        m_descriptions.erase(it);
        return text;
    }

    // m_levels[0] is always the disk node, and each deeper entry is an open folder.
    TTreeNode* Current() const { return m_levels.back(); }
    // The disk level itself never counts as an archive.
    bool InsideArchive() const {
        return m_levels.size() > 1 && (Current()->Data->KindFlags & kfArchive);
    }

    // Levels skipped for depth were never pushed, so their closings only reduce m_overflow. A
    // closed folder adds its size to its parent when the parent is a folder, not the disk.
    void CloseLevel() {
        if (m_overflow > 0) {
            --m_overflow;
            return;
        }
        if (m_levels.size() <= 1) return; // ".." at the disk's root
        auto* level = static_cast<TFolderRecord*>(Current()->Data);
        m_levels.pop_back();
        TItemHeader* parent = Current()->Data;
        if (ItemKind(parent->KindFlags) == ikFolder) {
            auto* folder = static_cast<TFolderRecord*>(parent);
            folder->Size = SaturatingAdd(folder->Size, level->Size);
        }
    }

    // Records are grouped by disk number. Each time the number changes, the levels restart at that
    // disk's root and the index restarts, so the index is an entry's 1-based position within its
    // run of records, counting folders and ".." entries. This is the index the ".FDS" keys use.
    void ReadFileList(QFile& fil) {
        TScanEngine engine;
        TTreeNode* diskNode = nullptr;
        bool first = true;
        uint16_t previous = 0;
        uint32_t index = 0;
        char record[kFileRecordSize];
        while (fil.read(record, kFileRecordSize) == kFileRecordSize) {
            TFile f = DecodeFile(record);
            if (first || f.Disk != previous) {
                first = false;
                previous = f.Disk;
                auto it = m_disks.find(f.Disk);
                diskNode = it == m_disks.end() ? nullptr : it->second;
                m_levels.assign(1, diskNode);
                m_overflow = 0;
                index = 0;
                WaitUI().AdvanceWaitProgress(1);
            }
            // The index is not advanced for records of unknown disks.
            if (!diskNode) continue; // a disk the ".DSK" does not hold
            ++index;
            f.Name = ImportedNameCase(f.Name);
            auto* disk = static_cast<TDiskRecord*>(diskNode->Data);
            const std::optional<QString> description = TakeDescription(f.Disk, index);

            // Either bit in 0x50 makes the record a folder level. Bit 0x40 marks an archive, which
            // is opened like a folder.
            if (f.Attributes & 0x50) {
                const bool archive = f.Attributes & 0x40;
                const bool up = f.Name == QLatin1String("..");
                // A new archive met while another is open closes that one first, so archives do
                // not nest. ".." closes the current level.
                if (up || (archive && InsideArchive())) CloseLevel();
                if (up) continue;
                if (m_levels.size() > kMaxFolderDepth) {
                    ++m_overflow;
                    continue;
                }
                const bool inside = archive || InsideArchive();
                engine.CurrentDiskNode = diskNode;
                TFolderRecord* folder = nullptr;
                TTreeNode* node = engine.AddFolderItem(f.Name.toStdString(), Current(), folder);
                if (inside) folder->KindFlags |= kfArchive;
                // An archive's size comes from its record; other folders add up their files' sizes
                // and their closed subfolders' sizes.
                if (archive) folder->Size = int64_t(f.Size) * 10000;
                folder->Attributes = f.Attributes & 0x3F;
                hooks::SetNodeIcons(node);
                if (disk->TotalFolders < 0xFFFF) ++disk->TotalFolders;
                if (description) SetRecordText(folder->Description, description->toStdString());
                m_levels.push_back(node);
                continue;
            }

            TTreeNode* owner = Current();
            TItemHeader* head = owner->Data;
            // The first file under an owner starts from the owner's own record as tail.
            TItemHeader*& tail = m_tails.try_emplace(owner, owner->Data).first->second;
            TFileRecord* file = engine.AddFileItem(owner, f.Name.toStdString(), head, tail);
            SaturatingIncrement(disk->TotalFiles);
            file->Attributes = f.Attributes & 0x3F;
            file->Size = int32_t(f.Size);
            // Files inside archives are not added to any folder's size.
            if (InsideArchive()) {
                file->KindFlags |= kfArchive;
            } else if (ItemKind(owner->Data->KindFlags) == ikFolder) {
                auto* folder = static_cast<TFolderRecord*>(owner->Data);
                folder->Size = SaturatingAdd(folder->Size, int64_t(f.Size) * 10000);
            }
            if (description && !description->isEmpty()) {
                SetRecordText(file->Description, description->toStdString());
                AddDescribedFlag(owner);
            }
        }
    }

    TTreeNodes& m_tree;
    QString m_dskPath;
    std::unordered_map<uint16_t, TTreeNode*> m_disks;
    TDescriptions m_descriptions;
    std::vector<TTreeNode*> m_levels;
    size_t m_overflow = 0;
    // The last file of each list built so far: a disk's files met again
    // after another disk's are appended, never put in place of the list.
    std::unordered_map<TTreeNode*, TItemHeader*> m_tails;
};

} // namespace

// Returns the new catalog node, or nullptr with error filled when a std::exception escapes Run.
TTreeNode* ImportDatabase(TTreeNodes& tree, const QString& dskPath, QString* error) {
    TImporter importer(tree, dskPath);
    TWaitWindowGuard wait(QStringLiteral("Importing Morvellan database..."), true, false);
    SetBusyState(QStringLiteral("Importing Morvellan database, please wait..."), 3);
    // Its destructor clears the busy state on every return path, including the failure path.
    struct TBusyEnd {
        ~TBusyEnd() { SetBusyState(QString(), 0); }
    } busyEnd;
    try {
        importer.Run();
    } catch (const std::exception& e) {
        // Only the partial tree is freed; this happens when the failure came after the catalog
        // node was made.
        if (TTreeNode* node = importer.CatalogNode) {
            auto* catalog = static_cast<TCatalogRecord*>(node->Data);
            scan::FreeBuiltSubtree(node);
            FreeCatalogRecord(catalog);
        }
        if (error) *error = QString::fromUtf8(e.what());
        return nullptr;
    }
    hooks::SelectNode(importer.CatalogNode);
    return importer.CatalogNode;
}

} // namespace morvellan
