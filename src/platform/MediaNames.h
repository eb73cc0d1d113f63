// Names on a medium are bytes. The catalog keeps text: a name that is valid
// UTF-8 as it is, any other read as Windows-1252 (as catalogs written on
// Windows are read). The way back from a catalog name to the file tries the
// UTF-8 name first and, where no such file exists, the name encoded back in
// Windows-1252, one path component at a time: a folder named in Latin-1 can
// hold a file named in UTF-8.
#pragma once

#include <QString>

#include <cstdint>
#include <string>
#include <string_view>

bool IsValidUtf8(std::string_view text);
// The character a Windows-1252 byte stands for; the five bytes the code
// page leaves unassigned stand for the C1 controls of their value.
uint16_t Windows1252Char(uint8_t byte);
// Appends the UTF-8 bytes of a character of the Basic Multilingual Plane.
void AppendUtf8(uint16_t c, std::string& out);

// A name read from the medium as the catalog keeps it.
std::string MediaNameText(std::string_view bytes);
// A path read from the medium as text, each component as MediaNameText.
std::string MediaPathText(std::string_view bytes);
// The Windows-1252 bytes of a UTF-8 text; false when the text is no valid
// UTF-8 or holds a character the code page does not have.
bool Windows1252Bytes(std::string_view utf8, std::string& out);

// The bytes that name the existing file or folder a catalog path (UTF-8)
// stands for: each component by its UTF-8 name where that exists, else by
// its Windows-1252 form where that exists. Components that exist in neither
// form are kept as UTF-8, so the result then names nothing.
std::string MediaPathBytes(std::string_view catalogPath);
std::string MediaPathBytes(const QString& catalogPath);
// The path names something on the medium (a link counts, not followed).
bool MediaPathExists(const QString& catalogPath);
// The path names a folder on the medium (links followed).
bool MediaFolderExists(const QString& catalogPath);

// A folder of the medium as Qt's file classes can name it while this lives:
// its own path where that is UTF-8, else a path through a handle opened by
// its bytes (those classes turn a path into bytes through UTF-8).
class TMediaFolder {
public:
    explicit TMediaFolder(const QString& catalogPath);
    ~TMediaFolder();
    TMediaFolder(const TMediaFolder&) = delete;
    TMediaFolder& operator=(const TMediaFolder&) = delete;
    // Empty when the folder cannot be reached.
    const QString& Path() const { return m_path; }

private:
    int m_handle = -1;
    QString m_path;
};
