#include "archive/ArcBase.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fcntl.h>
#include <optional>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>
#include <utime.h>

namespace {

std::string FileNamePart(const std::string& s) {
    size_t p = s.find_last_of("/\\");
    return p == std::string::npos ? s : s.substr(p + 1);
}

std::string FolderOf(const std::string& path) {
    size_t p = path.find_last_of('/');
    return p == std::string::npos ? std::string() : path.substr(0, p + 1);
}

// Splits a stored member name into safe path components: no empty, "." or
// ".." parts, no drive prefix, no leading separator.
std::vector<std::string> SafeComponents(const std::string& stored) {
    std::string name = stored;
    if (name.size() >= 2 && name[1] == ':' && std::isalpha(static_cast<unsigned char>(name[0])))
        name.erase(0, 2);
    std::vector<std::string> parts;
    std::string cur;
    auto flush = [&] {
        if (!cur.empty() && cur != "." && cur != "..") parts.push_back(cur);
        cur.clear();
    };
    for (char c : name) {
        if (c == '/' || c == '\\')
            flush();
        else if (c != '\0')
            cur += c;
    }
    flush();
    return parts;
}

// Where a chosen path would lie below dir with its folders kept: how a
// member the archive does not hold is named in its report.
std::string ChosenPathBelow(const std::string& dir, const std::string& chosen) {
    std::string path = dir;
    const std::vector<std::string> parts = SafeComponents(chosen);
    for (size_t i = 0; i < parts.size(); ++i)
        path += (i ? "/" : "") + parts[i];
    const char last = chosen.empty() ? '\0' : chosen.back();
    if (!parts.empty() && (last == '/' || last == '\\')) path += '/';
    return path;
}

} // namespace

// ---------------------------------------------------------------- TZipCommon

TZipCommon::TZipCommon() = default;
TZipCommon::~TZipCommon() = default;

void TZipCommon::SetArchiveFile(const std::string& name) {
    if (!name.empty()) {
        StartOffset = 1;
        if (FileExists(name)) {
            m_archiveFile = name;
        } else {
            ForgetArchiveFile();
        }
    }
    DetectArcType();
}

void TZipCommon::ForgetArchiveFile() {
    m_archiveFile.clear();
    FSize = 0;
    HeaderSize = 0;
    m_arcType = TArcType::NA;
    DetectSysError = 0;
}

void TZipCommon::TakeArchiveFile(const std::string& name, const TDetectResult& detected) {
    m_archiveFile = name;
    m_arcType = detected.Type;
    StartOffset = detected.StartOffset;
    DetectSysError = detected.SysError;
    FSize = detected.Size;
    ArchiveDate = detected.FileDate;
    ZipSfxOffset = detected.ZipSfxOffset;
}

void TZipCommon::SetArcType(TArcType) {
    DetectArcType();
}

void TZipCommon::SetFileSpec(const std::string& fileSpec) {
    m_fileSpec = SlashToBackslash(fileSpec);
}

void TZipCommon::SetZipCmntBufSize(int size) {
    m_zipCmntBufSize = std::clamp(size, 0, 32767);
}

void TZipCommon::Loaded() {
    if (m_fileSpec.empty()) m_fileSpec = "*.*";
}

void TZipCommon::RaiseError(const std::string& fn, const std::string& volumeId, int code) {
    if (OnError) {
        ErrorIsFatal = true;
        try {
            OnError(*this, fn, volumeId, code);
        } catch (...) {
            ErrorIsFatal = false;
            throw;
        }
        ErrorIsFatal = false;
    }
    throw E_RAISE(code);
}

void TZipCommon::DoError(const std::string& fn, const std::string& volumeId, int code) {
    if (OnError) OnError(*this, fn, volumeId, code);
}

void TZipCommon::DetectArcType() {
    DetectSysError = 0;
    if (m_archiveFile.empty()) {
        m_arcType = TArcType::NA;
        return;
    }
    TakeArchiveFile(m_archiveFile, DetectArchive(m_archiveFile, m_zipCmntBufSize));
}

