// arcextract [-d DIR] [-k] [-p PASSWORD] [-n NAME]... FILE [FILESPEC]
//
// Extracts the members of FILE that match FILESPEC (default all) with the
// extractor for FILE's kind into DIR (default the current folder); -k keeps
// the stored folders. FILESPEC is a name ("*.txt", any folder) or a stored
// path ("docs\readme.txt", "\readme.txt" for the archive's root), which
// names that one member. -n names one member as the program asks for one a
// user chose: by the path a catalog shows for it, literally ("*" and "?"
// are characters of the name), its stored bytes or the name read as text,
// in any case; given more than once, each of them. A NAME the archive does
// not hold gets "notice 25132 File not found: NAME" (as a path below DIR)
// and fails the run; the names it holds are still extracted.
// Errors and notices go to standard error as "error CODE TEXT" or
// "notice CODE TEXT"; a report about one member adds ": MEMBER" (its path
// below DIR, escaped as arclist escapes names) and, when the system or the
// extractor gave one, ": REASON".
// Every member that fails is named: a member left out, one that fails its
// CRC check (and is removed), and the one whose error ends the run.
// A member that cannot be written is reported as an error and skipped; the
// rest is still extracted. The exit status is 1 after any error, and after
// any notice that a member did not come out whole (codes 25100 to 25899,
// which the program counts as errors too: a failed CRC check, a damaged
// header that ends the walk). A kind that is known but has no extractor
// here gets "error KIND: extraction of this kind is not supported".
#include "archive/ArcBase.h"
#include "archive/ArcTypes.h"
#include "archive/Extractors.h"

#include <csignal>
#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace {

int Usage() {
    std::fprintf(stderr,
                 "usage: arcextract [-d DIR] [-k] [-p PASSWORD] [-n NAME]... FILE [FILESPEC]\n");
    return 2;
}

// One reported error: its code, the member's output path (empty for the
// archive as a whole) and the system's reason (errno, 0 when none).
struct TReport {
    int Code = 0;
    std::string Member;
    int SysError = 0;
    std::string Reason; // the extractor's own, when the system gave none
};

void Line(const char* kind, const TReport& r) {
    std::string text = ArcErrorMessage(r.Code);
    // Names come from the archive: escaped, so that none forges a line.
    if (!r.Member.empty()) text += ": " + EscapedText(r.Member);
    if (r.SysError)
        text += std::string(": ") + std::strerror(r.SysError);
    else if (!r.Reason.empty())
        text += ": " + r.Reason;
    std::fprintf(stderr, "%s %d %s\n", kind, r.Code, text.c_str());
}

void Line(const char* kind, int code) {
    Line(kind, TReport{code, {}, 0, {}});
}

bool HasNoExtractor(TArcType type) {
    switch (type) {
    case TArcType::NA:
    case TArcType::Unsupported:
    case TArcType::FileError:
    case TArcType::Unknown:
        return false;
    default:
        return true;
    }
}

} // namespace

int main(int argc, char** argv) {
    // A write past the file-size limit fails with EFBIG and is reported
    // like any other write error, instead of killing the process.
    std::signal(SIGXFSZ, SIG_IGN);
    std::string dir = ".";
    bool keepDirs = false;
    std::optional<std::string> password;
    std::vector<std::string> chosen;
    int i = 1;
    for (; i < argc && argv[i][0] == '-' && argv[i][1] != '\0'; ++i) {
        const std::string opt = argv[i];
        if (opt == "-k") {
            keepDirs = true;
        } else if ((opt == "-d" || opt == "-p") && i + 1 < argc) {
            (opt == "-d" ? dir : password.emplace()) = argv[++i];
        } else if (opt == "-n" && i + 1 < argc) {
            chosen.push_back(argv[++i]);
        } else if (opt == "--") {
            ++i;
            break;
        } else {
            return Usage();
        }
    }
    if (i >= argc || argc - i > 2) return Usage();
    const std::string file = argv[i];
    const std::string fileSpec = i + 1 < argc ? argv[i + 1] : "*.*";

    TDetectResult detected = DetectArchive(file);
    std::unique_ptr<TUnBase> x = NewExtractor(detected.Type);
    if (!x) {
        if (HasNoExtractor(detected.Type))
            std::fprintf(stderr, "error %s: extraction of this kind is not supported\n",
                         ArcTypeName(detected.Type));
        else if (detected.Type == TArcType::FileError)
            Line("error", TReport{ArcErr::OpenError, {}, detected.SysError, {}});
        else
            Line("error", ArcErr::InvalidArchive);
        return 1;
    }
    x->SetArchiveFile(file);
    x->SetFileSpec(fileSpec);
    x->SetExtractDir(dir);
    x->UseStoredDirs = keepDirs;
    x->ExtractFileList = chosen;
    if (password) x->Passwords.push_back(*password);

    // A fatal error fires OnError and then throws: the last reported code is
    // printed as an error when the throw follows it, else as a notice.
    // Errors about a member name it as it lies below the output folder.
    const std::string outDir = x->ExtractDir();
    auto memberOf = [&](const std::string& fn) {
        if (fn.empty() || fn == file) return std::string();
        return fn.compare(0, outDir.size(), outDir) == 0 ? fn.substr(outDir.size()) : fn;
    };
    std::optional<TReport> pending;
    bool failed = false;
    auto flush = [&pending, &failed] {
        if (pending) {
            Line("notice", *pending);
            // Codes the program takes for errors: a member not whole.
            if (ArcErr::IsFailureCode(pending->Code)) failed = true;
        }
        pending.reset();
    };
    x->OnError = [&](TZipCommon& sender, const std::string& fn, const std::string&, int code) {
        flush();
        // Volume notices are about the set, not a member.
        TReport report{code, code == ArcErr::NextVolume ? std::string() : memberOf(fn),
                       sender.SysError, sender.ErrorReason};
        if (sender.ErrorSkipsMember) {
            Line("error", report);
            failed = true;
        } else {
            pending = report;
        }
    };
    try {
        x->Extract();
    } catch (const E_RAISE& e) {
        TReport report{e.Code(), {}, 0, {}};
        if (pending && pending->Code == e.Code()) {
            report = *pending;
            pending.reset();
        }
        flush();
        Line("error", report);
        return 1;
    }
    flush();
    return failed ? 1 : 0;
}
