// Common base of the archive lister and the extractors: the archive file and
// its detected kind, the events, the numbered errors, output naming, the
// member filter and progress. Plain C++: events are std::function callbacks
// that the owner (a window or the scanner) binds.
//
// Member names inside archives use "\" or "/" as separators; both count.
// Output paths on this system use "/".
#pragma once

#include "archive/ArcErrors.h"
#include "archive/ArcFile.h"
#include "archive/ArcTypes.h"
#include "archive/MemberNames.h"

#include <algorithm>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <sys/types.h>
#include <unordered_set>
#include <vector>

class TZipCommon;
class TUnBase;

enum class TSetDate { OrigDate, CurDate };
enum class TProgressNotify { Five, Ten, Fifteen, Twenty, TwentyFive };

using TNotifyEvent = std::function<void(TZipCommon& sender)>;
// FN: the archive or the member's output path; VolumeID: the next volume's
// or cabinet's name for volume notices, else "0".
using TOnError = std::function<void(TZipCommon& sender, const std::string& fn,
                                    const std::string& volumeId, int code)>;
using TOnBegin =
    std::function<void(TUnBase& sender, const std::string& fn, int recNum, bool& extract)>;
using TOnEnd = std::function<void(TUnBase& sender, const std::string& fn, bool crcPass)>;
using TOnFileExists = std::function<void(TUnBase& sender, const std::string& fn, bool& accept)>;
using TOnGetPassword = std::function<void(TUnBase& sender, const std::string& fn,
                                          std::string& password, bool& tryAgain)>;
using TOnProgress = std::function<void(TUnBase& sender, const std::string& fn, uint8_t progress)>;

// What detection finds out about a file.
struct TDetectResult {
    TArcType Type = TArcType::NA;
    int64_t StartOffset = 1; // 1-based position of the archive in the file
    int64_t Size = 0;        // file size
    TDateTime FileDate = DosEpochDateTime;
    int64_t ZipSfxOffset = 0; // 0-based; ZIP inside an executable, else 0
    int SysError = 0;         // FileError: the system's reason (errno), 0 when none
};

// Detects the kind of a file by its content (the file name only matters for
// TAR, which must be named ".tar"). zipCmntBufSize: the tail searched for a
// ZIP end record in an executable (0..32767).
TDetectResult DetectArchive(const std::string& fileName, int zipCmntBufSize = 0);
// The same through a file open already (its name decides TAR), reading
// only the bytes the signatures need.
TDetectResult DetectArchive(TArcFile& file, int zipCmntBufSize = 0);

// Classifies the first four bytes of an archive (little-endian value).
// atStart: offset 0 of the file; false for a position inside an executable.
// The ArcExe result for B7 92 / B7 DF comes with a fixed start offset
// (7717) that DetectArchive applies.
TArcType GetArcTypeFromSignature(uint32_t signature, bool atStart);

// True when the RAR archive at startOffset (1-based) is a RAR 5 archive
// ("Rar!" 1A 07 01 00), which is read through the RAR library, not walked.
bool IsRar5Archive(TArcFile& file, int64_t startOffset);

class TZipCommon {
public:
    TZipCommon();
    virtual ~TZipCommon();
    TZipCommon(const TZipCommon&) = delete;
    TZipCommon& operator=(const TZipCommon&) = delete;

    // A non-empty name that exists is taken and detected; a name that does
    // not exist clears name and sizes; an empty name keeps the previous one.
    const std::string& ArchiveFile() const { return m_archiveFile; }
    void SetArchiveFile(const std::string& name);
    TArcType ArcType() const { return m_arcType; }
    // Writing runs the detection again; the value written is ignored.
    void SetArcType(TArcType ignored);
    // Kept with "\" separators, its folder part included (see
    // MatchesFileSpec).
    const std::string& FileSpec() const { return m_fileSpec; }
    void SetFileSpec(const std::string& fileSpec);
    int ZipCmntBufSize() const { return m_zipCmntBufSize; }
    void SetZipCmntBufSize(int size);
    // Turns an empty FileSpec into "*.*" (done after construction, as the
    // component's loading step did).
    virtual void Loaded();

    const char* About() const { return "Archive components"; }

    TNotifyEvent OnActivate;
    TNotifyEvent OnDeactivate;
    TOnError OnError;