// ------------------------------------------------------------------- TUnBase

TUnBase::TUnBase() = default;

TUnBase::~TUnBase() {
    if (OutFd >= 0) ::close(OutFd);
}

void TUnBase::SetExtractDir(const std::string& dir) {
    std::string d = dir;
    std::replace(d.begin(), d.end(), '\\', '/');
    if (d.empty()) {
        m_extractDir = ArchiveFile().empty() ? std::string() : FolderOf(ArchiveFile());
        if (!ArchiveFile().empty() && m_extractDir.empty()) m_extractDir = "./";
        return;
    }
    if (d.back() != '/') d += '/';
    m_extractDir = d;
}

void TUnBase::Extract() {
    try {
        ExtractFiles();
    } catch (...) {
        DiscardMemberOutput();
        throw;
    }
}

void TUnBase::DiscardMemberOutput() {
    if (OutFd < 0) return;
    ::close(OutFd);
    OutFd = -1;
    ::unlink(m_openName.c_str());
}

std::string TUnBase::MakeOutputName(const std::string& storedName) {
    if (storedName.empty()) {
        OutputName.clear();
        return OutputName;
    }
    std::string dir = m_extractDir;
    if (dir.empty()) dir = ArchiveFile().empty() ? std::string("./") : FolderOf(ArchiveFile());
    if (dir.empty()) dir = "./";
    std::vector<std::string> parts = SafeComponents(MemberNameText(storedName));
    // A name ending in a separator names a folder, not a file.
    const char last = storedName.back();
    if (parts.empty() || last == '/' || last == '\\') {
        OutputName.clear();
        return OutputName;
    }
    std::string out = dir;
    if (UseStoredDirs) {
        for (size_t i = 0; i < parts.size(); ++i) {
            if (i) out += '/';
            out += parts[i];
        }
    } else {
        out += parts.back();
    }
    OutputName = out;
    return OutputName;
}

void TUnBase::BeginExtraction(bool kindAccepted) {
    MatchedCount = 0;
    NothingExtracted = true;
    LastPercent = 0;
    Cancel = false;
    MakeOutputName(std::string());
    ResetChoice();
    m_begunOutputs.clear();
    if (ArchiveFile().empty()) RaiseError(ArchiveFile(), "0", ArcErr::InvalidFileName);
    if (!kindAccepted) RaiseError(ArchiveFile(), "0", ArcErr::InvalidArchive);
    if (!OpenArchiveFile(ArchiveFile())) {
        SysError = errno;
        RaiseError(ArchiveFile(), "0", ArcErr::OpenError);
    }
    if (OnActivate) OnActivate(*this);
}

void TUnBase::ResetChoice() {
    m_chosenRank.assign(ExtractFileList.size(), ChoiceNone);
    m_choices = TMemberChoices(ExtractFileList);
    m_archiveFolder.clear();
    if (ExtractFileList.empty() || ArchiveFile().empty()) return;
    char* real = ::realpath(ArchiveFile().c_str(), nullptr);
    m_archiveFolder = FolderOf(real ? std::string(real) : ArchiveFile());
    std::free(real);
}

bool TUnBase::ChosenMembersFound() const {
    return !m_chosenRank.empty() && std::all_of(m_chosenRank.begin(), m_chosenRank.end(),
                                                [](int rank) { return rank == ChoiceExact; });
}

bool TUnBase::WantMember(const std::string& storedName, uint32_t attributes) {
    return WantMember(storedName, attributes, storedName);
}

