/*
 * Gathers helpers that the catalog code shares: texts for sizes and DOS dates, paths of disk and
 * folder nodes, wildcard and prefix matching of names, unique disk names, file-system checks and
 * column padding. Most functions stand alone. GetItemPath is the one that writes back, caching a
 * folder's path in its record for later calls. The sort helpers ask the user whether a press of
 * Escape should stop a sort, and they wait for the key to be let go before the sort goes on.
 */
#include "core/Utils.h"

#include "core/TreeNode.h"
#include "platform/MessageService.h"
#include "platform/Seams.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLocale>
#include <QThread>

#include <charconv>
#include <cmath>
#include <ctime>
#include <fcntl.h>
#include <sys/stat.h>
#include <system_error>
#include <unicode/uchar.h>
#include <unordered_set>

// ---------------------------------------------------------------------------
// Sizes

QString FormatSize(double value) {
    static const char* const units[] = {"B", "kB", "MB", "GB", "TB"};
    int steps = 0;
    double fraction = 0;
    // Stops at TB, so larger values keep more whole digits; with no division the fraction stays 0.
    while (value >= 1024 && steps < 4) {
        value /= 1024;
        fraction = value - std::floor(value);
        ++steps;
    }
    const double whole = std::trunc(value);
    QString text = QString::number(whole, 'f', 0);
    // Decimals are added only to a nonzero whole of one or two digits after at least one division.
    // For 1536 the whole is 1 and the fraction 0.5, so the digits are "5" with room 2, giving "1.5
    // kB"; 1000 stays "1000 B".
    if (text.size() < 3 && whole != 0 && steps > 0 && fraction > 0) {
        // The fraction's shortest decimal text, "0.5" for 1536 bytes; its
        // digits are cut so that the number takes 4 characters.
        char buffer[64];
        const auto r =
            std::to_chars(buffer, buffer + sizeof buffer, fraction, std::chars_format::fixed);
        // to_chars writes "0." before the digits, and substr(2) drops it. Extra digits are cut,
        // not rounded, so a fraction of 0.999 shows as 99.
        const std::string_view digits =
            r.ec == std::errc() ? std::string_view(buffer, size_t(r.ptr - buffer)).substr(2)
                                : std::string_view();
        const qsizetype room = 4 - text.size() - 1;
        if (room > 0 && !digits.empty())
            text += QLocale().decimalPoint() +
                    QString::fromLatin1(digits.data(),
                                        qsizetype(std::min(digits.size(), size_t(room))));
    }
    return text + QLatin1Char(' ') + QLatin1String(units[steps]);
}

// ---------------------------------------------------------------------------
// Item paths

namespace {

uint8_t KindOf(const TTreeNode* node) {
    // A kind of 0 stands for no node or a node without a record.
    return node && node->Data ? ItemKind(node->Data->KindFlags) : 0;
}

void CutTrailingSeparator(std::string& path) {
    if (path.size() > 1 && path.back() == '/') path.pop_back();
}

} // namespace

std::string_view ItemName(const TItemHeader* item) {
    if (!item) return {};
    // Files carry their name in the record; other items take their node's text, or an empty name
    // when they have no node.
    if (ItemKind(item->KindFlags) == ikFile) return static_cast<const TFileRecord*>(item)->Name();
    return item->Node ? std::string_view(item->Node->Text()) : std::string_view();
}

