// arclist FILE: lists FILE through the archive lister.
//   # kind: KIND
//   NAME<TAB>UNPACKED<TAB>PACKED<TAB>CRC<TAB>METHOD<TAB>YYYY-MM-DD HH:MM:SS<TAB>ATTR
//   # comment: TEXT            (when there is one; line ends as \n)
//   # totals: COUNT UNPACKED
// Errors and notices go to standard error as "error CODE TEXT" or
// "notice CODE TEXT"; the exit code is 1 when the listing ended on an error.
#include "archive/ZipTV.h"

#include <cinttypes>
#include <cstdio>
#include <string>

namespace {

std::string EscapeLineEnds(const std::string& s) {
    std::string out;
    for (size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '\r') {
            out += "\\n";
            if (i + 1 < s.size() && s[i + 1] == '\n') ++i;
        } else if (s[i] == '\n') {
            out += "\\n";
        } else {
            out += s[i];
        }
    }
    return out;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: arclist FILE\n");
        return 2;
    }
    TZipTV tv;
    tv.Loaded();
    tv.OnError = [](TZipCommon& sender, const std::string&, const std::string&, int code) {
        std::fprintf(stderr, "%s %d %s\n", sender.ErrorIsFatal ? "error" : "notice", code,
                     ArcErrorMessage(code).c_str());
    };
    tv.OnRead = [](TZipTV& t, int64_t, int) {
        std::printf("%s\t%" PRIu64 "\t%" PRIu64 "\t%0*" PRIx32 "\t%s\t%s\t%" PRIx32 "\n",
                    t.FileName.c_str(), t.UnpackedSize, t.PackedSize, t.CrcBits == 16 ? 4 : 8,
                    t.CRC, t.MethodName.c_str(), FormatDateTime(t.DateTime).c_str(),
                    t.ExternalAttr);
    };
    tv.OnTotals = [](TZipTV& t, int count) {
        if (!t.ZipComment.empty())
            std::printf("# comment: %s\n", EscapeLineEnds(t.ZipComment).c_str());
        std::printf("# totals: %d %" PRIu64 "\n", count, t.TotalUnpacked);
    };
    if (!FileExists(argv[1])) {
        std::printf("# kind: %s\n", ArcTypeName(TArcType::FileError));
        std::fprintf(stderr, "error %d %s\n", ArcErr::FileNotFound,
                     ArcErrorMessage(ArcErr::FileNotFound).c_str());
        return 1;
    }
    tv.SetArchiveFile(argv[1]);
    std::printf("# kind: %s\n", ArcTypeName(tv.ArcType()));
    try {
        tv.Activate();
    } catch (const E_RAISE&) {
        std::fflush(stdout);
        return 1;
    }
    return 0;
}