    // Fatal error: fires OnError, then throws E_RAISE with the code's text.
    [[noreturn]] void RaiseError(const std::string& fn, const std::string& volumeId, int code);
    // Notice: fires OnError only.
    void DoError(const std::string& fn, const std::string& volumeId, int code);
    // Runs detection on ArchiveFile and stores its outcome.
    void DetectArcType();
    // True while OnError runs for a fatal error (RaiseError), false for a
    // notice (DoError), so that a handler can tell the two apart.
    bool ErrorIsFatal = false;
    // True while OnError runs for a member that could not be written and is
    // skipped: not fatal, yet that member is missing from the output.
    bool ErrorSkipsMember = false;
    // The system's reason (errno) of the file operation behind the error
    // being reported, 0 when the error is none of the system's.
    int SysError = 0;
    // A reason of the extractor's own for the error being reported, when
    // the system gave none (empty otherwise).
    std::string ErrorReason;

    // Per-archive state.
    std::string OutputName;  // output-name work string
    bool Cancel = false;     // set to end the member loop
    int64_t StartOffset = 1; // 1-based archive start within the file
    int64_t FSize = 0;       // archive file size
    int64_t CurrentPos = 0;
    int64_t EndPos = 0;
    int32_t HeaderSize = 0; // header size of the kind
    TDateTime ArchiveDate = DosEpochDateTime;
    int64_t ZipSfxOffset = 0; // see TDetectResult
    int DetectSysError = 0;   // see TDetectResult

protected:
    // The open archive (input file of the current operation).
    TArcFile InFile;
    bool OpenArchiveFile(const std::string& name, int folderFd = AT_FDCWD) {
        return InFile.Open(name, folderFd);
    }
    void CloseArchiveFile() { InFile.Close(); }
    // Takes name as ArchiveFile with the outcome of a detection made by the
    // caller (through a file it holds open).
    void TakeArchiveFile(const std::string& name, const TDetectResult& detected);
    // Forgets ArchiveFile, as setting a name that does not exist does.
    void ForgetArchiveFile();

private:
    std::string m_archiveFile;
    TArcType m_arcType = TArcType::NA;
    std::string m_fileSpec = "*.*";
    int m_zipCmntBufSize = 0;
};

// Base of the extractors: output folder, naming, progress and the shared
// steps of the extraction loop.
class TUnBase : public TZipCommon {
public:
    TUnBase();
    ~TUnBase() override;

    TSetDate SetDateTo() const { return m_setDateTo; }
    void SetSetDateTo(TSetDate value) { m_setDateTo = value; }
    bool UseStoredDirs = false;
    // Stored with "/" separators and a trailing "/"; an empty value becomes
    // the archive's folder (or stays empty without an archive).
    const std::string& ExtractDir() const { return m_extractDir; }
    void SetExtractDir(const std::string& dir);
    TProgressNotify ProgressNotify = TProgressNotify::Ten;
    std::vector<std::string> Passwords;
    // The members the program chose, each by the path the catalog shows for
    // it, taken literally (MemberChoiceRank); a path ending in "\" chooses
    // every member below that folder. When given, a member must be one of
    // these as well as match FileSpec. Where two stored names could
    // be one chosen path, the better ranked wins: one ranked lower that
    // comes after it is passed over (one ranked as high or higher is
    // written after it, in its place when the output has one place).
    // A chosen path that no member of the archive answers to is reported
    // once the walk is through: the notice 25132 "File not found", its FN
    // the path below ExtractDir (folders kept), so that the user learns
    // which rows the archive no longer holds while the rest comes out.
    std::vector<std::string> ExtractFileList;

    TOnProgress OnProgress;
    TOnBegin OnBegin;
    TOnEnd OnEnd;
    TOnFileExists OnFileExists;
    TOnGetPassword OnGetPassword;

    // Capture mode, for a reader that needs only the first bytes of a
    // member (a description file in an archive being scanned): no file or
    // folder is made for a regular member; its decoded bytes go to
    // Captured, at most limit of them. A member that would pass the limit
    // ends there: WriteOutput fails and CaptureFull() turns true, so its
    // decoding stops at once instead of running to the member's end.
    void CaptureOutput(int64_t limit) {
        m_capture = true;
        m_captureLimit = std::max<int64_t>(limit, 0);
    }
    bool Capturing() const { return m_capture; }
    bool CaptureFull() const { return m_captureFull; }
    std::string Captured; // the member written last, in capture mode
    // The capture's write, for an extractor whose library decodes.
    bool CaptureBytes(const void* buffer, size_t count);

    // Extracts the members matching FileSpec (the per-format ExtractFiles).
    // A member whose output is still open when an error ends the run is
    // cut short: its file is removed, so nothing half-written stays.
    void Extract();
    virtual void ExtractFiles() {}

