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
#include <utility>
#include <vector>

// The last error of an extraction: 0 none, -2 an exception ended it, -3 the
// user cancelled, otherwise the archive reader's numbered code.
inline constexpr int32_t ExtractErrorException = -2;
inline constexpr int32_t ExtractErrorCancelled = -3;
extern int32_t ExtractError;
// Set by callers that report failures their own way: no error box.
extern bool ExtractQuiet;
// The members of the current extraction the program chose, each by the
// path the catalog shows for it, taken literally (TUnBase::ExtractFileList).
extern std::vector<std::string> ExtractFileList;

// Extracts the members of archiveFile that match fileSpec (and, when
// fileList is given, are named there: members the user chose, by the paths
// the catalog shows for them) into extractDir with the extractor of
// arcType (the type by extension, 1..14). True only
// when every matching member was written and passed its CRC check. A kind
// without an extractor is a failure (code 25202), never a quiet success.
// showProgress: the wait window "Extracting files" with Cancel; a Cancel the
// user confirms ends the extraction with ExtractError -3 and no error box.
// trackAsTemporary: every written file is added to ExtractedFiles() for
// the clean-up at exit (else removed from that list).
bool ExtractFromArchive(int arcType, const std::string& archiveFile, const std::string& extractDir,
                        bool showProgress, bool useStoredDirs, bool trackAsTemporary,
                        const std::vector<std::string>* fileList, const std::string& fileSpec);

// Reads the first bytes of one member into memory, the member chosen by its
// path as ExtractFromArchive's fileList chooses: at most limit bytes, its
// decoding stopped there, so a member that inflates to gigabytes costs no
// more than the bytes kept. No file of the member is written; workDir (a
// private folder) only takes what a TAR link member may leave. True when
// the member filled the limit, or ended within it and passed its check:
// bytes then holds what was decoded.
bool ReadArchiveMemberHead(int arcType, const std::string& archiveFile, const std::string& member,
                           int64_t limit, const std::string& workDir, std::string& bytes);

// While one lives, an extraction that would replace a file asks first:
// "Yes", "Yes to all", "No" (the file stays, the member is passed over) or
// "Cancel" (ends the extraction as the user's Cancel, ExtractError -3).
// One lives for each command that extracts into a folder the user chose,
// so that "Yes to all" holds for every extraction of that command.
// Extraction on demand into the program's own folders asks nothing.
class TReplaceQuestion {
public:
    TReplaceQuestion();
    ~TReplaceQuestion();
    TReplaceQuestion(const TReplaceQuestion&) = delete;
    TReplaceQuestion& operator=(const TReplaceQuestion&) = delete;

    bool YesToAll = false;
};

// The members the last extraction wrote: each output path with the stored
// name of the member written there last.
const std::vector<std::pair<std::string, std::string>>& ExtractedMembers();

// The message shown for an extraction error code.
QString ExtractErrorText(int code);

// One member (or the archive as a whole) that the last extraction did not
// write whole: the code reported, the member's path below the target
// folder (empty for the archive) and the reason, when one was given.
struct TExtractFailure {
    int Code = 0;
    std::string Member;
    std::string Reason;
};
const std::vector<TExtractFailure>& ExtractFailures();
// What the last failed extraction tells the user: the message for its
// code, then each member that failed with the text of its code, so that
// the user learns which files are missing and why.
QString ExtractFailureText();

// The first volume (x.arj) of the ARJ set that path is a later volume of
// (x.a01 .. x.a99), when it lies beside it; else "". Members of a later
// volume are extracted from there: the walk goes on through the volumes,
// and a member may begin in an earlier one.
std::string ArjSetFirstVolume(const std::string& path);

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