std::string GetItemPath(const TTreeNode* node, bool includeArchiveFolder, bool withRoot) {
    const uint8_t kind = KindOf(node);
    // Only disks and folders have a path; any other node, or none, gives an empty string.
    if (kind != ikDisk && kind != ikFolder) return {};

    const TTreeNode* disk = node;
    while (disk && KindOf(disk) != ikDisk)
        disk = disk->Parent();

    std::string path;
    if (kind == ikDisk) {
        path = "/";
    } else {
        auto* folder = static_cast<TFolderRecord*>(node->Data);
        if (folder->CachedPath) {
            path = folder->CachedPath;
        } else {
            std::vector<const TTreeNode*> chain;
            // Collects the folders from the node up to the disk, the disk itself left out: folders
            // A then B below it give "/A/B".
            for (const TTreeNode* n = node; n && n != disk; n = n->Parent())
                chain.push_back(n);
            for (auto it = chain.rbegin(); it != chain.rend(); ++it)
                path += '/' + (*it)->Text();
            SetRecordText(folder->CachedPath, path);
        }
        // The cut applies to cached and fresh paths alike.
        if (!includeArchiveFolder && (folder->KindFlags & kfArchive)) {
            // Keeps the text up to the last separator, so "/A/B.zip" becomes "/A/" and the final
            // cut leaves "/A". The cache has already taken the full path.
            path.erase(path.rfind('/') + 1);
        }
    }

    // disk was found by its kind, so its Data is set. A virtual disk's root replaces the leading
    // separator: root "/mnt/cd" and path "/A" give "/mnt/cd/A", and the disk itself gives
    // "/mnt/cd".
    if (withRoot && disk && (disk->Data->KindFlags & kfVirtual)) {
        const auto* diskRecord = static_cast<const TDiskRecord*>(disk->Data);
        std::string root(RecordText(diskRecord->VirtualRoot));
        if (!root.empty()) {
            const std::string_view rest = std::string_view(path).substr(1);
            if (root.back() != '/' && !rest.empty()) root += '/';
            path = root + std::string(rest);
        }
    }
    CutTrailingSeparator(path);
    return path;
}

// ---------------------------------------------------------------------------
// The cancellable sort

namespace SortDetail {

void DrainEscape() {
    // A key the user still holds after the question must not stop the sort
    // at once; a key reported down for good must not hang it either.
    QElapsedTimer timer;
    timer.start();
    while (KeyState().EscapeDown() && timer.elapsed() < 1000)
        QThread::msleep(5);
}

bool UserStopsSort() {
    // Returns true only when Escape is down and the user answers Yes; after a No the key is
    // drained before the sort goes on.
    if (!KeyState().EscapeDown()) return false;
    const int answer = MessageBox(QStringLiteral("Sorting was temporarily halted by user.\rWould "
                                                 "you like to cancel sort and proceed with partial "
                                                 "results?"),
                                  QStringLiteral("Cancel sort"), TMsgIcon::Question, mbYesNo);
    if (answer == mrYes) return true;
    DrainEscape();
    return false;
}

} // namespace SortDetail

// ---------------------------------------------------------------------------
// Masks and names

namespace {

// Matches name against mask, "*" and "?" as wildcards. Keeps the last "*"
// and the name position it covered up to, and on a mismatch lets that "*"
// take one more character: O(name x mask) at worst, linear in practice.
template <class C> bool MatchSpan(const C* name, size_t nameLen, const C* mask, size_t maskLen) {
    // star is the mask position of the last "*" and starName the name position it covers up to.
    // Mask "A*C" against "ABC" first takes the star as empty and fails 'C' against 'B'. It then
    // widens the star to cover "B" and matches 'C'.
    size_t i = 0, j = 0;
    size_t star = size_t(-1), starName = 0;
    while (j < nameLen) {
        if (i < maskLen && mask[i] == C('*')) {
            star = i++;
            starName = j;
        } else if (i < maskLen && (mask[i] == C('?') || mask[i] == name[j])) {
            ++i;
            ++j;
        } else if (star != size_t(-1)) {
            i = star + 1;
            j = ++starName;
        } else {
            return false;
        }
    }
    // Trailing stars match the empty rest of the name, so "ABC" matches "ABC**".
    while (i < maskLen && mask[i] == C('*'))
        ++i;
    return i == maskLen;
}

template <class C> bool StarBeforeDot(const C* mask, size_t maskLen) {
    for (size_t i = 0; i + 1 < maskLen; ++i)
        if (mask[i] == C('*') && mask[i + 1] == C('.')) return true;
    return false;
}

bool IsAscii(std::string_view s) {
    for (unsigned char c : s)
        if (c >= 0x80) return false;
    return true;
}

} // namespace

bool MatchesWildcard(const QString& name, const QString& mask) {
    QList<uint> n = name.toUpper().toUcs4();
    const QList<uint> m = mask.toUcs4();
    // A name without a dot gets one when the mask has "*.", so that "*.*" matches "README" as
    // "README.". Only the name is upper-cased; the mask is compared as given.
    if (!n.contains(uint('.')) && StarBeforeDot(m.data(), size_t(m.size()))) n.append(uint('.'));
    return MatchSpan(n.constData(), size_t(n.size()), m.constData(), size_t(m.size()));
}

