#include "archive/UnRAR.h"

#include "platform/rar/RarLib.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <exception>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The library's callbacks carry no context: the one extraction running
// (the archive components are not reentrant) is kept here.
struct TRarRun {
    TUnRAR* Owner = nullptr;
    uint64_t Processed = 0;
    uint64_t UnpSize = 0;
    bool Extracting = false;
    bool Cancelled = false;
    // An exception from an event (a Cancel the user confirmed) must not
    // cross the library's C frames: it is kept and thrown again after.
    std::exception_ptr Thrown;
};
TRarRun* g_run = nullptr;

int RarProcessDataCallback(unsigned char* data, int size) {
    TRarRun* run = g_run;
    if (!run || !run->Owner) return 1;
    TUnRAR& x = *run->Owner;
    // In capture mode the library only tests the member: its bytes are
    // kept here, and the decoding stops once the capture is full.
    if (run->Extracting && x.Capturing() && size > 0 && !x.CaptureBytes(data, size_t(size)))
        return 0;
    if (x.OnProgress) {
        uint64_t n = size > 0 ? uint64_t(size) : 0;
        n = std::min(n, run->UnpSize);
        run->Processed += n;
        const int percent = run->UnpSize == 0
                                ? 100
                                : int(std::lround(double(std::min(run->Processed, run->UnpSize)) *
                                                  100.0 / double(run->UnpSize)));
        if (run->Extracting) {
            try {
                x.OnProgress(x, x.ArchiveFile(), uint8_t(percent));
            } catch (...) {
                run->Thrown = std::current_exception();
                run->Cancelled = true;
                return 0;
            }
        }
    }
    if (x.Cancel) {
        run->Cancelled = true;
        return 0;
    }
    return 1;
}

int RarChangeVolumeCallback(char* arcName, int mode) {
    TRarRun* run = g_run;
    if (run && run->Owner && run->Owner->OnError && !run->Thrown) {
        TUnRAR& x = *run->Owner;
        x.ErrorIsFatal = false;
        try {
            x.OnError(x, mode == RAR_VOL_ASK ? "RAR Insert Volume" : "RAR New Volume",
                      arcName ? arcName : x.ArchiveFile(), ArcErr::NextVolume);
        } catch (...) {
            run->Thrown = std::current_exception();
            return 0;
        }
    }
    return 1;
}

} // namespace

int TUnRAR::RarErrorCode(int result) {
    switch (result) {
    case ERAR_SUCCESS:
    case ERAR_END_ARCHIVE:
        return 0;
    case ERAR_NO_MEMORY:
    case ERAR_SMALL_BUF:
        return ArcErr::OutOfMemory;
    case ERAR_BAD_DATA:
        return ArcErr::InvalidCode;
    case ERAR_UNKNOWN_FORMAT:
        return ArcErr::UnknownFileType;
    case ERAR_EOPEN:
        return ArcErr::OpenError;
    case ERAR_ECREATE:
    case ERAR_EWRITE:
        return ArcErr::WriteError;
    case ERAR_ECLOSE:
        return ArcErr::CloseError;
    case ERAR_EREAD:
        return ArcErr::ReadError;
    case ERAR_MISSING_PASSWORD:
        return ArcErr::PasswordProtected;
    case ERAR_BAD_PASSWORD:
        return ArcErr::InvalidPassword;
    default:
        return ArcErr::InvalidArchive;
    }
}

int TUnRAR::HeaderDamageCode(int result) {
    switch (result) {
    case ERAR_BAD_DATA:
        return ArcErr::HeaderCrcError;
    case ERAR_BAD_ARCHIVE:
        return ArcErr::BadFileHeader;
    case ERAR_EREAD:
        return ArcErr::ReadError;
    default:
        return 0;
    }
}

void TUnRAR::CheckRarError(int result) {
    const int code = RarErrorCode(result);
    if (code == 0) return;
    if (OnError) {
        ErrorIsFatal = true;
        OnError(*this, "RAR Error", ArchiveFile(), code);
        ErrorIsFatal = false;
    }
    throw E_RAISE(code);
}