bool TUnBase::WantMember(const std::string& storedName, uint32_t attributes,
                         const std::string& listedName) {
    MemberName = storedName;
    m_rechosen = false;
    if (m_chosenRank.size() != ExtractFileList.size()) ResetChoice();
    const bool listedApart = listedName != storedName;
    const char last = storedName.empty() ? '\0' : storedName.back();
    if ((attributes & 0x10) || last == '/' || last == '\\') {
        NoteFolderEntry(storedName);
        if (listedApart) NoteFolderEntry(listedName);
    }
    if (attributes & 0x18) return false;
    const std::string text = MemberNameText(storedName);
    if (MakeOutputName(text).empty()) return false;
    // A user's mask: the name as the catalog shows it, or its very bytes.
    if (!MatchesFileSpec(text, FileSpec()) &&
        (text == storedName || !MatchesFileSpec(storedName, FileSpec())) &&
        (!listedApart || !MatchesFileSpec(MemberNameText(listedName), FileSpec())))
        return false;
    if (ExtractFileList.empty()) return true;
    bool chosen = false;
    auto rank = [&](size_t i, int r) {
        if (r < m_chosenRank[i]) return;
        // A member for one chosen path that an earlier member answered
        // too takes that one's place (a folder chosen is many paths).
        if (m_chosenRank[i] != ChoiceNone && r != ChoiceBelow) m_rechosen = true;
        m_chosenRank[i] = r;
        chosen = true;
    };
    m_choices.Rank(storedName, m_archiveFolder, rank);
    if (listedApart) m_choices.Rank(listedName, m_archiveFolder, rank);
    return chosen;
}

void TUnBase::NoteFolderEntry(const std::string& storedName) {
    for (size_t i = 0; i < m_chosenRank.size(); ++i)
        if (m_chosenRank[i] == ChoiceNone && IsChosenFolder(storedName, ExtractFileList[i]))
            m_chosenRank[i] = ChoiceBelow;
}

bool TUnBase::BeginMember() {
    ++MatchedCount;
    bool extract = true;
    LastPercent = 0;
    SysError = 0;
    MemberSizeLimit = -1;
    m_skipMember = false;
    m_overflow = false;
    m_written = 0;
    // Anything but a folder at the output's place would be replaced: a
    // link counts too, wherever it leads.
    // The archive being read is never offered for replacing: a member
    // whose output it would be is left out (PrepareMemberOutput says so).
    // Two members of one name (or of one file name, when the folders are
    // not kept), and no one asked: the later is written, as a later member
    // of a name is the newer one (a TAR archive appends its updates), and
    // the earlier one, gone from the output, is named as left out.
    // The file system is asked only where its answer counts: with no one
    // to ask, for an output an earlier member was begun under.
    const bool laterUnasked =
        !OnFileExists && !m_capture && !m_rechosen && m_begunOutputs.count(OutputName) != 0;
    struct stat st {};
    const bool there = (OnFileExists || laterUnasked) && ::lstat(OutputName.c_str(), &st) == 0 &&
                       !S_ISDIR(st.st_mode) && !IsSameFile(OutputName, ArchiveFile());
    if (OnFileExists && there) {
        bool accept = true;
        OnFileExists(*this, OutputName, accept);
        extract = accept;
    }
    const bool replacesEarlier = there && laterUnasked;
    if (OnBegin) OnBegin(*this, OutputName, MatchedCount, extract);
    if (extract && replacesEarlier) {
        ErrorSkipsMember = true;
        DoError(OutputName, "0", ArcErr::SkippedFile);
        ErrorSkipsMember = false;
    }
    if (extract && !m_capture) m_begunOutputs.insert(OutputName);
    return extract;
}

void TUnBase::SkipMemberOutput(int error, const char* reason) {
    m_skipMember = true;
    SysError = error;
    if (reason) ErrorReason = reason;
    ErrorSkipsMember = true;
    DoError(OutputName, "0", ArcErr::OpenError);
    ErrorSkipsMember = false;
    SysError = 0;
    ErrorReason.clear();
}

