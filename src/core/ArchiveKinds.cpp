#include "core/ArchiveKinds.h"

#include "platform/MessageService.h"
#include "settings/Settings.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringList>

#include <cstring>

const std::array<const char*, ArchiveExtTypeCount> ArchiveExtensions = {
    "ARC", "ARJ", "CAB", "HA", "LHA", "LZH", "PAK", "RAR", "ZIP", "ZOO", "EXE", "TAR", "GZ", "Z"};

const std::array<bool, ArchiveExtTypeCount> ArchiveExtractable = {
    true,  // ARC
    true,  // ARJ
    false, // CAB
    false, // HA
    true,  // LHA
    true,  // LZH
    false, // PAK
    true,  // RAR
    true,  // ZIP
    true,  // ZOO
    false, // EXE
    true,  // TAR
    true,  // GZ
    false, // Z
};

namespace {

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

// Multi-volume sets number their later files in the extension's last two
// characters.
bool IsMultiVolumeType(int type) {
    return type == aeARJ || type == aeRAR || type == aeZIP;
}

} // namespace

int GetArchiveType(std::string_view fileName) {
    const size_t slash = fileName.find_last_of('/');
    if (slash != std::string_view::npos) fileName.remove_prefix(slash + 1);
    const size_t dot = fileName.find_last_of('.');
    if (dot == std::string_view::npos) return aeNone;
    const std::string_view ext = fileName.substr(dot + 1);
    if (ext.empty() || ext.size() > 3) return aeNone;
    char upper[4] = {};
    for (size_t i = 0; i < ext.size(); ++i)
        upper[i] = ext[i] >= 'a' && ext[i] <= 'z' ? char(ext[i] - 32) : ext[i];
    const bool numbered = ext.size() == 3 && IsDigit(upper[1]) && IsDigit(upper[2]);
    for (int type = ArchiveExtTypeCount; type >= 1; --type) {
        char pattern[4] = {};
        std::strncpy(pattern, ArchiveExtensions[size_t(type - 1)], 3);
        if (numbered && IsMultiVolumeType(type)) {
            pattern[1] = upper[1];
            pattern[2] = upper[2];
        }
        if (std::strcmp(pattern, upper) == 0) return type;
    }
    return aeNone;
}

bool IsArchiveFile(std::string_view fileName) {
    const int type = GetArchiveType(fileName);
    return type != aeNone && ArchiveExtractable[size_t(type - 1)];
}

bool ArchiveSupportEnabled(int type) {
    return Settings().ArchiveKindEnabled(type);
}

bool ArchiveTypeHoldsComment(int type) {
    return type == aeARJ || type == aeRAR || type == aeZIP || type == aeZOO;
}

QStringList& ExtractedFiles() {
    static QStringList files;
    return files;
}

QStringList& ExtractedFolders() {
    static QStringList folders;
    return folders;
}

namespace {
// Only empty folders go: one still holding a file kept by the user stays.
void RemoveEmptyExtractFolders() {
    QStringList& folders = ExtractedFolders();
    for (auto it = folders.crbegin(); it != folders.crend(); ++it)
        QDir().rmdir(*it);
    folders.removeIf([](const QString& name) { return !QFileInfo::exists(name); });
}
} // namespace

int ExtractCleanupMode() {
    switch (Settings().ExtractedFilesRemoval) {
    case efrRemove:
        return 1;
    case efrLeave:
        return -1;
    default:
        return 0;
    }
}

void CleanupExtractedFiles() {
    QStringList& files = ExtractedFiles();
    const int mode = ExtractCleanupMode();
    if (mode == -1) return;
    files.removeIf([](const QString& name) { return !QFileInfo::exists(name); });
    if (files.isEmpty()) {
        RemoveEmptyExtractFolders();
        return;
    }
    if (mode == 0 &&
        MessageBox(QStringLiteral("There are still some extracted files left in the temporary "
                                  "folder.\rShould these files be deleted from your disk?"),
                   QStringLiteral("Cartovane?"), TMsgIcon::Question, mbYesNo) == mrNo)
        return;
    for (const QString& name : files)
        QFile::remove(name);
    files.clear();
    RemoveEmptyExtractFolders();
}
