// arcextract [-d DIR] [-k] [-p PASSWORD] FILE [FILESPEC]
//
// Extracts the members of FILE that match FILESPEC (default all) with the
// extractor for FILE's kind into DIR (default the current folder); -k keeps
// the stored folders. Errors and notices go to standard error as
// "error CODE TEXT" or "notice CODE TEXT"; the exit status is 1 after any
// error.
#include "archive/ArcBase.h"
#include "archive/Extractors.h"

#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>
#include <string>

namespace {

int Usage() {
    std::fprintf(stderr, "usage: arcextract [-d DIR] [-k] [-p PASSWORD] FILE [FILESPEC]\n");
    return 2;
}

void Line(const char* kind, int code) {
    std::fprintf(stderr, "%s %d %s\n", kind, code, ArcErrorMessage(code).c_str());
}

} // namespace

int main(int argc, char** argv) {
    std::string dir = ".";
    bool keepDirs = false;
    std::optional<std::string> password;
    int i = 1;
    for (; i < argc && argv[i][0] == '-' && argv[i][1] != '\0'; ++i) {
        const std::string opt = argv[i];
        if (opt == "-k") {
            keepDirs = true;
        } else if ((opt == "-d" || opt == "-p") && i + 1 < argc) {
            (opt == "-d" ? dir : password.emplace()) = argv[++i];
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
        Line("error",
             detected.Type == TArcType::FileError ? ArcErr::OpenError : ArcErr::InvalidArchive);
        return 1;
    }
    x->SetArchiveFile(file);
    x->SetFileSpec(fileSpec);
    x->SetExtractDir(dir);
    x->UseStoredDirs = keepDirs;
    if (password) x->Passwords.push_back(*password);

    // A fatal error fires OnError and then throws: the last reported code is
    // printed as an error when the throw follows it, else as a notice.
    std::optional<int> pending;
    auto flush = [&pending] {
        if (pending) Line("notice", *pending);
        pending.reset();
    };
    x->OnError = [&](TZipCommon&, const std::string&, const std::string&, int code) {
        flush();
        pending = code;
    };
    try {
        x->Extract();
    } catch (const E_RAISE& e) {
        if (pending && *pending == e.Code()) pending.reset();
        flush();
        Line("error", e.Code());
        return 1;
    }
    flush();
    return 0;
}