bool MatchesWildcard(std::string_view name, std::string_view mask) {
    if (!IsAscii(name) || !IsAscii(mask))
        return MatchesWildcard(QString::fromUtf8(name.data(), qsizetype(name.size())),
                               QString::fromUtf8(mask.data(), qsizetype(mask.size())));
    char buffer[512];
    std::string longName;
    char* upper = buffer;
    // A name that does not fit the 512-byte stack buffer together with the extra dot uses a heap
    // string.
    if (name.size() + 1 > sizeof buffer) {
        longName.resize(name.size() + 1);
        upper = longName.data();
    }
    size_t len = 0;
    bool hasDot = false;
    for (char c : name) {
        hasDot |= c == '.';
        // Only ASCII letters are upper-cased here, which is enough once both texts are known to be
        // ASCII.
        upper[len++] = (c >= 'a' && c <= 'z') ? char(c - 'a' + 'A') : c;
    }
    if (!hasDot && StarBeforeDot(mask.data(), mask.size())) upper[len++] = '.';
    return MatchSpan(upper, len, mask.data(), mask.size());
}

bool CleanMask(QString& mask) {
    QString out;
    out.reserve(mask.size());
    for (QChar c : std::as_const(mask)) {
        // Commas and separators are dropped, and a '*' or '?' right after a '*' is skipped, so
        // "a**?b" becomes "a*b". The result is false when nothing is left.
        if (c == u',' || c == u'/' || c == u'\\') continue;
        if ((c == u'*' || c == u'?') && !out.isEmpty() && out.back() == u'*') continue;
        out += c;
    }
    mask = out;
    return !mask.isEmpty();
}

QString NumberSuffix(const QString& name, int n) {
    // Numbers below 2 leave the name as it is; 3 gives "name (3)".
    if (n < 2) return name;
    return name + QStringLiteral(" (") + QString::number(n) + QLatin1Char(')');
}

std::string MakeUniqueDiskName(const TTreeNode* node, std::string_view name) {
    // Strip " (n)" with n above 1.
    std::string base(name);
    // Strips a trailing " (n)" only when n is one to nine digits and above 1: "Disk (3)" becomes
    // "Disk", while "Disk (1)" and "Disk (x)" stay whole.
    if (base.size() >= 4 && base.back() == ')') {
        const size_t open = base.rfind(" (");
        if (open != std::string::npos) {
            const std::string_view digits =
                std::string_view(base).substr(open + 2, base.size() - open - 3);
            long long n = 0;
            const bool allDigits = !digits.empty() && digits.size() <= 9 &&
                                   std::all_of(digits.begin(), digits.end(),
                                               [](char c) { return c >= '0' && c <= '9'; });
            if (allDigits) {
                std::from_chars(digits.data(), digits.data() + digits.size(), n);
                if (n > 1) base.erase(open);
            }
        }
    }

    // Whole names of the catalog's other disks.
    const TTreeNode* catalog = node;
    // The catalog is the top ancestor. node itself is left out of the taken names, so keeping a
    // disk's own name is no clash.
    while (catalog && catalog->Parent())
        catalog = catalog->Parent();
    std::unordered_set<std::string> taken;
    if (catalog)
        for (const TTreeNode* disk : catalog->Children())
            if (disk != node) taken.insert(disk->Text());

    // Tries base, then "base (2)", "base (3)" and so on: with "Disk" and "Disk (2)" taken, the
    // result is "Disk (3)".
    for (int n = 1;; ++n) {
        std::string candidate = base;
        if (n >= 2) candidate += " (" + std::to_string(n) + ")";
        if (!taken.count(candidate)) return candidate;
    }
}

