#include "scanner/ArchiveExtract.h"

#include "archive/Extractors.h"
#include "archive/UnRAR.h"
#include "core/ArchiveKinds.h"
#include "core/WaitWindow.h"
#include "platform/MessageService.h"
#include "platform/Seams.h"
#include "settings/Settings.h"

#include <QDir>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <sys/stat.h>
#include <unistd.h>
#include <unordered_map>

int32_t ExtractError = 0;
bool ExtractQuiet = false;
std::vector<std::string> ExtractFileList;

namespace {

// State of the extraction that runs (one at a time, on the user-interface
// thread), read by the extractor's events.
bool RegisterExtracted = false;              // written files go to ExtractedFiles()
bool WaitShown = false;                      // the wait window with its bar is up
int ShownPercent = 0;                        // where the bar stands
TReplaceQuestion* ReplaceQuestion = nullptr; // the command's, while it extracts
int DeclinedNow = 0;                         // files kept in this extraction
std::vector<std::pair<std::string, std::string>> WrittenMembers;
// Where each output path stands in WrittenMembers: one extraction may
// write thousands of members.
std::unordered_map<std::string, size_t> WrittenAt;
std::vector<TExtractFailure> Failures; // of the extraction that runs or ran last
// A failure of the archive itself (no member named) is among Failures.
bool ArchiveDamaged = false;
std::string TargetFolder;              // where it writes, with a trailing "/"

// The extractor family of a type by extension.
TArcType ExtractorKind(int arcType) {
    switch (arcType) {
    case aeARC:
        return TArcType::ARC;
    case aeARJ:
        return TArcType::ARJ;
    case aeLHA:
    case aeLZH:
        return TArcType::LHA;
    case aeRAR:
        return TArcType::RAR;
    case aeZIP:
        return TArcType::ZIP;
    case aeZOO:
        return TArcType::ZOO;
    case aeTAR:
        return TArcType::TAR;
    case aeGZ:
        return TArcType::GZip;
    default:
        return TArcType::NA;
    }
}

QString BaseName(const std::string& path) {
    const size_t slash = path.find_last_of('/');
    return QString::fromStdString(slash == std::string::npos ? path : path.substr(slash + 1));
}

void MoveBarTo(int percent) {
    WaitUI().AdvanceWaitProgress(double(percent - ShownPercent));
    ShownPercent = percent;
}

void UnZipBegin(TUnBase&, const std::string& fileName, int, bool&) {
    if (WaitShown && ExtractError != ExtractErrorCancelled)
        WaitUI().SetWaitText(QStringLiteral("Extracting ") + BaseName(fileName));
}

void UnZipProgress(TUnBase&, const std::string&, uint8_t percent) {
    if (!WaitShown) return;
    if (ExtractError == ExtractErrorCancelled) {
        WaitUI().SetWaitText(QStringLiteral("Canceled, please wait..."));
        MoveBarTo(0);
        ProcessMessages();
        return;
    }
    MoveBarTo(percent);
    if (!WaitUI().WaitCancelled() && !KeyState().EscapeDown()) return;
    const int answer =
        MessageBox(QStringLiteral("Extracting was temporarily halted by user.\rWould you like to "
                                  "cancel extracting file(s) from this archive?"),
                   QStringLiteral("Cancel extract"), TMsgIcon::Question, mbYesNo);
    WaitUI().ResetWaitCancelled();
    if (answer == mrYes) {
        ExtractError = ExtractErrorCancelled;
        throw std::runtime_error("Canceled by user");
    }
}

// A file at a member's place in a folder the user chose.
void UnZipFileExists(TUnBase&, const std::string& fileName, bool& accept) {
    TReplaceQuestion& q = *ReplaceQuestion;
    accept = true;
    if (q.YesToAll) return;
    const size_t slash = fileName.find_last_of('/');
    const QString folder =
        QString::fromStdString(slash == std::string::npos ? "." : fileName.substr(0, slash));
    const int answer = MessageBox(
        QStringLiteral("The file \"") + BaseName(fileName) +
            QStringLiteral("\" already exists in the folder \"") + folder +
            QStringLiteral("\".\rWould you like to replace it with the file from the archive?"),
        QStringLiteral("Confirm File Replace"), TMsgIcon::Question,
        mbYes | mbYesToAll | mbNo | mbCancel, mrNo);
    if (answer == mrYes) return;
    if (answer == mrYesToAll) {
        q.YesToAll = true;
        return;
    }
    if (answer == mrNo) {
        accept = false;
        ++DeclinedNow;
        return;
    }
    ExtractError = ExtractErrorCancelled;
    throw std::runtime_error("Canceled by user");
}

// The member an output path stands for, as it lies below the target folder.
std::string MemberBelowTarget(const std::string& fileName) {
    if (!TargetFolder.empty() && fileName.compare(0, TargetFolder.size(), TargetFolder) == 0)
        return fileName.substr(TargetFolder.size());
    const size_t slash = fileName.find_last_of('/');
    return slash == std::string::npos ? fileName : fileName.substr(slash + 1);
}

void UnZipEnd(TUnBase& sender, const std::string& fileName, bool crcPass) {
    if (!crcPass) {
        // A member that fails its check is never a success, whether or not
        // the extractor also reported the code. The user hears of it once,
        // in the box that ends the extraction, which names the member.
        if (ExtractError == 0) ExtractError = ArcErr::CrcFailed;
        Failures.push_back({ArcErr::CrcFailed, MemberBelowTarget(fileName), std::string()});
    }
    // Archive attribute only: never read-only.
    struct stat st;
    if (::lstat(fileName.c_str(), &st) == 0 && S_ISREG(st.st_mode))
        ::chmod(fileName.c_str(), (st.st_mode & 07777) | S_IRUSR | S_IWUSR);
    if (crcPass) {
        const auto [at, isNew] = WrittenAt.try_emplace(fileName, WrittenMembers.size());
        if (isNew)
            WrittenMembers.push_back({fileName, sender.MemberName});
        else
            WrittenMembers[at->second].second = sender.MemberName;
    }
    const QString name = QString::fromStdString(fileName);
    QStringList& files = ExtractedFiles();
    if (RegisterExtracted) {
        if (!files.contains(name)) files.append(name);
    } else {
        files.removeAll(name);
    }
}

// The member an error is about, as it lies below the target folder; empty
// for the archive as a whole.
std::string FailedMember(TZipCommon& sender, const std::string& fileName) {
    // A member whose output would be the archive itself carries its name.
    if (fileName.empty() || (fileName == sender.ArchiveFile() && !sender.ErrorSkipsMember))
        return std::string();
    return MemberBelowTarget(fileName);
}

void UnZipError(TZipCommon& sender, const std::string& fileName, const std::string&, int code) {
    // A member left out (a link that would lead outside the target, an
    // output that cannot be made) is a failure whatever its code: the user
    // is told what is missing.
    const bool leftOut = sender.ErrorSkipsMember;
    std::string member = FailedMember(sender, fileName);
    // Damage to the archive itself heads the message: the chosen members
    // it hid are named below it, not taken for files gone from the media.
    if (ArcErr::IsFailureCode(code)) {
        if (member.empty() || !ArchiveDamaged) ExtractError = code;
        if (member.empty()) ArchiveDamaged = true;
    } else if (!leftOut) {
        return;
    } else if (ExtractError == 0) {
        ExtractError = code;
    }
    std::string reason = sender.ErrorReason;
    if (reason.empty() && sender.SysError) reason = std::strerror(sender.SysError);
    Failures.push_back({code, std::move(member), reason});
}

// Shows the wait window and the busy state for the length of an extraction.
class TExtractProgress {
public:
    explicit TExtractProgress(bool show) : m_show(show) {
        ShownPercent = 0;
        if (!m_show) return;
        ShowWaitWindow(QStringLiteral("Extracting files"), true, true);
        WaitUI().SetWaitProgressMax(100);
        SetBusyState(QStringLiteral("Extracting file(s), please wait"), 3);
        WaitShown = true;
        ProcessMessages();
    }
    ~TExtractProgress() {
        WaitShown = false;
        if (!m_show) return;
        CloseWaitWindow();
        SetBusyState(QString(), 0);
    }
    TExtractProgress(const TExtractProgress&) = delete;
    TExtractProgress& operator=(const TExtractProgress&) = delete;

private:
    bool m_show;
};

// What a capture of a member's first bytes brought (ReadArchiveMemberHead).
struct TCapture {
    int64_t Limit = 0;
    std::string Bytes;
    bool Ended = false; // a member ended within the limit
    bool CrcPass = true;
    bool Full = false;
};

bool RunExtraction(int arcType, const std::string& archiveFile, const std::string& extractDir,
                   bool showProgress, bool useStoredDirs, bool trackAsTemporary,
                   const std::string& fileSpec, TCapture* capture = nullptr) {
    std::unique_ptr<TUnBase> extractor = NewExtractor(ExtractorKind(arcType));
    if (!extractor) {
        // Nothing can be extracted from this kind: never a success.
        ExtractError = ArcErr::UnknownFileType;
        return false;
    }
    TUnBase& x = *extractor;
    try {
        x.Loaded();
        x.SetArchiveFile(archiveFile);
        x.SetFileSpec(fileSpec);
        x.SetExtractDir(extractDir);
        x.UseStoredDirs = useStoredDirs;
        x.ExtractFileList = ExtractFileList;
        x.OnBegin = UnZipBegin;
        x.OnProgress = UnZipProgress;
        x.OnEnd = UnZipEnd;
        x.OnError = UnZipError;
        if (ReplaceQuestion) x.OnFileExists = UnZipFileExists;
        if (capture) {
            // Nothing reaches the disk, so nothing there is asked about,
            // made readable or listed for the clean-up.
            x.CaptureOutput(capture->Limit);
            x.OnFileExists = nullptr;
            x.OnEnd = [capture](TUnBase& sender, const std::string&, bool crcPass) {
                capture->Bytes = sender.Captured;
                capture->Ended = true;
                capture->CrcPass = crcPass;
            };
        }
        if (auto* rar = dynamic_cast<TUnRAR*>(&x)) {
            // The RAR extractor says when it passes members over.
            rar->OnWaitText = [](const std::string& text) {
                if (WaitShown) WaitUI().SetWaitText(QString::fromStdString(text));
            };
        }
        RegisterExtracted = trackAsTemporary;
        TExtractProgress progress(showProgress);
        struct TTakeCapture {
            TUnBase& X;
            TCapture* Capture;
            // The bytes of a member cut at the limit, however the extractor
            // ended after it.
            ~TTakeCapture() {
                if (!Capture || !X.CaptureFull()) return;
                Capture->Full = true;
                Capture->Bytes = X.Captured;
            }
        } take{x, capture};
        x.Extract();
        return ExtractError == 0;
    } catch (const E_RAISE& e) {
        // Every member matched was a file the user chose to keep: done.
        if (e.Code() == ArcErr::NothingToDo && DeclinedNow > 0 && ExtractError == 0) return true;
        if (ExtractError == 0) ExtractError = ExtractErrorException;
        // The error that ended the run, when no report of it came before.
        if (Failures.empty() || Failures.back().Code != e.Code())
            Failures.push_back({e.Code(), std::string(), std::string()});
        return false;
    } catch (...) {
        // A member cut short (by the user's Cancel too) is not left half
        // written: the extractor removes it. The file at the place of one
        // the user was asked about is the user's, and stays.
        if (ExtractError == 0) ExtractError = ExtractErrorException;
        return false;
    }
}

// Starts the state of a new extraction of the members of fileList into
// extractDir; returns the file to read (a later volume of an ARJ set is
// read from the set's first volume).
std::string BeginExtraction(int arcType, const std::string& archiveFile,
                            const std::string& extractDir, std::vector<std::string> fileList) {
    ExtractFileList = std::move(fileList);
    ExtractError = 0;
    DeclinedNow = 0;
    WrittenMembers.clear();
    WrittenAt.clear();
    Failures.clear();
    ArchiveDamaged = false;
    TargetFolder = extractDir;
    if (!TargetFolder.empty() && TargetFolder.back() != '/') TargetFolder += '/';
    if (arcType == aeARJ) {
        const std::string first = ArjSetFirstVolume(archiveFile);
        if (!first.empty()) return first;
    }
    return archiveFile;
}

} // namespace

