// Names on a medium are bytes. The catalog keeps text: a name that is valid
// UTF-8 as it is, any other read as Windows-1252 (as catalogs written on
// Windows are read). The way back from a catalog name to the file tries the
// UTF-8 name first and, where no such file exists, the name encoded back in
// Windows-1252, one path component at a time: a folder named in Latin-1 can
// hold a file named in UTF-8. A name that decoding made longer than the
// catalog keeps is found by listing its folder, the only case that costs
// more than a look at the name.
#pragma once

#include <QString>

#include <cstdint>
#include <string>
#include <string_view>

bool IsValidUtf8(std::string_view text);
// The longest prefix of text of at most maxBytes bytes that ends on a UTF-8
// character boundary.
std::string_view CutAtCharBoundary(std::string_view text, size_t maxBytes);
// The character a Windows-1252 byte stands for; the five bytes the code
// page leaves unassigned stand for the C1 controls of their value.
uint16_t Windows1252Char(uint8_t byte);
// Appends the UTF-8 bytes of a character of the Basic Multilingual Plane.
void AppendUtf8(uint16_t c, std::string& out);

// A name read from the medium as the catalog keeps it.
std::string MediaNameText(std::string_view bytes);
// The longest name the catalog keeps, in bytes.
constexpr size_t kMaxCatalogNameBytes = 255;
// The catalog's name for an entry of the medium: MediaNameText, cut at a
// character boundary to what the catalog keeps. A name of 150 bytes in
// Latin-1 decodes to some 300 and is kept cut. The one rule by which the
// scan names records and by which the way back, the comparisons and the
// description files find the entry a record stands for.
std::string CatalogName(std::string_view bytes);
// A path read from the medium as text, each component as MediaNameText.
std::string MediaPathText(std::string_view bytes);
// The Windows-1252 bytes of a UTF-8 text; false when the text is no valid
// UTF-8 or holds a character the code page does not have.
bool Windows1252Bytes(std::string_view utf8, std::string& out);

// The bytes that name the existing file or folder a catalog path (UTF-8)
// stands for: each component by its UTF-8 name where that exists, else by
// its Windows-1252 form where that exists, else, for a name long enough to
// have been cut, by the entry of its folder whose CatalogName is that name
// (exactly, else but for case, as the scan may have re-cased it).
// Components found in none of these ways are kept as UTF-8, so the result
// then names nothing.
std::string MediaPathBytes(std::string_view catalogPath);
std::string MediaPathBytes(const QString& catalogPath);
// The same for one name of an existing folder given by its bytes: the bytes
// of the entry that the catalog name stands for.
std::string MediaNameBytes(const std::string& folderBytes, std::string_view catalogName);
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