void TUnRAR::Extract() {
    SetExtractDir(ExtractDir());
    SetFileSpec(FileSpec());
    MatchedCount = 0;
    NothingExtracted = true;
    Cancel = false;
    ResetChoice();

    const std::string archive = ArchiveFile();
    RAROpenArchiveData open;
    open.ArcName = archive.c_str();
    open.OpenMode = RAR_OM_EXTRACT;
    RARHandle handle = RAROpenArchive(&open);
    if (!handle) {
        const int result = open.OpenResult ? int(open.OpenResult) : ERAR_EOPEN;
        // Damaged before its first member: as a damaged header later on.
        if (HeaderDamageCode(result)) RaiseError(archive, "0", HeaderDamageCode(result));
        CheckRarError(result);
    }
    TRarRun run;
    run.Owner = this;
    struct TClose {
        RARHandle H;
        TRarRun* Previous;
        ~TClose() {
            RARCloseArchive(H);
            g_run = Previous;
        }
    } closer{handle, g_run};
    g_run = &run;
    RARSetChangeVolProc(handle, RarChangeVolumeCallback);
    RARSetProcessDataProc(handle, RarProcessDataCallback);

    const bool singleFile =
        ExtractFileList.empty() && FileSpec().find_first_of("*?") == std::string::npos;

    for (;;) {
        RARHeaderData hd;
        const int rc = RARReadHeader(handle, &hd);
        if (run.Thrown) std::rethrow_exception(run.Thrown);
        if (rc != ERAR_SUCCESS) {
            if (rc == ERAR_END_ARCHIVE) break;
            // A damaged header ends the walk: an error with the code the
            // listing gives, naming the member it held where it still can;
            // encrypted headers end with their own code.
            const int damage = HeaderDamageCode(rc);
            if (damage == 0) {
                CheckRarError(rc);
                break;
            }
            const std::string lost = hd.FileName;
            RaiseError(!lost.empty() && !MakeOutputName(lost).empty() ? OutputName : archive, "0",
                       damage);
        }
        if (hd.UnpVer < 20) {
            if (OnError) {
                ErrorIsFatal = true;
                OnError(*this, "RAR Error", archive, ArcErr::VersionError);
                ErrorIsFatal = false;
            }
            throw E_RAISE(ArcErr::VersionError);
        }
        const std::string name = hd.FileName;
        const bool folder = (hd.Flags & 0x20) != 0;
        // As every extractor: folder entries, names that leave nothing and
        // names that do not match are passed over; OutputName follows
        // UseStoredDirs.
        const bool wanted = WantMember(name, folder ? 0x10 : 0);
        // A folder entry is made where stored folders are kept.
        if (folder && UseStoredDirs && ExtractFileList.empty() &&
            MatchesFileSpec(name, FileSpec()) && !MakeOutputName(name).empty())
            ForceDirectoriesBelow(ExtractDir(), OutputName + "/");
        run.Processed = 0;
        run.UnpSize = hd.UnpSize;
        run.Extracting = false;
        // The framework's checks (never over the archive, folders made
        // without links; a member that cannot be made is reported and
        // skipped); the library then replaces what is there and writes it.
        const bool extract = wanted && BeginMember() && PrepareMemberOutput();
        const std::string fn = OutputName;
        int result;
        int why = 0;
        if (!extract) {
            if (OnWaitText) OnWaitText("Scanning for file to extract...");
            result = RARProcessFile(handle, RAR_SKIP, nullptr, nullptr);
        } else {
            run.Extracting = true;
            errno = 0;
            result = Capturing() ? RARProcessFile(handle, RAR_TEST, nullptr, nullptr)
                                 : RARProcessFile(handle, RAR_EXTRACT, nullptr, fn.c_str());
            why = errno; // the system's reason when the file could not be made
            // The capture holds what the reader wants: done, no verdict.
            if (CaptureFull()) {
                NothingExtracted = false;
                break;
            }
        }
        if (run.Thrown) std::rethrow_exception(run.Thrown);
        if (run.Cancelled) {
            if (OnError) {
                ErrorIsFatal = true;
                OnError(*this, "RAR Error", archive, ArcErr::UserAborted);
                ErrorIsFatal = false;
            }
            throw E_RAISE(ArcErr::UserAborted);
        }
        if (!extract) {
            CheckRarError(result);
        } else if (result == ERAR_SUCCESS) {
            NothingExtracted = false;
            if (SetDateTo() == TSetDate::CurDate) ::utimensat(AT_FDCWD, fn.c_str(), nullptr, 0);
            if (OnEnd) OnEnd(*this, fn, true);
        } else if (result == ERAR_ECREATE) {
            SkipMemberOutput(why); // as every kind: reported, left out
        } else if (result == ERAR_BAD_DATA || result == ERAR_EREAD) {
            // This member is lost (the library removed what it wrote); the
            // others are still extracted, as with every kind. It was read
            // through, as one that fails its CRC elsewhere: its own report
            // says what went wrong, not "Nothing to do".
            NothingExtracted = false;
            if (OnEnd) OnEnd(*this, fn, false);
            ErrorSkipsMember = true;
            DoError(fn, "0", RarErrorCode(result));
            ErrorSkipsMember = false;
        } else {
            RaiseError(fn, "0", RarErrorCode(result));
        }
        // Every listed member met by its own stored path: none can follow.
        if (ChosenMembersFound()) break;
        if (singleFile && extract) break;
    }
    // As every kind: a chosen member the archive does not hold is named,
    // and a run that wrote nothing (no member matched, or none came out)
    // is no success.
    ReportChosenNotFound();
    if (NothingExtracted) RaiseError(archive, "0", ArcErr::NothingToDo);
}