bool StartsWithNoCase(std::string_view name, const QString& prefix) {
    const qsizetype len = prefix.size();
    bool asciiPrefix = true;
    for (QChar c : prefix)
        asciiPrefix &= c.unicode() < 0x80;
    // For an ASCII prefix, compares byte by byte while the name stays ASCII. A non-ASCII byte
    // within the prefix's length falls back to the full Unicode comparison.
    if (asciiPrefix) {
        if (name.size() < size_t(len)) return false;
        bool asciiName = true;
        for (qsizetype i = 0; i < len; ++i) {
            const unsigned char c = static_cast<unsigned char>(name[size_t(i)]);
            if (c >= 0x80) {
                asciiName = false;
                break;
            }
            const auto lower = [](unsigned v) { return v >= 'A' && v <= 'Z' ? v + 32 : v; };
            // An ASCII byte in UTF-8 is always a whole character, so a mismatch here is final.
            if (lower(c) != lower(prefix[i].unicode())) return false;
        }
        if (asciiName) return true;
    }
    return QString::fromUtf8(name.data(), qsizetype(name.size()))
        .startsWith(prefix, Qt::CaseInsensitive);
}

int FindNextByPrefix(const std::vector<TItemHeader*>& list, const QString& prefix, int start) {
    // ItemName supplies the name that the general overload tests.
    return FindNextByPrefix(list, prefix, start,
                            [](const TItemHeader* item) { return ItemName(item); });
}

// ---------------------------------------------------------------------------
// DOS date-times

TDosDateTime UnpackDosDateTime(uint32_t value) {
    // Date in the high half: years since 1980 in 7 bits, month in 4, day in 5. Time in the low
    // half: hour in 5, minute in 6, seconds halved in 5.
    const uint32_t date = value >> 16, time = value & 0xFFFF;
    return {int(date >> 9) + 1980, int((date >> 5) & 15), int(date & 31),
            int(time >> 11),       int((time >> 5) & 63), int(time & 31) * 2};
}

uint32_t PackDosDateTime(const TDosDateTime& t) {
    // Out-of-range fields give 0, and years outside 1980..2107 (the 7-bit range) clamp to the
    // smallest or largest value. Seconds are halved, so 59 comes back as 58.
    if (t.Month < 1 || t.Month > 12 || t.Day < 1 || t.Day > 31 || t.Hour < 0 || t.Hour > 23 ||
        t.Minute < 0 || t.Minute > 59 || t.Second < 0 || t.Second > 59)
        return 0;
    if (t.Year < 1980) return MinDosDateTime;
    if (t.Year > 2107) return MaxDosDateTime;
    return (uint32_t(t.Year - 1980) << 25) | (uint32_t(t.Month) << 21) | (uint32_t(t.Day) << 16) |
           (uint32_t(t.Hour) << 11) | (uint32_t(t.Minute) << 5) | uint32_t(t.Second / 2);
}

bool DosDateTimeValid(uint32_t value) {
    const TDosDateTime t = UnpackDosDateTime(value);
    // The packing lets day 31 through in any month; QDate rejects it here for the shorter months.
    return QDate::isValid(t.Year, t.Month, t.Day) && t.Hour < 24 && t.Minute < 60 && t.Second < 60;
}

QDateTime DosDateTimeToQDateTime(uint32_t value) {
    if (!DosDateTimeValid(value)) return {};
    const TDosDateTime t = UnpackDosDateTime(value);
    QDateTime local(QDate(t.Year, t.Month, t.Day), QTime(t.Hour, t.Minute, t.Second));
    if (local.isValid()) return local;
    // A time the clocks skip at the start of daylight saving: the moment
    // the system's own conversion gives it.
    const std::optional<int64_t> seconds = DosDateTimeToUnix(value);
    return seconds ? QDateTime::fromSecsSinceEpoch(*seconds) : QDateTime();
}

std::optional<int64_t> DosDateTimeToUnix(uint32_t value) {
    if (!DosDateTimeValid(value)) return std::nullopt;
    const TDosDateTime t = UnpackDosDateTime(value);
    std::tm tm{};
    tm.tm_year = t.Year - 1900;
    tm.tm_mon = t.Month - 1;
    tm.tm_mday = t.Day;
    tm.tm_hour = t.Hour;
    tm.tm_min = t.Minute;
    tm.tm_sec = t.Second;
    // tm_isdst -1 lets mktime decide whether daylight saving applies, and mktime normalizes a time
    // that falls in a gap.
    tm.tm_isdst = -1;
    const time_t result = std::mktime(&tm);
    if (result == time_t(-1)) return std::nullopt;
    return int64_t(result);
}

