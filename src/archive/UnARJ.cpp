#include "archive/UnARJ.h"

#include "archive/ArjFast.h"
#include "archive/LzhDecoder.h"
#include "archive/MemberOutput.h"
#include "archive/UnZipStreams.h"

#include <algorithm>
#include <vector>

namespace {

constexpr int64_t MainHeaderSearch = 25000;

constexpr uint8_t FlagGarbled = 0x01;
constexpr uint8_t FlagContinues = 0x04;
constexpr uint8_t FlagContinued = 0x08; // a part whose start is in an earlier volume
constexpr uint8_t HostUnix = 2;
constexpr uint8_t TypeBinary = 0, TypeText = 1, TypeFolder = 3, TypeLabel = 4;
constexpr uint8_t MaxVersionNeeded = 3;

bool HasWildcard(const std::string& pattern) {
    return pattern.find_first_of("*?") != std::string::npos;
}

} // namespace

int TUnARJ::ReadHeader(int64_t pos, TArjHeader& h) {
    return ArjReadError(ReadArjHeader(InFile, pos, h), ArcErr::BadFileHeader,
                        ArcErr::InvalidArchive);
}

bool TUnARJ::FindMainHeader(int64_t start, TArjHeader& main) {
    const int64_t size = InFile.Size();
    // Candidates never start in the last 2 bytes of the file.
    const int64_t last = std::min(start + MainHeaderSearch, size - 2);
    std::vector<uint8_t> window(size_t(std::max<int64_t>(0, last - start + 1)));
    window.resize(InFile.ReadAt(start, window.data(), window.size()));
    for (size_t i = 0; i + 1 < window.size(); ++i) {
        if (window[i] != 0x60 || window[i + 1] != 0xEA) continue;
        main = TArjHeader();
        if (ReadHeader(start + int64_t(i), main) == 0 && !main.End) return true;
    }
    return false;
}

void TUnARJ::OpenNextVolume(TArjHeader& part) {
    const std::string volume = NextVolumeName(ArchiveFile(), m_volume);
    if (volume.empty()) RaiseError(ArchiveFile(), "0", ArcErr::MaxVolumes);
    CloseArchiveFile();
    DoError(volume, volume, ArcErr::NextVolume);
    if (!FileExists(volume)) RaiseError(volume, "0", ArcErr::FileNotFound);
    if (!InFile.Open(volume)) RaiseError(volume, "0", ArcErr::OpenError);
    TArjHeader main;
    part = TArjHeader();
    if (!FindMainHeader(0, main) || ReadHeader(main.DataStart, part) != 0 || part.End)
        RaiseError(volume, "0", ArcErr::BadFileHeader);
}

