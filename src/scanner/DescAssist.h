// What the description assistant shows beside the description editor: the
// description files near an item, found in the catalog by the user's masks,
// and the text of the one chosen, read from the medium or taken out of its
// archive. Headless; the dialog (DescAssistForm.h) sits on top.
#pragma once

#include <QString>
#include <QStringList>

#include <vector>

class TTreeNode;
struct TFileRecord;

struct TDescFileEntry {
    QString Text;      // relative path: "FILE_ID.DIZ", "./sub/README.TXT"
    TFileRecord* File; // the file's record
};

// The files of node (and, with subfolders, of the folders below it down to
// maxLevels levels) whose names match one of masks, ordered by the first
// mask that matches, then by path without regard to case. A file inside an
// archive counts only when its archive is a kind that can be extracted.
std::vector<TDescFileEntry> CollectDescFiles(TTreeNode* node, const QStringList& masks,
                                             bool subfolders, int maxLevels);

inline constexpr qint64 kMaxDescFileBytes = 32000;
extern const QString DescAssistReadError;
extern const QString DescAssistExtractError;
extern const QString DescAssistTruncated;

// The text shown for a file: at most its first 32,000 bytes, zero bytes
// shown as blanks, box characters replaced when convert is set, and the
// truncation line when the limit was reached. The read-error line when the
// file cannot be opened or read, or is no regular file.
QString ReadDescFileText(const QString& path, bool convert);

// Where the chosen file lies on the medium mounted at driveRoot: for a
// plain file its path; for a member of an archive the archive's path, its
// archive type and the member's stored name.
struct TDescFileSource {
    QString Path;
    bool InArchive = false;
    int ArchiveType = 0;
    QString Member;
};
TDescFileSource DescFileSource(const TFileRecord* file, const QString& driveRoot);

// The text of an entry: read, or extracted to a private folder and read.
QString LoadDescFileText(const TFileRecord* file, const QString& driveRoot, bool convert);