uint32_t FileTimeToDosDateTime(int64_t unixTime) {
    // Times far outside the DOS range are brought near it first, so that
    // the broken-down time cannot overflow; the packing clamps the rest.
    const time_t t = time_t(std::clamp<int64_t>(unixTime, 0, 140LL * 366 * 86400));
    std::tm tm{};
    if (!localtime_r(&t, &tm)) return unixTime < 0 ? MinDosDateTime : MaxDosDateTime;
    // A negative time clamps to the epoch, which lies before 1980 and packs to MinDosDateTime. A
    // leap second of 60 is capped at 59.
    return PackDosDateTime({tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min,
                            std::min(tm.tm_sec, 59)});
}

QString FileDateToText(uint32_t fileDate, const QString& format) {
    if (!DosDateTimeValid(fileDate)) return QStringLiteral("(unknown)");
    // A local time that falls into a daylight-saving gap still has a text:
    // the one stored.
    const TDosDateTime t = UnpackDosDateTime(fileDate);
    const QDate date(t.Year, t.Month, t.Day);
    const QTime time(t.Hour, t.Minute, t.Second);
    const QDateTime dt(date, time);
    // In the gap case the same wall-clock fields are shown as UTC, which has no gap.
    const QDateTime shown = dt.isValid() ? dt : QDateTime(date, time, Qt::UTC);
    const QLocale locale;
    return format.isEmpty() ? locale.toString(shown, QLocale::ShortFormat)
                            : locale.toString(shown, format);
}

// ---------------------------------------------------------------------------
// Files and folders

bool FileExistsFast(const QString& name) {
    if (name.isEmpty()) return false;
    struct stat st;
    // lstat does not follow a link, so a dangling symbolic link still counts as existing.
    return ::lstat(QFile::encodeName(name).constData(), &st) == 0;
}