void TUnARJ::ExtractFiles() {
    m_volume = VolumeNumberOf(ArchiveFile());
    BeginExtraction(IsArjKind(ArcType()));
    const std::string archive = ArchiveFile();
    // The main header where the archive starts, taken as the lister takes
    // it (one that fails its CRC is said, and the members are walked);
    // else the first sound one within reach.
    TArjHeader main;
    const int64_t start = StartOffset - 1;
    const TArjRead read = ReadArjHeader(InFile, start, main);
    if (ArjMainHeaderTaken(read, main, start)) {
        if (read == TArjRead::BadCrc) DoError(archive, "0", ArcErr::HeaderCrcError);
    } else if (!FindMainHeader(start, main)) {
        RaiseError(archive, "0", ArcErr::InvalidArchive);
    }
    int64_t pos = main.DataStart;
    // A mask without wildcards names one member; members chosen by name
    // may be several, and the walk looks for each.
    const bool single = ExtractFileList.empty() && !HasWildcard(FileSpec());
    while (!Cancel) {
        TArjHeader h;
        const int rc = ReadHeader(pos, h);
        // Once every chosen member has come out, damage further on takes
        // nothing that was asked for: the walk just ends there.
        if (rc != 0 && ChosenMembersFound()) break;
        if (rc != 0) RaiseError(archive, "0", rc);
        if (h.End) break;

        // Steps over a member's data, into the next volumes while it goes
        // on; false when the walk is to end instead: every chosen member
        // has come out, and the next volume holds nothing asked for.
        auto skip = [&] {
            if ((h.Flags() & FlagContinues) && ChosenMembersFound()) return false;
            while (h.Flags() & FlagContinues)
                OpenNextVolume(h);
            pos = h.DataEnd();
            return true;
        };
        const uint8_t type = h.FileType();
        if (type == TypeFolder || type == TypeLabel || MakeOutputName(h.Name).empty()) {
            // A folder is still the folder a user may choose.
            if (type == TypeFolder) WantMember(h.Name, 0x10);
            if (!skip()) break;
            continue;
        }
        if (!WantMember(h.Name, 0)) {
            DoError(OutputName, "0", ArcErr::SkippedFile);
            if (!skip()) break;
            continue;
        }
        // A walk that starts at a later volume meets the rest of a member
        // begun before it: that rest is not the member, so it is passed over.
        if (h.Flags() & FlagContinued) {
            DoError(OutputName, "0", ArcErr::SkippedFile);
            if (!skip()) break;
            continue;
        }
        if (h.VersionNeeded() > MaxVersionNeeded) RaiseError(OutputName, "0", ArcErr::VersionError);
        if (h.Flags() & FlagGarbled) RaiseError(OutputName, "0", ArcErr::PasswordProtected);
        if (h.Method() >= 5 || (h.Method() == 4 && h.VersionMade() == 1))
            RaiseError(OutputName, "0", ArcErr::UnsupportedMethod);
        if (type != TypeBinary && type != TypeText)
            RaiseError(OutputName, "0", ArcErr::UnknownFileType);
        if (!BeginMember()) {
            DoError(OutputName, "0", ArcErr::SkippedFile);
            if (!skip()) break;
            continue;
        }
        OpenMemberOutput();
        TPartialOutputGuard guard(OutFd, OutputName);
        // ARJ for Unix stores a Unix time where DOS versions store a DOS one.
        const uint32_t dosTime =
            h.HostOs() == HostUnix ? UnixTimeToDosDateTime(h.Time()) : h.Time();
        TCheckedSink sink(TCheckedSink::Crc32Kind,
                          [this](const void* d, size_t n) { return WriteOutput(d, n); });
        bool crcPass = true;
        for (;;) {
            // Each volume holds a part of its own: packed on its own and
            // checked against its own CRC.
            sink.Reset();
            // Never more than this part declares: the rest fails the check.
            MemberSizeLimit = WrittenBytes() + int64_t(h.Unpacked());
            const uint8_t method = h.Method();
            if (method > 4) RaiseError(OutputName, "0", ArcErr::UnsupportedMethod);
            TMemberSource source(InFile, h.DataStart, int64_t(h.Packed()));
            source.OnRead = [&](int64_t done) { ReportProgress(false, int64_t(h.Packed()), done); };
            TDecodeStatus status = dsOk;
            if (method == 0) {
                uint8_t buf[TMemberSource::Piece];
                uint64_t left = h.Packed();
                while (left > 0) {
                    const size_t n = source.Get(buf, sizeof buf);
                    if (n == 0) RaiseError(OutputName, "0", ArcErr::ReadError);
                    if (!sink.Put(buf, n)) {
                        if (OutputOverflow()) break; // cut at the declared size
                        RaiseError(OutputName, "0", ArcErr::WriteError);
                    }
                    left -= n;
                }
            } else if (method == 4) {
                status = ArjFastDecode(source, sink, h.Unpacked());
            } else {
                status = LzhDecode(source, sink, h.Unpacked(), ArjLzhParams);
            }
            if (status != dsOk && !(status == dsWriteError && OutputOverflow()))
                RaiseError(OutputName, "0", status);
            if (sink.Value() != h.Crc() || sink.Count != h.Unpacked()) crcPass = false;
            if (!(h.Flags() & FlagContinues)) break;
            OpenNextVolume(h);
        }
        pos = h.DataEnd();
        guard.Keep();
        CloseMemberOutput(dosTime);
        EndMember(crcPass);
        if (single) break;
    }
    FinishExtraction();
}