    // Output path of a member below ExtractDir, its name read as text
    // (MemberNameText), as the catalog shows it. Never leaves ExtractDir:
    // absolute paths, drive prefixes and "." / ".." components are dropped.
    // Empty when nothing of the name is left (the member is then skipped).
    // An empty argument clears OutputName.
    std::string MakeOutputName(const std::string& storedName);

    // The stored name of the member being extracted, for the events.
    std::string MemberName;

    // Progress step in percent (5..25).
    int ProgressStep() const { return (static_cast<int>(ProgressNotify) + 1) * 5; }

protected:
    // Shared steps of the extraction loop, for the per-format ExtractFiles:
    // Resets the counters; raises 25139 (no archive name), 25138 (kind not
    // accepted by this extractor) or 25134 (open failed). Fires OnActivate.
    void BeginExtraction(bool kindAccepted);
    // Sets OutputName and tells whether the member is a candidate: not a
    // folder (attr 0x10) or volume label (0x08), a non-empty name that
    // matches FileSpec, read as text or as its stored bytes, and that is one
    // of ExtractFileList when that is given.
    bool WantMember(const std::string& storedName, uint32_t attributes);
    // The same for a member that the lister reports under listedName, not
    // its stored name (TAR trims the spaces that pad a name): the catalog
    // shows that name, so a chosen path or a mask may give either.
    bool WantMember(const std::string& storedName, uint32_t attributes,
                    const std::string& listedName);
    // True once every member of ExtractFileList was met by its stored path
    // itself: no later member can be a better choice, though one of the
    // same path still takes its place (the later is the newer). Damage
    // met after that takes nothing that was asked for.
    bool ChosenMembersFound() const;
    // Forgets the members met so far (BeginExtraction does it too).
    void ResetChoice();
    // Counts the member, asks OnFileExists and OnBegin: true to decode it.
    // A member whose output an earlier member of this extraction was
    // written to never replaces it in silence: OnFileExists decides, as for
    // any file already there; without it the later one replaces it, and the
    // earlier one is named as left out (26900 "Skipped File" with
    // ErrorSkipsMember). A member taken for a chosen path that an earlier
    // one answered takes its place, as the choice of ExtractFileList says.
    bool BeginMember();
    // Creates the output's folders and a new output file. A file already
    // at that place is replaced, never written through (it may be a hard
    // link or a symbolic link). A member whose output cannot be created,
    // or would be the archive itself, is reported (OnError 25134 with
    // ErrorSkipsMember and SysError set) and skipped: MemberSkipped() turns
    // true, WriteOutput then drops the bytes and CloseMemberOutput does
    // nothing, so the loop moves on to the next member.
    void OpenMemberOutput();
    // The checks of OpenMemberOutput without making the file, for an
    // extractor whose library writes it: false when the member is skipped
    // (reported as there).
    bool PrepareMemberOutput();
    // Reports the member as not made (OnError 25134 with ErrorSkipsMember,
    // the system's reason error, or reason when given) and skips it.
    void SkipMemberOutput(int error, const char* reason = nullptr);
    bool MemberSkipped() const { return m_skipMember; }
    // Writes decoded bytes; false on a short write (SysError tells why) or
    // when the member would grow past MemberSizeLimit (OutputOverflow()).
    bool WriteOutput(const void* buffer, size_t count);
    // The size the member's header declares, set after BeginMember; the
    // output stops there, and a member that ends short of it fails its
    // check (EndMember). Negative: no limit.
    int64_t MemberSizeLimit = -1;
    bool OutputOverflow() const { return m_overflow; }
    // Closes the output and sets its date (SetDateTo = OrigDate) from a
    // packed DOS date-time; clears the nothing-extracted flag.
    void CloseMemberOutput(uint32_t dosDateTime);
    // Fires OnProgress when ProgressDue says so.
    void ReportProgress(bool force, int64_t total, int64_t done);
    // Reports each path of ExtractFileList that no member answered to
    // (notice 25132), unless the walk was cancelled. FinishExtraction does
    // it; an extractor with a loop of its own calls it at the end.
    void ReportChosenNotFound();
    // Reports the chosen paths not found, raises 26999 when nothing was
    // extracted; closes; fires OnDeactivate.
    void FinishExtraction();

