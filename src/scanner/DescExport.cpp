#include "scanner/DescExport.h"

#include "core/CatalogReader.h"
#include "core/DescFiles.h"
#include "core/ItemRecords.h"
#include "core/Media.h"
#include "core/TreeNode.h"
#include "core/Utils.h"
#include "platform/FatAttributes.h"
#include "platform/MediaNames.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

namespace {

constexpr int kPadWidth = 40;     // DESCRIPT.ION lines are padded to this while they fit
constexpr int kMaxIonLine = 511;  // DESCRIPT.ION joins lines up to this length
constexpr int kBbsNameWidth = 13; // FILES.BBS name column
constexpr qint64 kMaxOldFileBytes = 16 << 20;

QString Str(std::string_view text) {
    return QString::fromUtf8(text.data(), qsizetype(text.size()));
}

uint8_t KindOf(const TItemHeader* record) {
    return record ? ItemKind(record->KindFlags) : 0;
}

// Catalogs have no place on a medium: only files, folders and disks.
QString DescriptionOf(const TItemHeader* record) {
    return KindOf(record) == ikCatalog ? QString() : Str(ItemDescription(record));
}

QStringList SplitLines(const QString& text) {
    QString t = text;
    t.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    t.replace(u'\r', u'\n');
    QStringList lines = t.split(u'\n');
    while (!lines.isEmpty() && lines.back().isEmpty())
        lines.removeLast();
    return lines;
}

bool HoldsLineBreak(const QString& name) {
    return name.contains(u'\r') || name.contains(u'\n');
}

// A FILES.BBS name written alone on its line: "name" in double quotes.
bool IsQuotedNameLine(const QString& line) {
    return line.size() > 2 && line.startsWith(u'"') && line.endsWith(u'"') &&
           line.indexOf(u'"', 1) == line.size() - 1;
}

// The key an old entry's name meets the catalog's names by: its bytes read
// as the scan reads the medium's names, as the scan would give the entry
// to the item of that name.
QString BytesKey(const QByteArray& nameBytes) {
    return QString::fromStdString(
               CatalogName(std::string_view(nameBytes.constData(), size_t(nameBytes.size()))))
        .toCaseFolded();
}

// A line written for an entry, which begins with the item's name (in double
// quotes or not): the name as the bytes the medium holds, the rest UTF-8.
QByteArray WithNameBytes(const QString& line, const QString& name, const std::string& bytes) {
    qsizetype at = 0;
    if (!QStringView(line).startsWith(name)) {
        if (!QStringView(line).mid(1).startsWith(name)) return line.toUtf8();
        at = 1; // the opening double quote
    }
    QByteArray out = QStringView(line).left(at).toUtf8();
    out.append(bytes.data(), qsizetype(bytes.size()));
    out += QStringView(line).mid(at + name.size()).toUtf8();
    return out;
}

} // namespace

// ---------------------------------------------------------------------------
// Old files

