// arclist FILE: lists FILE through the archive lister.
//   # kind: KIND
//   NAME<TAB>UNPACKED<TAB>PACKED<TAB>CRC<TAB>METHOD<TAB>YYYY-MM-DD HH:MM:SS<TAB>ATTR
//   # comment: TEXT            (when there is one)
//   # totals: COUNT UNPACKED
// Names show "/" between their folders, whichever separator the archive
// stores ("\" and "/" mean the same to the program), so that a path reads
// as a person reads it. Names and comments are printed escaped, so that no
// stored byte can forge a line or reach the terminal as a control
// sequence: "\t", "\n" and "\r" for tab, line feed and carriage return (a
// CR LF pair in a comment is one "\n"), "\xHH" for every other byte below
// 0x20 and 0x7F, and "\\" for a backslash in a comment. So a backslash in
// the output always starts an escape.
// Errors and notices go to standard error as "error CODE TEXT" or
// "notice CODE TEXT", with ": REASON" when the system gave one (a file it
// may not read); the exit code is 1 when the listing ended on an error.
#include "archive/ZipTV.h"

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <string>

namespace {

const char* const Help =
    "usage: arclist FILE\n"
    "Lists the members of the archive FILE, one line each:\n"
    "  NAME<TAB>UNPACKED<TAB>PACKED<TAB>CRC<TAB>METHOD<TAB>DATE TIME<TAB>ATTR\n"
    "between the lines \"# kind: KIND\" and \"# totals: COUNT UNPACKED\".\n"
    "Names show / between folders, whichever separator the archive stores.\n"
    "Names and comments are escaped: \\t tab, \\n line feed, \\r carriage return,\n"
    "\\xHH any other control byte, and \\\\ a backslash in a comment; a backslash\n"
    "in the output always starts one of these.\n";

// The separators of a stored path as this system writes them.
std::string Slashed(std::string name) {
    std::replace(name.begin(), name.end(), '\\', '/');
    return name;
}

} // namespace

int main(int argc, char** argv) {
    if (argc == 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0)) {
        std::fputs(Help, stdout);
        return 0;
    }
    if (argc != 2) {
        std::fputs(Help, stderr);
        return 2;
    }
    TZipTV tv;
    tv.Loaded();
    tv.OnError = [](TZipCommon& sender, const std::string&, const std::string&, int code) {
        std::string text = ArcErrorMessage(code);
        if (sender.SysError) text += std::string(": ") + std::strerror(sender.SysError);
        std::fprintf(stderr, "%s %d %s\n", sender.ErrorIsFatal ? "error" : "notice", code,
                     text.c_str());
    };
    tv.OnRead = [](TZipTV& t, int64_t, int) {
        std::printf("%s\t%" PRIu64 "\t%" PRIu64 "\t%0*" PRIx32 "\t%s\t%s\t%" PRIx32 "\n",
                    EscapedText(Slashed(t.FileName)).c_str(), t.UnpackedSize, t.PackedSize,
                    t.CrcBits == 16 ? 4 : 8, t.CRC, t.MethodName.c_str(),
                    FormatDateTime(t.DateTime).c_str(), t.ExternalAttr);
    };
    tv.OnTotals = [](TZipTV& t, int count) {
        if (!t.ZipComment.empty())
            std::printf("# comment: %s\n", EscapedText(t.ZipComment, true).c_str());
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