bool TUnBase::PrepareMemberOutput() {
    if (OutFd >= 0) {
        ::close(OutFd);
        OutFd = -1;
    }
    m_skipMember = false;
    m_overflow = false;
    m_written = 0;
    m_openName.clear();
    if (m_capture) {
        // Nothing is made on disk: the bytes stay in memory.
        Captured.clear();
        m_captureFull = false;
        return true;
    }
    // A member that cannot be written is reported and left out; the rest of
    // the archive is still extracted. One named like the archive, extracted
    // into the archive's folder, would destroy what is being read.
    if (IsSameFile(OutputName, ArchiveFile())) {
        SkipMemberOutput(0, OverArchiveReason);
        return false;
    }
    const std::string folder = FolderOf(OutputName);
    if (!folder.empty() && !ForceDirectoriesBelow(m_extractDir, folder)) {
        SkipMemberOutput(errno);
        return false;
    }
    return true;
}

void TUnBase::OpenMemberOutput() {
    if (!PrepareMemberOutput() || m_capture) return;
    // A file already there is replaced, not written through: it may be a
    // hard link to a file outside the target, or a symbolic link. O_EXCL
    // with O_NOFOLLOW then makes a new file or fails.
    struct stat st {};
    if (::lstat(OutputName.c_str(), &st) == 0 && !S_ISDIR(st.st_mode) &&
        ::unlink(OutputName.c_str()) != 0)
        return SkipMemberOutput(errno);
    OutFd = ::open(OutputName.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (OutFd < 0) return SkipMemberOutput(errno);
    m_openName = OutputName;
}

bool TUnBase::WriteOutput(const void* buffer, size_t count) {
    if (m_skipMember) return true; // the member is left out: its bytes go nowhere
    if (!m_capture && OutFd < 0) return false;
    if (MemberSizeLimit >= 0 && int64_t(count) > MemberSizeLimit - m_written) {
        // More than the header declares: write what it declares, then stop.
        m_overflow = true;
        count = size_t(std::max<int64_t>(MemberSizeLimit - m_written, 0));
        WriteOutput(buffer, count);
        return false;
    }
    if (m_capture) return CaptureBytes(buffer, count);
    auto p = static_cast<const uint8_t*>(buffer);
    while (count > 0) {
        ssize_t n = ::write(OutFd, p, count);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            SysError = n < 0 ? errno : ENOSPC;
            return false;
        }
        p += n;
        m_written += n;
        count -= static_cast<size_t>(n);
    }
    return true;
}

bool TUnBase::CaptureBytes(const void* buffer, size_t count) {
    const auto* p = static_cast<const char*>(buffer);
    const int64_t room = m_captureLimit - int64_t(Captured.size());
    if (int64_t(count) > room) {
        Captured.append(p, size_t(room));
        m_written += room;
        m_captureFull = true;
        return false;
    }
    Captured.append(p, count);
    m_written += int64_t(count);
    return true;
}

void TUnBase::CloseMemberOutput(uint32_t dosDateTime) {
    if (m_skipMember) return;
    NothingExtracted = false;
    if (OutFd < 0) return;
    if (m_setDateTo == TSetDate::OrigDate) {
        TDateTime dt = DosDateTimeToDateTime(dosDateTime);
        // Local broken-down time back to seconds since the epoch.
        uint32_t dos = DateTimeToDosDateTime(dt);
        std::tm tm{};
        tm.tm_year = static_cast<int>((dos >> 25) & 0x7F) + 80;
        tm.tm_mon = static_cast<int>((dos >> 21) & 0x0F) - 1;
        tm.tm_mday = static_cast<int>((dos >> 16) & 0x1F);
        tm.tm_hour = static_cast<int>((dos >> 11) & 0x1F);
        tm.tm_min = static_cast<int>((dos >> 5) & 0x3F);
        tm.tm_sec = static_cast<int>((dos & 0x1F) * 2);
        tm.tm_isdst = -1;
        std::time_t t = std::mktime(&tm);
        if (t != static_cast<std::time_t>(-1)) {
            struct timespec ts[2];
            ts[0].tv_sec = t;
            ts[0].tv_nsec = 0;
            ts[1] = ts[0];
            ::futimens(OutFd, ts);
        }
    }
    int rc = ::close(OutFd);
    OutFd = -1;
    if (rc != 0) {
        SysError = errno;
        RaiseError(OutputName, "0", ArcErr::CloseError);
    }
}