TOldDescFile ParseOldDescFile(const std::vector<TDescLine>& lines, TExportFormat format) {
    TOldDescFile result;
    auto keepRaw = [&result](const TDescLine& line) {
        if (line.Text.trimmed().isEmpty()) return;
        (result.Entries.empty() ? result.Header : result.Other).append(line.Bytes);
    };
    if (format == TExportFormat::DescriptIon) {
        for (const TDescLine& line : lines) {
            TOldDescFile::TEntry e;
            if (ParseDescriptIonLine(line, e.Name, e.Description, &e.NameBytes) &&
                !e.Name.isEmpty() && !e.Description.isEmpty()) {
                e.Started = true;
                e.Raw = {line.Bytes};
                result.Entries.push_back(std::move(e));
            } else if (!line.Text.trimmed().isEmpty()) {
                result.Other.append(line.Bytes);
            }
        }
        return result;
    }

    // FILES.BBS: an entry line begins with a name (at the line's start) and
    // is followed by continuation lines that begin with white space; a name
    // too long for the column stands alone on a line in double quotes.
    TOldDescFile::TEntry* current = nullptr;
    int column = kBbsNameWidth;
    for (const TDescLine& read : lines) {
        const QString& line = read.Text;
        const bool continuation = !line.isEmpty() && line.at(0).isSpace();
        if (continuation && current) {
            qsizetype indent = 0;
            while (indent < line.size() && line.at(indent).isSpace())
                ++indent;
            const QString trimmed = TrimTrailing(line);
            const QString text = indent >= column ? trimmed.mid(column) : trimmed.mid(indent);
            if (!current->Description.isEmpty() || current->Started)
                current->Description += QLatin1String("\r\n");
            current->Description += text;
            current->Started = true;
            current->Raw << read.Bytes;
            continue;
        }
        current = nullptr;
        if (IsQuotedNameLine(line)) {
            TOldDescFile::TEntry e;
            e.Name = line.mid(1, line.size() - 2);
            e.NameBytes = read.BytesOf(1, line.size() - 2);
            e.Raw = {read.Bytes};
            result.Entries.push_back(std::move(e));
            current = &result.Entries.back();
            column = kBbsNameWidth;
            continue;
        }
        if (line.size() > 12 && line.at(0).unicode() > u' ') {
            const qsizetype space = line.indexOf(u' ');
            if (space > 0) {
                qsizetype start = space;
                while (start < line.size() && line.at(start) == u' ')
                    ++start;
                column = int(qMax<qsizetype>(start, kBbsNameWidth));
                if (start < line.size()) {
                    // The text after the name decoded on its own, as the
                    // scan reads it.
                    TOldDescFile::TEntry e;
                    e.Name = line.left(space);
                    e.NameBytes = read.BytesOf(0, space);
                    e.Description = TrimTrailing(read.TextFrom(start, nullptr));
                    e.Started = true;
                    e.Raw = {read.Bytes};
                    result.Entries.push_back(std::move(e));
                    current = &result.Entries.back();
                    column = int(start);
                    continue;
                }
            }
        }
        keepRaw(read);
    }
    // Entries without a description are no entries.
    std::vector<TOldDescFile::TEntry> kept;
    for (auto& e : result.Entries) {
        e.Description = TrimTrailing(e.Description);
        if (!e.Name.isEmpty() && !e.Description.isEmpty()) kept.push_back(std::move(e));
    }
    result.Entries = std::move(kept);
    return result;
}

// ---------------------------------------------------------------------------
// Formatting

QString FormatDescriptIonLine(const QString& name, const QString& description) {
    QString line = name.contains(u' ') ? u'"' + name + u'"' : name;
    line += u' ';
    const QStringList parts = SplitLines(description);
    bool pad = true;
    for (qsizetype i = 0; i < parts.size(); ++i) {
        QString part = parts[i];
        const bool last = i + 1 == parts.size();
        if (part.size() > kPadWidth) pad = false;
        if (!last && pad) part = part.leftJustified(kPadWidth);
        line += part;
        if (last || line.size() > kMaxIonLine) break;
        if (!parts[i + 1].startsWith(u' ')) line += u' ';
    }
    if (line.size() > kMaxIonLine) line = line.left(508) + QLatin1String("...");
    return line;
}

namespace {

QStringList LimitedLines(const QString& description, const TExportOptions& options) {
    QStringList lines = SplitLines(description);
    if (options.LimitNumberLines && lines.size() > options.MaxLines)
        lines = lines.mid(0, qMax(0, options.MaxLines));
    if (options.LimitLineLength)
        for (QString& l : lines)
            l = l.left(qMax(0, options.MaxChars));
    return lines;
}

} // namespace

QStringList FormatFilesBbsEntry(const QString& name, const QString& description,
                                const TExportOptions& options) {
    const QStringList parts = LimitedLines(description, options);
    QStringList out;
    if (parts.isEmpty()) return out;
    const QString indent(kBbsNameWidth, u' ');
    // A name that does not fit the column, or that a reader would cut at its
    // space, stands alone in double quotes.
    const bool alone = name.size() > 12 || name.contains(u' ');
    if (alone) out << u'"' + name + u'"';
    for (qsizetype i = 0; i < parts.size(); ++i) {
        if (i == 0 && !alone)
            out << name.leftJustified(kBbsNameWidth) + parts[i];
        else
            out << indent + parts[i];
    }
    return out;
}

