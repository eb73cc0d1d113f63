// Import of Morvellan databases: four files of one base name, ".DSK"
// (disks), ".CMT" (title and disk comments), ".FDS" (file descriptions) and
// ".FIL" (files and folders), turned into a new, unsaved catalog.
//
// The files are untrusted: every record is read within its bounds, a length
// byte never reaches past its field, a folder ".." at a disk's root is
// passed over, a bad comment line is skipped, impossible dates are clamped,
// and disk numbers are matched as the unsigned numbers they are stored as.
// A failed import removes the catalog it began.
#pragma once

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <functional>
#include <optional>
#include <unordered_map>
#include <utility>
#include <vector>

class QIODevice;
class TTreeNode;
class TTreeNodes;

namespace morvellan {

constexpr int kDiskRecordSize = 39;
constexpr int kFileRecordSize = 20;
constexpr int kMaxCommentLine = 255;
constexpr int kMaxDescriptionText = 255;

struct TDisk {
    uint16_t Number = 0;
    uint32_t Capacity = 0;
    uint32_t Free = 0;
    uint8_t Type = 0;
    QString Label;
    int Day = 0, Month = 0, Year = 0; // as stored (year minus 1900)
};
TDisk DecodeDisk(const char* record); // kDiskRecordSize bytes

struct TFile {
    uint16_t Disk = 0;
    QString Name;
    uint32_t Size = 0;
    uint8_t Attributes = 0;
};
TFile DecodeFile(const char* record); // kFileRecordSize bytes

// ".CMT": the title (lines trimmed) and the disk comments in file order.
struct TComments {
    std::optional<QString> Title;
    std::vector<std::pair<uint16_t, QString>> Disks;
    int BadLines = 0; // lines passed over: no number where one belongs
};
TComments ReadComments(QIODevice& device);

// ".FDS": descriptions by disk number and 1-based record index (DescKey);
// the first entry of a key counts. Hashed: an import stays linear in the
// size of the database.
using TDescriptions = std::unordered_map<uint64_t, QString>;
constexpr uint64_t DescKey(uint16_t disk, uint32_t index) {
    return uint64_t(disk) << 32 | index;
}
TDescriptions ReadDescriptions(QIODevice& device);

// The media type a disk record stands for.
uint8_t ImportedMediaType(const TDisk& disk);
// The catalogue date as the catalog keeps dates; month and day clamped.
double ImportedDate(const TDisk& disk);
// README.TXT and readme.txt become Readme.txt.
QString ImportedNameCase(const QString& name);

// What the import dialog shows for a ".DSK" file.
struct TDatabaseCheck {
    bool Valid = false;
    QString Title;     // DBName's text
    QString DiskCount; // DisksLabel's text
};
TDatabaseCheck CheckDatabase(const QString& dskPath);

// The sibling of a ".DSK" file with another extension (".CMT"), whatever
// the case of its name; empty when there is none.
QString SiblingFile(const QString& dskPath, const QString& extension);

// Builds the catalog "Morvellan Catalog" at the end of tree from the
// database whose ".DSK" is dskPath. Returns its node, or nullptr when the
// import failed (then nothing of it is left in the tree and error says why).
TTreeNode* ImportDatabase(TTreeNodes& tree, const QString& dskPath, QString* error = nullptr);

} // namespace morvellan