void TUnBase::EndMember(bool crcPass, bool fatal) {
    if (m_skipMember) return;
    // Data that end before the size the header declares (or run past it)
    // are no whole member, whatever their CRC says.
    if (MemberSizeLimit >= 0 && (m_overflow || m_written != MemberSizeLimit)) crcPass = false;
    if (!crcPass) {
        if (OutFd >= 0) {
            ::close(OutFd);
            OutFd = -1;
        }
        // Reported while the file is still there, then removed.
        if (!fatal) DoError(OutputName, "0", ArcErr::CrcFailed);
        if (!m_openName.empty()) ::unlink(m_openName.c_str());
        m_openName.clear();
        if (fatal) RaiseError(OutputName, "0", ArcErr::CrcFailed);
    }
    if (OnEnd) OnEnd(*this, OutputName, crcPass);
}

void TUnBase::ReportProgress(bool force, int64_t total, int64_t done) {
    if (ProgressDue(force, ProgressStep(), LastPercent, total, done) && OnProgress)
        OnProgress(*this, OutputName, static_cast<uint8_t>(LastPercent));
}

void TUnBase::ReportChosenNotFound() {
    if (Cancel || ExtractFileList.empty()) return;
    if (m_chosenRank.size() != ExtractFileList.size()) ResetChoice();
    SysError = 0;
    ErrorReason.clear();
    for (size_t i = 0; i < ExtractFileList.size(); ++i)
        if (m_chosenRank[i] == ChoiceNone)
            DoError(ChosenPathBelow(m_extractDir, ExtractFileList[i]), "0", ArcErr::FileNotFound);
}

void TUnBase::FinishExtraction() {
    SysError = 0;
    ReportChosenNotFound();
    if (NothingExtracted) {
        CloseArchiveFile();
        RaiseError(ArchiveFile(), "0", ArcErr::NothingToDo);
    }
    CloseArchiveFile();
    if (OnDeactivate) OnDeactivate(*this);
}

// ------------------------------------------------------------------- helpers

namespace {

// Removes a trailing '.', and appends ".*" to a side whose file-name part
// holds no '.' when the other side holds ".*".
void PrepareSides(std::string& a, const std::string& other) {
    if (FileNamePart(a).find('.') == std::string::npos && other.find(".*") != std::string::npos)
        a += ".*";
    if (!a.empty() && a.back() == '.') a.pop_back();
}

char Upper(char c) {
    return static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
}

} // namespace

namespace {

// "*.*", the mask every listing in a scan uses, decided without copies:
// the general match below gives the same for a name without wildcards of
// its own. A name that ends in '.' loses that '.' first, and then needs
// another (or nothing left) to match.
std::optional<bool> MatchesEveryName(std::string_view name) {
    if (!name.empty() && (name.back() == '\\' || name.back() == '/')) return false;
    const size_t sep = name.find_last_of("\\/");
    if (sep != std::string_view::npos) name.remove_prefix(sep + 1);
    for (char c : name)
        if (c == '*' || c == '?') return std::nullopt;
    if (name.empty() || name.back() != '.') return true;
    name.remove_suffix(1);
    return name.empty() || name.find('.') != std::string_view::npos;
}

} // namespace