QStringList FormatFileIdDiz(const QString& description, const TExportOptions& options) {
    return LimitedLines(description, options);
}

// ---------------------------------------------------------------------------
// Paths

QString FindNameNoCase(const QString& folder, const QString& name) {
    if (QFileInfo::exists(QDir(folder).filePath(name))) return name;
    const QStringList entries =
        QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
    for (const QString& e : entries)
        if (e.compare(name, Qt::CaseInsensitive) == 0) return e;
    return {};
}

// ---------------------------------------------------------------------------
// Writing

bool TDescExporter::WriteFile(const QString& path, const QList<QByteArray>& lines, bool hidden) {
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) return false; // cannot be created: skipped
    QByteArray bytes;
    for (const QByteArray& line : lines) {
        bytes += line;
        bytes += "\r\n";
    }
    const bool written = Write ? Write(file, bytes) : file.write(bytes) == bytes.size();
    if (!written) {
        file.cancelWriting();
        file.commit();
        FailedFiles << path;
        return false;
    }
    if (!file.commit()) {
        FailedFiles << path;
        return false;
    }
    if (hidden) SetFatAttributes(QFile::encodeName(path).toStdString(), 0x22);
    return true;
}

void TDescExporter::ExportNode(TTreeNode* node) {
    if (!node || !node->Data) return;
    const uint8_t kind = KindOf(node->Data);
    if (kind != ikDisk && kind != ikFolder) return;
    // An archive and the folders inside it are no folders of the medium.
    if (kind == ikFolder && (node->Data->KindFlags & kfArchive)) return;
    const QString shown = MediaFolderPath(node, TargetDrive);
    // The folder may be named on the medium in Windows-1252, which Qt's
    // file classes cannot name: they reach it through a handle.
    const TMediaFolder media(shown);
    const QString folder = media.Path().isEmpty() ? shown : media.Path();
    const qsizetype failed = FailedFiles.size(), skipped = SkippedNames.size();
    // A folder level the catalog cannot give leaves out those folders'
    // descriptions; the entries already in the folder's file stay.
    ReadShowingErrors([node] { LoadSubfolders(node, false, false); });
    if (Options.Format == TExportFormat::FileIdDiz)
        ExportFileIdDiz(node, folder);
    else
        ExportListFile(node, folder);
    if (folder != shown) {
        // Problems are told by the folder's own path.
        for (qsizetype i = failed; i < FailedFiles.size(); ++i)
            FailedFiles[i].replace(0, folder.size(), shown);
        for (qsizetype i = skipped; i < SkippedNames.size(); ++i)
            SkippedNames[i].replace(0, folder.size(), shown);
    }
    if (Options.Subfolders)
        for (TTreeNode* child : node->Children())
            ExportNode(child);
}