bool ExtractFromArchive(int arcType, const std::string& archiveFile, const std::string& extractDir,
                        bool showProgress, bool useStoredDirs, bool trackAsTemporary,
                        const std::vector<std::string>* fileList, const std::string& fileSpec) {
    const std::string archive = BeginExtraction(arcType, archiveFile, extractDir,
                                                fileList ? *fileList : std::vector<std::string>());
    const bool ok = RunExtraction(arcType, archive, extractDir, showProgress, useStoredDirs,
                                  trackAsTemporary, fileSpec);
    // The user who cancelled knows it: a Cancel is no error to report.
    if (!ok && !ExtractQuiet && ExtractError != 0 && ExtractError != ExtractErrorCancelled)
        MessageBox(ExtractFailureText(), QStringLiteral("Extract Error"), TMsgIcon::Error);
    return ok;
}

const std::vector<TExtractFailure>& ExtractFailures() {
    return Failures;
}

QString ExtractFailureText() {
    QString head = ExtractErrorText(ExtractError);
    bool allLeftOut = true, allOverArchive = true, allNotFound = true, anyFailure = false;
    for (const TExtractFailure& f : Failures) {
        // "Nothing to do" after the chosen members were left out or not
        // found says no more than their own reports.
        if (f.Code == ArcErr::NothingToDo && f.Member.empty()) continue;
        anyFailure = true;
        allLeftOut = allLeftOut && !f.Member.empty() &&
                     (f.Code == ArcErr::OpenError || f.Code == ArcErr::SkippedFile ||
                      f.Code == ArcErr::FileNotFound);
        allOverArchive = allOverArchive && f.Reason == OverArchiveReason;
        allNotFound = allNotFound && !f.Member.empty() && f.Code == ArcErr::FileNotFound;
    }
    // Members passed over while the rest came out: what was left out, not
    // an error in the archive. Members the archive no longer holds: the
    // catalog is older than the archive.
    if (anyFailure && allOverArchive)
        head = QStringLiteral("An archive cannot be extracted over itself.");
    else if (anyFailure && allNotFound)
        head = ExtractErrorText(ArcErr::FileNotFound);
    else if (anyFailure && allLeftOut)
        head = QStringLiteral("These files were not extracted:");
    QStringList lines;
    for (const TExtractFailure& f : Failures) {
        if (f.Code == ArcErr::NothingToDo && f.Member.empty()) continue;
        if (f.Member.empty() && f.Reason.empty()) continue; // the head says it
        // Names come from the archive: escaped, so that none forges a line.
        const QString member = QString::fromStdString(EscapedText(f.Member));
        QString line;
        if (f.Reason == OverArchiveReason) {
            // No file failed to open: the member was refused, which the
            // head says when it is all that went wrong.
            line = allOverArchive
                       ? member
                       : member + QStringLiteral(": ") + QLatin1String(OverArchiveReason);
        } else {
            line = QString::fromStdString(ArcErrorMessage(f.Code));
            if (!f.Member.empty()) line += QStringLiteral(": ") + member;
            if (!f.Reason.empty()) line += QStringLiteral(": ") + QString::fromStdString(f.Reason);
        }
        if (!lines.contains(line)) lines << line;
    }
    constexpr int MaxLines = 10;
    if (lines.size() > MaxLines) {
        const qsizetype more = lines.size() - MaxLines;
        lines = lines.mid(0, MaxLines);
        lines << QStringLiteral("... and %1 more").arg(more);
    }
    return lines.isEmpty() ? head : head + QStringLiteral("\r\r") + lines.join(QLatin1Char('\r'));
}