    // Closes and removes the output of a member that did not end.
    void DiscardMemberOutput();
    // The end of a member that was decoded: one that fails its check (its
    // CRC, or a size other than MemberSizeLimit when that is set) is
    // removed (no file that failed is left looking whole) with the notice
    // 25117; OnEnd then tells the verdict. A member left out (MemberSkipped)
    // was reported already and gets neither. fatal: the failed check ends
    // the extraction (25117 raised, OnEnd not fired).
    void EndMember(bool crcPass, bool fatal = false);
    // Bytes written to the current member's output so far.
    int64_t WrittenBytes() const { return m_written; }

    int MatchedCount = 0; // RecNum of OnBegin
    bool NothingExtracted = true;
    int LastPercent = 0;
    int OutFd = -1;

private:
    TSetDate m_setDateTo = TSetDate::OrigDate;
    std::string m_extractDir;
    bool m_skipMember = false;
    bool m_overflow = false;
    int64_t m_written = 0;
    bool m_capture = false;
    bool m_captureFull = false;
    int64_t m_captureLimit = 0;
    std::string m_openName; // the file OutFd writes
    // Marks the chosen folders that a folder entry is as met.
    void NoteFolderEntry(const std::string& storedName);
    // Per entry of ExtractFileList: the best rank met so far in this run.
    std::vector<int> m_chosenRank;
    // The member WantMember took answers a chosen path an earlier one did.
    bool m_rechosen = false;
    // The outputs members of this extraction were begun under.
    std::unordered_set<std::string> m_begunOutputs;
    TMemberChoices m_choices;    // ExtractFileList, looked up by name
    std::string m_archiveFolder; // the archive's absolute folder, for the ranks
};

// A stored name or comment made safe to print on a line of its own:
// "\t", "\n", "\r" and "\\" for tab, line feed, carriage return and
// backslash, "\xHH" for every other byte below 0x20 and 0x7F, so that no
// name can forge a line or send a terminal control sequence.
// commentLineEnds: a CR LF pair or a lone CR is one line end, "\n".
std::string EscapedText(const std::string& text, bool commentLineEnds = false);
// The same, appended to out; a name that needs no escape, as nearly every
// one, is copied whole.
void AppendEscapedText(std::string& out, std::string_view text, bool commentLineEnds = false);

// True when both paths name one existing file (same device and inode).
bool IsSameFile(const std::string& a, const std::string& b);

// The member filter: symmetric wildcard match ('?' one character, '*' any
// run, on either side; case-insensitive; "\" and "/" are one separator).
// A plain name ("README.TXT", "*.TXT") matches the file-name part of the
// stored path, so members of that name in any folder. A mask with a folder
// part ("docs\README.TXT") matches the stored path whole: it names one
// member, whichever else has its file name. A leading "\" or ".\" means
// the archive's root on either side, so "\README.TXT" is the root's own.
bool MatchesFileSpec(const std::string& name, const std::string& fileSpec);

// Due-ness of a progress event: percent = done * 100 / total when both are
// non-zero; due when it differs from lastPercent and is a multiple of step
// (or force is set). lastPercent takes the new percentage.
bool ProgressDue(bool force, int step, int& lastPercent, int64_t total, int64_t done);

// Octal digits only; every other character is skipped; empty gives 0.
// Saturates instead of overflowing.
int64_t OctalToInt(const std::string& text);
int64_t OctalToInt(const char* text, size_t length);

std::string AddBackslash(const std::string& path); // trailing "\" when missing
std::string SlashToBackslash(const std::string& path);
// Name of the next volume of a multi-volume ARJ set: counter + 1 gives the
// extension "A01".."A99", "100".."999" (the letter's case follows the
// archive's own extension). Empty from 1000 on (error 25150).
std::string NextVolumeName(const std::string& archivePath, int& counter);
// The counter of the volume a path names: n for "A0n", "Ann" or "nnn", 0 for
// any other extension (the first volume). A walk that starts at a later
// volume counts on from it, so that no volume is read twice.
int VolumeNumberOf(const std::string& archivePath);
bool FileExists(const std::string& name);
// The process's file-creation mask; the modes an archive stores for its
// members are cut by it, as the system does for every file it makes.
mode_t ProcessUmask();
// Text of the reason a member is left out when its output would be the
// archive being read.
inline constexpr const char* OverArchiveReason = "an archive cannot be extracted over itself";
// Creates every missing folder of path.
bool ForceDirectories(const std::string& path);
// Creates the folders of path, which lies below base; a symbolic link among
// the folders below base is refused, so that a link placed by an earlier
// member cannot redirect later ones.
bool ForceDirectoriesBelow(const std::string& base, const std::string& path);