bool MatchesFileSpec(const std::string& nameIn, const std::string& fileSpecIn) {
    if (fileSpecIn == "*.*")
        if (const std::optional<bool> every = MatchesEveryName(nameIn)) return *every;
    std::string name = SlashToBackslash(nameIn);
    std::string fileSpec = SlashToBackslash(fileSpecIn);
    if (!name.empty() && name.back() == '\\') return false; // a folder part without a file name
    if (fileSpec.find('\\') == std::string::npos) {
        // A plain name matches members of that name in any folder.
        name = FileNamePart(name);
    } else {
        // A path names one place in the archive: the stored path whole.
        name = RootRelative(name);
        fileSpec = RootRelative(fileSpec);
    }
    std::string n = name, s = fileSpec;
    PrepareSides(n, fileSpec);
    PrepareSides(s, name);
    if (n.empty()) return !s.empty() && s[0] == '*';
    if (s.empty()) return n[0] == '*';

    // Symmetric wildcard match, row by row from the ends of both strings:
    // row[j] tells whether n[i..] matches s[j..]. No recursion, so a member
    // name of any length cannot exhaust the stack, and many '*' cannot make
    // it exponential; memory grows with the file pattern only.
    const size_t N = n.size(), M = s.size();
    std::vector<uint8_t> next(M + 1), cur(M + 1);
    for (size_t i = N + 1; i-- > 0;) {
        for (size_t j = M + 1; j-- > 0;) {
            bool r;
            if (i == N && j == M)
                r = true;
            else if (j < M && s[j] == '*')
                r = cur[j + 1] || (i < N && next[j]);
            else if (i < N && n[i] == '*')
                r = next[j] || (j < M && cur[j + 1]);
            else if (i == N || j == M)
                r = false;
            else
                r = (s[j] == '?' || n[i] == '?' || Upper(s[j]) == Upper(n[i])) && next[j + 1];
            cur[j] = r;
        }
        std::swap(cur, next);
    }
    return next[0] != 0;
}

bool ProgressDue(bool force, int step, int& lastPercent, int64_t total, int64_t done) {
    if (total <= 0 || done <= 0) return false;
    int percent = static_cast<int>(std::min<int64_t>(done, total) * 100 / total);
    bool due = percent != lastPercent && (force || (step > 0 && percent % step == 0));
    lastPercent = percent;
    return due;
}

int64_t OctalToInt(const char* text, size_t length) {
    int64_t v = 0;
    for (size_t i = 0; i < length; ++i) {
        char c = text[i];
        if (c < '0' || c > '7') continue;
        if (v > (INT64_MAX >> 3)) return INT64_MAX;
        v = v * 8 + (c - '0');
    }
    return v;
}

int64_t OctalToInt(const std::string& text) {
    return OctalToInt(text.data(), text.size());
}

std::string AddBackslash(const std::string& path) {
    if (!path.empty() && path.back() == '\\') return path;
    return path + '\\';
}

std::string SlashToBackslash(const std::string& path) {
    std::string s = path;
    std::replace(s.begin(), s.end(), '/', '\\');
    return s;
}

std::string NextVolumeName(const std::string& archivePath, int& counter) {
    ++counter;
    if (counter >= 1000 || counter < 1) return std::string();
    size_t slash = archivePath.find_last_of('/');
    size_t dot = archivePath.find_last_of('.');
    std::string base = (dot == std::string::npos || (slash != std::string::npos && dot < slash))
                           ? archivePath
                           : archivePath.substr(0, dot);
    bool lower = false;
    if (dot != std::string::npos && (slash == std::string::npos || dot > slash) &&
        dot + 1 < archivePath.size())
        lower = std::islower(static_cast<unsigned char>(archivePath[dot + 1])) != 0;
    const char a = lower ? 'a' : 'A';
    std::string ext;
    if (counter < 10)
        ext = std::string(1, a) + "0" + std::to_string(counter);
    else if (counter < 100)
        ext = std::string(1, a) + std::to_string(counter);
    else
        ext = std::to_string(counter);
    return base + "." + ext;
}

int VolumeNumberOf(const std::string& archivePath) {
    const size_t dot = archivePath.find_last_of('.');
    const size_t slash = archivePath.find_last_of('/');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash) ||
        archivePath.size() - dot != 4)
        return 0;
    const std::string ext = archivePath.substr(dot + 1);
    const bool letter = ext[0] == 'A' || ext[0] == 'a';
    int n = 0;
    for (size_t i = letter ? 1 : 0; i < 3; ++i) {
        if (!std::isdigit(static_cast<unsigned char>(ext[i]))) return 0;
        n = n * 10 + (ext[i] - '0');
    }
    // "A00" and "000".."099" are names NextVolumeName never gives.
    return (letter ? n >= 1 : n >= 100) ? n : 0;
}