bool ReadArchiveMemberHead(int arcType, const std::string& archiveFile, const std::string& member,
                           int64_t limit, const std::string& workDir, std::string& bytes) {
    bytes.clear();
    const std::string archive = BeginExtraction(arcType, archiveFile, workDir, {member});
    TCapture capture;
    capture.Limit = limit;
    const bool ok = RunExtraction(arcType, archive, workDir, false, true, false, "*.*", &capture);
    if (capture.Full) {
        // Cut at the limit on purpose: the error that stopped the decoding
        // is none of the member's.
        if (ExtractError != ExtractErrorCancelled) ExtractError = 0;
        bytes = std::move(capture.Bytes);
        return ExtractError == 0;
    }
    if (!ok || !capture.Ended || !capture.CrcPass) return false;
    bytes = std::move(capture.Bytes);
    return true;
}

QString ExtractErrorText(int code) {
    switch (code) {
    case 25108:
    case 25109:
    case 25110:
    case 25111:
    case 25112:
    case 25113:
    case 25116:
    case 25118:
    case 25135:
    case 25137:
    case 25138:
    case 25140:
    case 25145:
    case 25157:
    case 25192:
        return QStringLiteral("An error was encountered while trying to extract files from "
                              "\rarchive. The archive file is not supported or damaged.");
    case 25114:
    case 25115:
        return QStringLiteral("An error has occurred while trying to write extracted file.");
    case 25117:
    case 25136:
        return QStringLiteral("CRC check has failed. Archive file may be damaged.");
    case 25125:
        return QStringLiteral("Disk is full, not enough space to extract files.");
    case 25132:
    case 25134:
    case 25139:
        return QStringLiteral("Sorry, selected file does not exist any more on the media.\rPlease "
                              "update data for this media.");
    case 25148:
        return QStringLiteral("Archive file was compressed with unsupported compression method.");
    case 25150:
        return QStringLiteral("Maximum supported archive volumes (999) has been exceeded.");
    case 25153:
        return QStringLiteral("Out of memory, extraction aborted.");
    case 25163:
        return QStringLiteral("Archive file contains too many nested folders.");
    case 25190:
        return QStringLiteral("Archive file is password protected.");
    case 25196:
        return QStringLiteral("Stack overflow encountered while unpacking.");
    case 25197:
        return QStringLiteral("Error has occurred while reading archive file.");
    case 25200:
        return QStringLiteral("Archive file is using unknown or unsupported compression method.");
    case 25202:
        return QStringLiteral("Unknown file type, file is not a supported archive file.");
    case 25204:
    case 25302:
        return QStringLiteral("This archive file was made by unsupported version of compression "
                              "program.");
    default:
        return QStringLiteral("Unknown error has occurred while uncompressing file(s).");
    }
}

