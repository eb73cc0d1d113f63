// Writing the catalog's descriptions back to the media as DESCRIPT.ION,
// FILES.BBS or FILE_ID.DIZ files. Headless: the export dialog sets the
// options and calls ExportNode; tests drive the exporter directly.
//
// Nothing already on the medium is lost: each file is written to a
// temporary file beside the target and renamed over it only when every
// byte was written; lines of the old file that are no entry, and entries
// the catalog does not write, are kept as their bytes stand; an existing
// file whose name differs only in case is the one rewritten.
//
// Each entry names its item by the bytes the medium holds for it (a name
// in Latin-1 as Latin-1), its text in UTF-8, so that the scan reading the
// file back gives the text to the same item.
#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <map>
#include <vector>

class QIODevice;
class TTreeNode;
struct TDescLine;
struct TItemHeader;

enum class TExportFormat : uint8_t { DescriptIon, FilesBbs, FileIdDiz };

struct TExportOptions {
    TExportFormat Format = TExportFormat::DescriptIon;
    bool KeepDesc = true;
    bool LimitLineLength = false;
    int MaxChars = 45;
    bool LimitNumberLines = false;
    int MaxLines = 10;
    bool Subfolders = false;
};

// An existing description file taken apart: its entries, and the lines
// that are no entry (before the first entry, and all others), as their
// bytes stand in the file.
struct TOldDescFile {
    struct TEntry {
        QString Name;
        QByteArray NameBytes;  // the name as its bytes stand in the file
        QString Description;   // lines joined by CR LF
        bool Started = false;  // a first line was read (it may be empty)
        QList<QByteArray> Raw; // the entry's lines
    };
    std::vector<TEntry> Entries;
    QList<QByteArray> Header;
    QList<QByteArray> Other;
};
TOldDescFile ParseOldDescFile(const std::vector<TDescLine>& lines, TExportFormat format);

// The lines written for one entry.
QString FormatDescriptIonLine(const QString& name, const QString& description);
QStringList FormatFilesBbsEntry(const QString& name, const QString& description,
                                const TExportOptions& options);
QStringList FormatFileIdDiz(const QString& description, const TExportOptions& options);

// The name of an entry of folder that equals name without regard to case
// (name itself when it exists as given); empty when none.
QString FindNameNoCase(const QString& folder, const QString& name);

class TDescExporter {
public:
    TExportOptions Options;
    QString TargetDrive; // the root the medium is mounted at

    // Exports node (a disk or folder) and, with Subfolders, every folder
    // below it.
    void ExportNode(TTreeNode* node);
    // The list file (DESCRIPT.ION or FILES.BBS) of one disk or folder.
    void ExportListFile(TTreeNode* node, const QString& folder);
    // FILE_ID.DIZ of one disk or folder.
    void ExportFileIdDiz(TTreeNode* node, const QString& folder);

    // Files that could not be written completely (their old contents stay).
    QStringList FailedFiles;
    // Items left out because their names hold a line break.
    QStringList SkippedNames;

    // Writes bytes to the temporary file; false on failure. Tests put a
    // failing writer here to stand for a full medium.
    std::function<bool(QIODevice& device, const QByteArray& bytes)> Write;

private:
    bool WriteFile(const QString& path, const QList<QByteArray>& lines, bool hidden);
};

// The notice shown after an export that left something out; empty when
// nothing was.
QString ExportProblemsText(const TDescExporter& exporter);