void TDescExporter::ExportListFile(TTreeNode* node, const QString& folder) {
    const bool ion = Options.Format == TExportFormat::DescriptIon;
    const QString standard = ion ? QStringLiteral("Descript.ion") : QStringLiteral("Files.bbs");
    QString name = FindNameNoCase(folder, standard);
    const bool exists = !name.isEmpty();
    if (!exists) name = standard;
    const QString path = QDir(folder).filePath(name);

    // OldEntries: by the name without regard to case, each name once; and
    // by the name's bytes as the scan would read them, which come first.
    std::map<QString, TOldDescFile::TEntry> oldEntries;
    std::map<QString, QString> oldByBytes;
    TOldDescFile old;
    if (exists) {
        if (QFileInfo(path).size() > kMaxOldFileBytes) {
            FailedFiles << path; // too big to take apart and write again safely
            return;
        }
        TDescTextFile in;
        if (!in.Open(path)) {
            FailedFiles << path;
            return;
        }
        std::vector<TDescLine> lines;
        TDescLine line;
        while (in.ReadLine(line))
            lines.push_back(std::move(line));
        if (in.Error()) {
            FailedFiles << path;
            return;
        }
        old = ParseOldDescFile(lines, Options.Format);
        for (auto& e : old.Entries) {
            const QString key = e.Name.toCaseFolded();
            if (oldEntries.emplace(key, e).second) oldByBytes.emplace(BytesKey(e.NameBytes), key);
        }
    }
    auto findOld = [&](const QString& itemName) {
        const QString folded = itemName.toCaseFolded();
        if (auto b = oldByBytes.find(folded); b != oldByBytes.end())
            if (auto it = oldEntries.find(b->second); it != oldEntries.end()) return it;
        return oldEntries.find(folded);
    };
    // The folder as the medium names it, where each item's name is looked up.
    const std::string folderBytes = folder.toStdString();

    QList<QByteArray> out = old.Header;
    int entries = 0;
    auto writeEntry = [&](const QString& itemName, QString description) {
        if (HoldsLineBreak(itemName)) {
            SkippedNames << QDir(folder).filePath(itemName);
            return;
        }
        auto it = findOld(itemName);
        if (it != oldEntries.end()) {
            if (Options.KeepDesc) description = it->second.Description;
            oldEntries.erase(it);
        }
        const std::string nameBytes = MediaNameBytes(folderBytes, itemName.toStdString());
        if (ion) {
            out << WithNameBytes(FormatDescriptIonLine(itemName, description), itemName, nameBytes);
            ++entries;
        } else {
            const QStringList lines = FormatFilesBbsEntry(itemName, description, Options);
            if (!lines.isEmpty()) ++entries;
            for (qsizetype i = 0; i < lines.size(); ++i)
                out << (i == 0 ? WithNameBytes(lines[i], itemName, nameBytes) : lines[i].toUtf8());
        }
    };

    for (TTreeNode* child : node->Children()) {
        if (KindOf(child->Data) != ikFolder) continue;
        const QString description = DescriptionOf(child->Data);
        if (!description.isEmpty()) writeEntry(Str(child->Text()), description);
    }
    TItemHeader* record = node->Data;
    if (!(KindOf(record) == ikFolder && !(record->KindFlags & kfDescribed))) {
        // A list read only in part still gives what it holds; the old
        // file's other entries are kept below in any case.
        LoadFileList(node);
        for (TFileRecord* f = record->Next; f; f = f->Next)
            if (f->Description && *f->Description)
                writeEntry(Str(f->Name()), Str(RecordText(f->Description)));
    }
    // Entries the catalog did not write stay as they stand in the file.
    for (const auto& [key, e] : oldEntries) {
        out << e.Raw;
        ++entries;
    }
    out << old.Other;

    if (entries == 0 && out.isEmpty()) {
        // Nothing to say: no file (an old one held nothing either).
        if (exists) QFile::remove(path);
        return;
    }
    WriteFile(path, out, ion);
}

void TDescExporter::ExportFileIdDiz(TTreeNode* node, const QString& folder) {
    TItemHeader* record = node->Data;
    if (record->KindFlags & kfArchive) return;
    const QString description = DescriptionOf(record);
    if (description.isEmpty()) return;
    QString name = FindNameNoCase(folder, QStringLiteral("File_id.diz"));
    if (!name.isEmpty() && Options.KeepDesc) return;
    if (name.isEmpty()) name = QStringLiteral("File_id.diz");
    const QStringList lines = FormatFileIdDiz(description, Options);
    if (lines.isEmpty()) return;
    QList<QByteArray> bytes;
    for (const QString& line : lines)
        bytes << line.toUtf8();
    WriteFile(QDir(folder).filePath(name), bytes, false);
}

QString ExportProblemsText(const TDescExporter& exporter) {
    QString text;
    if (!exporter.FailedFiles.isEmpty())
        text += QStringLiteral("These description files could not be written; what they held "
                               "before is left as it was:\r\n") +
                exporter.FailedFiles.join(QLatin1String("\r\n"));
    if (!exporter.SkippedNames.isEmpty()) {
        if (!text.isEmpty()) text += QLatin1String("\r\n\r\n");
        text += QStringLiteral("These names hold a line break and were left out of the "
                               "description files:\r\n") +
                exporter.SkippedNames.join(QLatin1String("\r\n"));
    }
    return text;
}