std::string EscapedText(const std::string& s, bool commentLineEnds) {
    std::string out;
    out.reserve(s.size());
    AppendEscapedText(out, s, commentLineEnds);
    return out;
}

void AppendEscapedText(std::string& out, std::string_view s, bool commentLineEnds) {
    static const char hex[] = "0123456789ABCDEF";
    const auto plain = [](unsigned char c) { return c >= 0x20 && c != 0x7F && c != '\\'; };
    size_t i = 0;
    while (i < s.size() && plain(static_cast<unsigned char>(s[i])))
        ++i;
    out.append(s.substr(0, i));
    for (; i < s.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(s[i]);
        if (c == '\\') {
            out += "\\\\";
        } else if (c == '\t') {
            out += "\\t";
        } else if (c == '\n') {
            out += "\\n";
        } else if (c == '\r') {
            if (commentLineEnds) {
                out += "\\n";
                if (i + 1 < s.size() && s[i + 1] == '\n') ++i;
            } else {
                out += "\\r";
            }
        } else if (!plain(c)) {
            out += "\\x";
            out += hex[c >> 4];
            out += hex[c & 15];
        } else {
            out += static_cast<char>(c);
        }
    }
}

bool IsSameFile(const std::string& a, const std::string& b) {
    struct stat sa {
    }, sb{};
    return !a.empty() && !b.empty() && ::stat(a.c_str(), &sa) == 0 && ::stat(b.c_str(), &sb) == 0 &&
           sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

mode_t ProcessUmask() {
    // The kernel tells it without changing it; umask() is the fallback,
    // set back at once (extraction runs on one thread).
    if (FILE* f = std::fopen("/proc/self/status", "re")) {
        char line[256];
        unsigned mask = 0;
        bool found = false;
        while (!found && std::fgets(line, sizeof line, f))
            found = std::sscanf(line, "Umask: %o", &mask) == 1;
        std::fclose(f);
        if (found) return mode_t(mask & 0777);
    }
    const mode_t mask = ::umask(022);
    ::umask(mask);
    return mask;
}

bool FileExists(const std::string& name) {
    struct stat st {};
    return !name.empty() && ::stat(name.c_str(), &st) == 0 && !S_ISDIR(st.st_mode);
}

namespace {

// Creates the folders of path one by one. With noLinksFrom set, a component
// at or after that length must not be a symbolic link.
bool MakeFolders(const std::string& path, size_t noLinksFrom) {
    if (path.empty()) return true;
    std::string cur;
    size_t i = 0;
    if (path[0] == '/') {
        cur = "/";
        i = 1;
    }
    while (i <= path.size()) {
        size_t next = path.find('/', i);
        if (next == std::string::npos) next = path.size();
        std::string part = path.substr(i, next - i);
        i = next + 1;
        if (part.empty()) continue;
        cur += part;
        struct stat st {};
        if (::lstat(cur.c_str(), &st) == 0) {
            // errno tells the caller why: a link refused, or no folder.
            if (S_ISLNK(st.st_mode)) {
                if (cur.size() > noLinksFrom) {
                    errno = ELOOP;
                    return false;
                }
                if (::stat(cur.c_str(), &st) != 0) return false;
                if (!S_ISDIR(st.st_mode)) {
                    errno = ENOTDIR;
                    return false;
                }
            } else if (!S_ISDIR(st.st_mode)) {
                errno = ENOTDIR;
                return false;
            }
        } else if (::mkdir(cur.c_str(), 0755) != 0 && errno != EEXIST) {
            return false;
        }
        cur += '/';
    }
    return true;
}

} // namespace

bool ForceDirectories(const std::string& path) {
    return MakeFolders(path, std::string::npos);
}

bool ForceDirectoriesBelow(const std::string& base, const std::string& path) {
    if (path.compare(0, base.size(), base) != 0) return MakeFolders(path, 0);
    return MakeFolders(base, std::string::npos) && MakeFolders(path, base.size());
}
