// Files and folders whose names are bytes that are not UTF-8, made with the
// byte API below a test's folder, and the three media the name tests share.
// Qt's own removal cannot name such entries: TByteNames removes everything
// below its folder by bytes when it goes, before the folder itself goes.
#pragma once

#include <QByteArray>
#include <QString>

#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <ostream>
#include <string>
#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

class TByteNames {
public:
    explicit TByteNames(const QString& root) : m_root(root.toStdString()) {}
    ~TByteNames() { RemoveBelow(m_root); }
    TByteNames(const TByteNames&) = delete;
    TByteNames& operator=(const TByteNames&) = delete;

    const std::string& Root() const { return m_root; }
    std::string Path(const std::string& relative) const { return m_root + "/" + relative; }
    // A folder (and the folders above it) at a path relative to the root.
    bool Folder(const std::string& relative) const {
        std::string path = m_root;
        size_t from = 0;
        while (from < relative.size()) {
            size_t slash = relative.find('/', from);
            if (slash == std::string::npos) slash = relative.size();
            path += "/" + relative.substr(from, slash - from);
            if (::mkdir(path.c_str(), 0755) != 0 && errno != EEXIST) return false;
            from = slash + 1;
        }
        return true;
    }
    // A file with its content and a fixed modification time, so that a scan
    // and a comparison agree whatever the clock.
    bool File(const std::string& relative, const QByteArray& content) const {
        const size_t slash = relative.find_last_of('/');
        if (slash != std::string::npos && !Folder(relative.substr(0, slash))) return false;
        const std::string path = Path(relative);
        const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        if (fd < 0) return false;
        const bool written =
            ::write(fd, content.constData(), size_t(content.size())) == ssize_t(content.size());
        ::close(fd);
        const struct timeval times[2] = {{1583298368, 0}, {1583298368, 0}};
        return written && ::utimes(path.c_str(), times) == 0;
    }
    static bool Exists(const std::string& path) {
        struct stat st;
        return ::lstat(path.c_str(), &st) == 0;
    }

    static void RemoveBelow(const std::string& folder) {
        DIR* dir = ::opendir(folder.c_str());
        if (!dir) return;
        while (const dirent* d = ::readdir(dir)) {
            if (std::strcmp(d->d_name, ".") == 0 || std::strcmp(d->d_name, "..") == 0) continue;
            const std::string path = folder + "/" + d->d_name;
            struct stat st;
            if (::lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
                RemoveBelow(path);
                ::rmdir(path.c_str());
            } else {
                ::unlink(path.c_str());
            }
        }
        ::closedir(dir);
    }

private:
    std::string m_root;
};

// The media the name tests share: what lies on the medium, by bytes, and
// the path below the medium's root that the catalog shows for it.
struct TByteNamedCase {
    const char* Title;
    const char* MediaPath;   // bytes
    const char* CatalogPath; // UTF-8
};

inline void PrintTo(const TByteNamedCase& c, std::ostream* out) {
    *out << c.Title;
}

// A name of 150 bytes in Latin-1: read as Windows-1252 it takes twice
// that, more than a catalog name holds, and is catalogued cut.
inline const std::string LongLatin1Name = std::string(150, '\xE9') + ".txt";
inline const std::string LongLatin1Text = [] {
    std::string text;
    for (int i = 0; i < 127; ++i)
        text += "\xC3\xA9";
    return text;
}();

// A name in ASCII but for its last byte, one past what a catalog name
// holds: cut, the catalog keeps only its ASCII part.
inline const std::string CutToAsciiName = std::string(254, 'a') + "\xE9";
inline const std::string CutToAsciiText = std::string(254, 'a');

inline const TByteNamedCase ByteNamedCases[] = {
    // A file named in Latin-1.
    {"Latin1File", "lat\xE9.txt", "lat\xC3\xA9.txt"},
    // A folder named in Latin-1 holding a file named in UTF-8.
    {"Latin1Folder", "caf\xE9/notes-\xC3\xA9t\xC3\xA9.txt",
     "caf\xC3\xA9/notes-\xC3\xA9t\xC3\xA9.txt"},
    // An archive named in Latin-1 (the ZIP built by the test).
    {"Latin1Archive", "arch\xEFve.zip", "arch\xC3\xAFve.zip"},
    // A file whose name the catalog keeps cut.
    {"LongLatin1File", LongLatin1Name.c_str(), LongLatin1Text.c_str()},
    // A file whose cut name is all ASCII, unlike the name on the medium.
    {"CutToAsciiFile", CutToAsciiName.c_str(), CutToAsciiText.c_str()},
};
