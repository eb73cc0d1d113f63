// Helpers of the archive tests: listing an archive into plain values,
// running the real archivers, and finding the shared fixtures.
#pragma once

#include "archive/ZipTV.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <map>
#include <optional>
#include <string>
#include <vector>

struct TListed {
    std::string Name;
    uint64_t Size = 0;
    uint64_t Packed = 0;
    uint32_t Crc = 0;
    std::string Method;
    std::string Date; // "YYYY-MM-DD HH:MM:SS", local time
    uint32_t Attr = 0;
    std::string Comment;
    int64_t Offset = 0;
    int Ratio = 0;
    uint16_t MethodNumber = 0;
};

struct TListing {
    TArcType Kind = TArcType::NA;
    std::vector<TListed> Members;
    std::string ZipComment;
    std::vector<int> Notices;
    int RaisedCode = 0; // E_RAISE code, 0 when the listing ended normally
    int Totals = -1;    // OnTotals count, -1 when it did not fire

    const TListed* Find(const std::string& name) const;
};

// oneOpen: through TZipTV::ListArchive (one open file for the detection and
// the walk), else through SetArchiveFile and Activate.
TListing ListArchive(const std::string& path, const std::string& fileSpec = "*.*",
                     bool oneOpen = false);
// Everything a listing holds, one line per member, for comparing two.
std::string ListingText(const TListing& listing);

// True when the program is on the PATH.
bool HaveTool(const char* name);
// Runs a shell command and returns its standard output; rc gets the exit code.
std::string RunCommand(const std::string& command, int* rc = nullptr);
std::string ShellQuote(const std::string& s);

// Path of a file under the shared archive fixtures, or "" when absent.
std::string FixturePath(const std::string& relative);
// A sample of the damage tables: "corpus/..." names a seed of the fuzz
// corpus, anything else a shared fixture; "" when absent.
std::string SamplePath(const std::string& sample);

QByteArray Bytes(std::initializer_list<int> bytes);
void PutU16(QByteArray& b, int at, uint16_t v);
void PutU32(QByteArray& b, int at, uint32_t v);

// Path of a developer tool of this build (arclist, arcextract).
QString ArcToolPath(const QString& tool);

struct TShellRun {
    int Exit = -1; // -1: killed by a signal
    QByteArray Out;
    QString Err;
};
// Runs a shell command line in dir ($ARCLIST and $ARCEXTRACT name the tools).
TShellRun ToolShell(const QString& command, const QString& dir);

// Archives of stored members written here, for kinds no tool on this
// machine makes, with names that may hold folders.
struct TStoredMember {
    std::string Name; // "/" between folders
    std::string Data;
    // The CRC-32 the header claims (RAR), when it is not the data's.
    std::optional<uint32_t> ClaimedCrc = {};
    // The unpacked size the header claims, when it is not the data's.
    std::optional<uint64_t> ClaimedSize = {};
    // RAR 5: where the modification time is kept (none, the base header's
    // Unix field, or a file-time extra record in one of its forms).
    enum class TRar5Time { None, Base, ExtraUnix, ExtraUnixNanoseconds, ExtraWindows };
    TRar5Time Rar5TimeForm = TRar5Time::None;
    int64_t Rar5Time = 0; // Unix seconds
};
// RAR 5, one file header per member (folders in the name; a name ending
// in "/" is a folder entry).
std::string StoredRar5(const std::vector<TStoredMember>& members);
// RAR 2.9 as made on DOS: names as their bytes, without an encoded copy.
std::string StoredRar4(const std::vector<TStoredMember>& members);
// ZOO, type-2 entries: the file name and its folder apart.
std::string StoredZoo(const std::vector<TStoredMember>& members);
// LHA level 2 (-lh0-): the file name and its folder in extended headers.
std::string StoredLha(const std::vector<TStoredMember>& members);
// The same at header level 2, 1 (the name in the header, the folder in an
// extended one) or 0 (the folder in the name, "\" between folders).
std::string StoredLhaAtLevel(const std::vector<TStoredMember>& members, int level);
// ARJ, binary members, with the folder in the name; unlike the archiver,
// it keeps a name that comes twice.
std::string StoredArj(const std::vector<TStoredMember>& members);
// ARC (method 2): the file name alone, at most 12 characters; unlike the
// archiver, it keeps a name that comes twice.
std::string StoredArc(const std::vector<TStoredMember>& members);

// The names of the members of each archive folder of the one disk of a
// catalog, as ctfdump shows them.
std::map<QString, QStringList> CataloguedMembers(const QByteArray& json);

#define SKIP_WITHOUT_TOOL(name)                                                                    \
    do {                                                                                           \
        if (!HaveTool(name)) GTEST_SKIP() << "needs the tool " name;                               \
    } while (0)
