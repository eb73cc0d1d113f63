/*
 * Maps file names to archive types by extension and keeps the process-wide lists of files and
 * folders left by extraction on demand, which CleanupExtractedFiles clears when the program ends.
 * Both tables are indexed by type - 1, so their order must follow TArchiveExtType.
 */
#include "core/ArchiveKinds.h"

#include "platform/MessageService.h"
#include "settings/Settings.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringList>

#include <cstdint>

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

char UpperAscii(char c) {
    return c >= 'a' && c <= 'z' ? char(c - 32) : c;
}

// Packs three bytes into one integer so the three-letter names match in a single switch. The
// uint8_t casts keep bytes above 127 from sign-extending into the higher bits.
constexpr uint32_t Key3(char a, char b, char c) {
    return uint32_t(uint8_t(a)) << 16 | uint32_t(uint8_t(b)) << 8 | uint8_t(c);
}

} // namespace

// Called for every file a scan meets, so the extension is looked at where
// it stands: no copy of the name, one comparison by its length. No two
// table entries share an extension, and a numbered extension ("A07") can
// only be one of the three multi-volume kinds.
int GetArchiveType(std::string_view fileName) {
    // Searching for the last dot or slash keeps a dot in a folder name from counting as the
    // extension. For "dir.v1/readme" the slash is found, and the result is aeNone.
    const size_t dot = fileName.find_last_of("./");
    if (dot == std::string_view::npos || fileName[dot] != '.') return aeNone;
    const std::string_view ext = fileName.substr(dot + 1);
    switch (ext.size()) {
    case 1:
        return UpperAscii(ext[0]) == 'Z' ? aeZ : aeNone;
    case 2: {
        const char a = UpperAscii(ext[0]), b = UpperAscii(ext[1]);
        if (a == 'H' && b == 'A') return aeHA;
        if (a == 'G' && b == 'Z') return aeGZ;
        return aeNone;
    }
    case 3:
        break;
    // An empty extension (a name ending in a dot) and any longer than three characters end here.
    default:
        return aeNone;
    }
    const char a = UpperAscii(ext[0]);
    // Two digits decide before the name table is consulted: "R00" gives aeRAR, and "B12" gives
    // aeNone without reaching Key3.
    if (IsDigit(ext[1]) && IsDigit(ext[2])) {
        switch (a) {
        case 'A':
            return aeARJ;
        case 'R':
            return aeRAR;
        case 'Z':
            return aeZIP;
        default:
            return aeNone;
        }
    }
    switch (Key3(a, UpperAscii(ext[1]), UpperAscii(ext[2]))) {
    case Key3('A', 'R', 'C'):
        return aeARC;
    case Key3('A', 'R', 'J'):
        return aeARJ;
    case Key3('C', 'A', 'B'):
        return aeCAB;
    case Key3('L', 'H', 'A'):
        return aeLHA;
    case Key3('L', 'Z', 'H'):
        return aeLZH;
    case Key3('P', 'A', 'K'):
        return aePAK;
    case Key3('R', 'A', 'R'):
        return aeRAR;
    case Key3('Z', 'I', 'P'):
        return aeZIP;
    case Key3('Z', 'O', 'O'):
        return aeZOO;
    case Key3('E', 'X', 'E'):
        return aeEXE;
    case Key3('T', 'A', 'R'):
        return aeTAR;
    default:
        return aeNone;
    }
}

bool IsArchiveFile(std::string_view fileName) {
    const int type = GetArchiveType(fileName);
    // Worked example: "setup.cab" gives aeCAB (3), which is index 2 of ArchiveExtractable and
    // false.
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
    // Walking backwards removes folders made later, such as one nested in an earlier one, before
    // their parents. rmdir leaves any folder that still holds something.
    for (auto it = folders.crbegin(); it != folders.crend(); ++it)
        QDir().rmdir(*it);
    // Folders that could not be removed stay listed for a later call.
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
    // Leaving the files keeps both lists untouched.
    if (mode == -1) return;
    // Names already gone are dropped first, so the question is asked only when something is really
    // left.
    files.removeIf([](const QString& name) { return !QFileInfo::exists(name); });
    if (files.isEmpty()) {
        RemoveEmptyExtractFolders();
        return;
    }
    // Answering No leaves the files and the folders in place.
    if (mode == 0 &&
        MessageBox(QStringLiteral("There are still some extracted files left in the temporary "
                                  "folder.\rShould these files be deleted from your disk?"),
                   QStringLiteral("Cartovane?"), TMsgIcon::Question, mbYesNo) == mrNo)
        return;
    for (const QString& name : files)
        QFile::remove(name);
    // The list is emptied whatever QFile::remove returned for each name.
    files.clear();
    RemoveEmptyExtractFolders();
}
