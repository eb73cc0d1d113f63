// Extraction on demand: members of catalogued archives written again from
// the media, to view, launch or copy them, or to read a description file
// that lies inside an archive.
//
// This sits in the scanner library, not in the catalog core, because it
// drives the archive readers (archive/), which the core may not know; the
// extension table it works from is the core's (core/ArchiveKinds.h). The
// windows reach it from above.
#pragma once

#include <QString>

#include <cstdint>
#include <string>
#include <vector>

// The last error of an extraction: 0 none, -2 an exception ended it, -3 the
// user cancelled, otherwise the archive reader's numbered code.
inline constexpr int32_t ExtractErrorException = -2;
inline constexpr int32_t ExtractErrorCancelled = -3;
extern int32_t ExtractError;
// Set by callers that report failures their own way: no error box.
extern bool ExtractQuiet;
// The member names of the current extraction, for the RAR extractor.
extern std::vector<std::string> ExtractFileList;

// Extracts the members of archiveFile that match fileSpec into extractDir
// with the extractor of arcType (the type by extension, 1..14). True only
// when every matching member was written and passed its CRC check. A kind
// without an extractor is a failure (code 25202), never a quiet success.
// showProgress: the wait window "Extracting files" with Cancel; a Cancel the
// user confirms ends the extraction with ExtractError -3 and no error box.
// trackAsTemporary: every written file is added to ExtractedFiles() for
// the clean-up at exit (else removed from that list).
bool ExtractFromArchive(int arcType, const std::string& archiveFile, const std::string& extractDir,
                        bool showProgress, bool useStoredDirs, bool trackAsTemporary,
                        const std::vector<std::string>* fileList, const std::string& fileSpec);

// The message shown for an extraction error code.
QString ExtractErrorText(int code);

// A private folder of the program (mode 0700) below the temporary folder of
// the settings, removed with everything in it when the object goes.
class TPrivateTempDir {
public:
    TPrivateTempDir();
    ~TPrivateTempDir();
    TPrivateTempDir(const TPrivateTempDir&) = delete;
    TPrivateTempDir& operator=(const TPrivateTempDir&) = delete;

    bool IsValid() const { return !m_path.empty(); }
    const std::string& Path() const { return m_path; } // without a trailing "/"

private:
    std::string m_path;
};