bool DirectoryExistsEx(const QString& path) {
    QString p = path;
    // Trailing separators are cut, but "/" itself is kept.
    while (p.size() > 1 && p.endsWith(u'/'))
        p.chop(1);
    if (p.isEmpty()) return false;
    struct stat st;
    // stat follows links, so a link to a directory counts as a directory.
    return ::stat(QFile::encodeName(p).constData(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool SetFileDateTime(const QString& name) {
    const qint64 ms = Clock().Now().toMSecsSinceEpoch();
    timespec times[2];
    times[0].tv_sec = 0;
    // UTIME_OMIT leaves the access time alone; only the modification time is set, to the Clock()
    // time.
    times[0].tv_nsec = UTIME_OMIT;
    times[1].tv_sec = time_t(ms / 1000);
    times[1].tv_nsec = long(ms % 1000) * 1000000;
    // Times before the epoch give a negative remainder: -1500 ms becomes -1 s and -500000000 ns,
    // which is normalized to -2 s and 500000000 ns.
    if (times[1].tv_nsec < 0) {
        times[1].tv_sec -= 1;
        times[1].tv_nsec += 1000000000;
    }
    return ::utimensat(AT_FDCWD, QFile::encodeName(name).constData(), times, 0) == 0;
}

QString GetTempDir() {
    QString dir = QDir::tempPath();
    if (dir.isEmpty()) return QStringLiteral("./");
    // The result always ends in '/', so a file name can be appended directly.
    if (!dir.endsWith(u'/')) dir += u'/';
    return dir;
}

bool GetShortPath(QString& path) {
    (void)path;
    return false;
}

// ---------------------------------------------------------------------------
// Texts

QString Spaces(int n) {
    return StringOfCharN(u' ', n);
}

QString StringOfCharN(QChar ch, int n) {
    // Counts of 0 or below give an empty string, so padding a text that is already too wide adds
    // nothing.
    return n > 0 ? QString(n, ch) : QString();
}

int DisplayWidth(const QString& text) {
    int width = 0;
    const qsizetype size = text.size();
    for (qsizetype i = 0; i < size; ++i) {
        char32_t c = text.at(i).unicode();
        // Below the combining marks every character takes one column (soft
        // hyphen and control characters included, as they always counted).
        if (c < 0x300) {
            ++width;
            continue;
        }
        // A surrogate pair is joined into one code point before it is classified; a lone surrogate
        // is classified as it stands.
        if (QChar::isHighSurrogate(c) && i + 1 < size && text.at(i + 1).isLowSurrogate())
            c = QChar::surrogateToUcs4(char16_t(c), text.at(++i).unicode());
        const auto category = UCharCategory(u_charType(UChar32(c)));
        // Non-spacing, enclosing and format characters, and the two listed code point ranges, take
        // no column.
        if (category == U_NON_SPACING_MARK || category == U_ENCLOSING_MARK ||
            category == U_FORMAT_CHAR || (c >= 0x1160 && c <= 0x11FF) ||
            (c >= 0xD7B0 && c <= 0xD7FF))
            continue;
        const int eastAsian = u_getIntPropertyValue(UChar32(c), UCHAR_EAST_ASIAN_WIDTH);
        // Wide and fullwidth characters take two columns; all others take one.
        width += eastAsian == U_EA_WIDE || eastAsian == U_EA_FULLWIDTH ? 2 : 1;
    }
    return width;
}

QString PadRight(const QString& s, int n) {
    return s + Spaces(n - DisplayWidth(s));
}

QString PadLeft(const QString& s, int n) {
    return Spaces(n - DisplayWidth(s)) + s;
}

QString PadCenter(const QString& s, int n) {
    const int width = DisplayWidth(s);
    if (width >= n) return s;
    // An odd remainder puts the extra space on the right: width 3 in 6 gives 1 space on the left
    // and 2 on the right.
    return Spaces((n - width) / 2) + s + Spaces(n - width - (n - width) / 2);
}

QString GetExtNoDot(const QString& name) {
    const qsizetype dot = name.lastIndexOf(u'.');
    const qsizetype sep = std::max(name.lastIndexOf(u'/'), name.lastIndexOf(u'\\'));
    // A dot before the last separator belongs to a folder: "a.b/c" has no extension, "x.tar.gz"
    // gives "gz" and "x." gives an empty one.
    if (dot < 0 || dot < sep) return {};
    return name.mid(dot + 1);
}

QString SingleIntToStr(double value) {
    if (!std::isfinite(value)) return QStringLiteral("0");
    const double whole = std::trunc(value);
    // A zero whole is replaced by 0.0, so that -0.4 prints as "0" rather than "-0".
    return QString::number(whole == 0 ? 0.0 : whole, 'f', 0);
}

bool IsPrintable(QStringView text) {
    for (QChar c : text)
        if (c.unicode() < 32) return false;
    return true;
}

bool IsPrintable(std::string_view text) {
    for (unsigned char c : text)
        if (c < 32) return false;
    return true;
}

QString MakeValidFileName(const QString& name) {
    QString out = name;
    for (QChar& c : out)
        if (QStringView(u"\\/:*?\"<>|").contains(c)) c = u'_';
    return out;
}

QString FixNameCase(const QString& name) {
    QList<uint> chars = name.toUcs4();
    if (chars.size() < 2) return name;
    // Only names with no lowercase character are changed.
    for (uint c : chars)
        if (QChar::isLower(char32_t(c))) return name;
    // Each character but the first, and those right after a separator, is lowered: "MY
    // DOCS/FILE.TXT" becomes "My docs/File.txt".
    for (qsizetype i = 1; i < chars.size(); ++i)
        if (chars[i - 1] != '/' && chars[i - 1] != '\\')
            chars[i] = QChar::toLower(char32_t(chars[i]));
    return QString::fromUcs4(reinterpret_cast<const char32_t*>(chars.constData()), chars.size());
}

QString ShownName(std::string_view name) {
    QString text = QString::fromUtf8(name.data(), qsizetype(name.size()));
    // C0 controls, DEL and C1 controls each become U+FFFD, so a stored name cannot put control
    // codes on screen.
    for (QChar& c : text)
        if (c.unicode() < 0x20 || c.unicode() == 0x7F ||
            (c.unicode() >= 0x80 && c.unicode() < 0xA0))
            c = QChar(0xFFFD);
    return text;
}