TReplaceQuestion::TReplaceQuestion() {
    ReplaceQuestion = this;
}

TReplaceQuestion::~TReplaceQuestion() {
    if (ReplaceQuestion == this) ReplaceQuestion = nullptr;
}

const std::vector<std::pair<std::string, std::string>>& ExtractedMembers() {
    return WrittenMembers;
}

std::string ArjSetFirstVolume(const std::string& path) {
    const size_t dot = path.find_last_of('.');
    if (dot == std::string::npos || path.size() - dot != 4 || path.find('/', dot) != path.npos)
        return std::string();
    const char a = path[dot + 1];
    if ((a != 'a' && a != 'A') || !std::isdigit(uint8_t(path[dot + 2])) ||
        !std::isdigit(uint8_t(path[dot + 3])))
        return std::string();
    for (const char* ext : {a == 'a' ? "arj" : "ARJ", a == 'a' ? "ARJ" : "arj"}) {
        const std::string first = path.substr(0, dot + 1) + ext;
        struct stat st;
        if (::lstat(first.c_str(), &st) == 0 && S_ISREG(st.st_mode)) return first;
    }
    return std::string();
}

// ---------------------------------------------------------------------------

TPrivateTempDir::TPrivateTempDir() {
    QString base = Settings().TempFolder;
    if (base.isEmpty() || !QDir(base).exists()) base = QDir::tempPath();
    if (!base.endsWith(QLatin1Char('/'))) base += QLatin1Char('/');
    std::string pattern = (base + QStringLiteral("cartovane-XXXXXX")).toStdString();
    // mkdtemp makes the folder with mode 0700, under a name no one else has.
    if (::mkdtemp(pattern.data())) m_path = pattern;
}

TPrivateTempDir::~TPrivateTempDir() {
    if (!m_path.empty()) QDir(QString::fromStdString(m_path)).removeRecursively();
}
