/*
 * Turns the search dialog's input into prepared criteria and tests catalog records against them.
 * CheckCriteriaValues runs first and returns the first problem as a message. PrepareCriteria then
 * converts the input into the forms compared: sizes in bytes, dates as packed DOS date-times,
 * times as fractions of a day, and names in upper-case UTF-8 unless case counts. TRecordMatcher
 * holds the criteria and splits an ASCII mask into its literal parts once. For each file, folder
 * or disk it sends every active test through Outcome and decides from m_passed and m_failed:
 * search type 1 needs one pass, any other type needs no failure.
 */
#include "results/SearchCriteria.h"

#include "core/ItemRecords.h"
#include "core/Media.h"
#include "core/TreeNode.h"
#include "core/Utils.h"

#include <QLocale>

#include <algorithm>
#include <cmath>

namespace {

constexpr int DaySeconds = 86400;

bool IsAscii(std::string_view text) {
    // No early exit: the loop vectorises, and names are short.
    unsigned char any = 0;
    for (char c : text)
        any |= static_cast<unsigned char>(c);
    // The bytes are ORed together: any byte with its top bit set, as every byte of a multi-byte
    // UTF-8 character has, leaves the result at 0x80 or more.
    return any < 0x80;
}

char AsciiUpper(char c) {
    return c >= 'a' && c <= 'z' ? char(c - 'a' + 'A') : c;
}

std::string Utf8(const QString& text) {
    return text.toUtf8().toStdString();
}

QString LocaleUpper(const QString& text) {
    return QLocale::system().toUpper(text);
}

// The description as the text mode compares it: without line breaks,
// blanks, commas and full stops, upper-cased unless case counts.
std::string SqueezedDescription(std::string_view text, bool caseSensitive) {
    // Example: "Big, red.\n car" gives "BIGREDCAR" when case does not count.
    std::string out;
    out.reserve(text.size());
    for (char c : text)
        if (c != '\n' && c != '\r' && c != ' ' && c != ',' && c != '.') out += c;
    return caseSensitive ? out : UpperText(out);
}

uint32_t PackDay(const QDate& date, bool endOfDay) {
    // Dates outside the DOS range are clamped to it.
    if (date.year() < 1980) return endOfDay ? MinDosDateTime | 0xBF7D : MinDosDateTime;
    if (date.year() > 2107) return MaxDosDateTime;
    // DOS times keep seconds in two-second steps, so 58 is the last second a day's end can hold.
    return PackDosDateTime({date.year(), date.month(), date.day(), endOfDay ? 23 : 0,
                            endOfDay ? 59 : 0, endOfDay ? 58 : 0});
}

double DayFraction(const QTime& time) {
    // An invalid time counts as midnight; 12:00 gives 0.5.
    return time.isValid() ? time.msecsSinceStartOfDay() / (DaySeconds * 1000.0) : 0.0;
}

double PackedTimeFraction(uint32_t value) {
    const int hour = int((value >> 11) & 0x1F), minute = int((value >> 5) & 0x3F),
              second = int(value & 0x1F) * 2;
    return double(hour * 3600 + minute * 60 + second) / DaySeconds;
}

// A disk's LastUpdated (days since 1899-12-30, local time) as a packed DOS
// date-time.
uint32_t CatalogDateToDos(double value) {
    if (!std::isfinite(value) || value < 0 || value > 2958465) return 0;
    const double days = std::floor(value);
    const QDate date = QDate(1899, 12, 30).addDays(qint64(days));
    // The fraction is rounded to whole seconds: a fraction of .5 gives 43200 seconds, noon.
    const int seconds = int(std::lround((value - days) * DaySeconds));
    // Capped at 86399 so a value rounded up near midnight stays on its own day.
    const QTime time = QTime(0, 0).addSecs(std::min(seconds, DaySeconds - 1));
    // Unlike PackDay, an early year gives the plain minimum here, with no end-of-day time.
    if (date.year() < 1980) return MinDosDateTime;
    if (date.year() > 2107) return MaxDosDateTime;
    return PackDosDateTime(
        {date.year(), date.month(), date.day(), time.hour(), time.minute(), time.second()});
}

// Before tests only the high bound and After only the low one; every other mode takes both bounds
// inclusively.
bool InRange(double value, double low, double high, uint8_t mode) {
    switch (mode) {
    case dmBefore:
        return value < high;
    case dmAfter:
        return value > low;
    case dmNotBetween:
        return !(low <= value && value <= high);
    default: // on, at, between
        return low <= value && value <= high;
    }
}

bool ValidNumber(const QString& text) {
    bool ok = false;
    const double v = text.trimmed().toDouble(&ok);
    // Blanks around the number are allowed; negative, infinite and unparsable texts are not.
    return ok && std::isfinite(v) && v >= 0;
}

} // namespace

std::string UpperText(std::string_view text) {
    // ASCII text is upper-cased byte by byte without converting to a QString.
    if (IsAscii(text)) {
        std::string out(text);
        for (char& c : out)
            c = AsciiUpper(c);
        return out;
    }
    // Other text goes through the system locale's upper-casing, so the result can differ from
    // locale to locale.
    return Utf8(LocaleUpper(QString::fromUtf8(text.data(), qsizetype(text.size()))));
}

// The value text and unit are rewritten in place, and each unit step is 1024. A fraction with unit
// above 0 drops one unit: "1.5" in unit 2 becomes "1536" in unit 1 and returns 1572864. With unit
// 0 a fraction is truncated. The result is -1 for bad input or overflow.
int64_t GetSizeValue(QString& value, int& unit) {
    bool ok = false;
    double v = value.trimmed().toDouble(&ok);
    if (!ok || !std::isfinite(v) || v < 0) return -1;
    unit = std::clamp(unit, 0, 4);
    if (v != std::floor(v) && unit > 0) {
        v *= 1024;
        --unit;
    }
    // Rejected before conversion, because converting a double beyond the int64 range is undefined.
    if (v >= 9.2e18) return -1;
    int64_t n = int64_t(v);
    value = QString::number(n);
    for (int i = 0; i < unit; ++i) {
        // Checked before each shift, so 10 bits more can never overflow.
        if (n > (INT64_MAX >> 10)) return -1;
        n <<= 10;
    }
    return n;
}

// Only criteria that are switched on are checked, in order: name mask, sizes, dates, times. The
// first problem found is returned, and an empty string means all are valid.
QString CheckCriteriaValues(const TCriteriaInput& in) {
    if (in.ByName && in.NameMode == nmMask && !in.NameText.isEmpty()) {
        QString mask = in.NameText;
        // Cleans a copy only; the input text is left as typed.
        if (!CleanMask(mask)) return QStringLiteral("The DOS File Mask is not valid.");
    }
    if (in.BySize && in.SizeMode != smNone) {
        auto check = [](const QString& text, const char* what) -> QString {
            if (ValidNumber(text)) return {};
            return QStringLiteral("The %1 \"%2\" is not a number of bytes, kilobytes, megabytes "
                                  "or gigabytes.")
                .arg(QLatin1String(what), text);
        };
        QString problem = check(in.SizeValue1, "size");
        if (problem.isEmpty() && (in.SizeMode == smBetween || in.SizeMode == smNotBetween))
            problem = check(in.SizeValue2, "second size");
        if (problem.isEmpty() && in.SizeAllowTolerance)
            problem = check(in.SizeTolerance, "size tolerance");
        if (!problem.isEmpty()) return problem;
    }
    if (in.ByDate && in.DateKind > 0) {
        auto check = [](const QDate& date) -> QString {
            // 1980 to 2107 is the range a packed DOS date can hold, the same range PackDay clamps
            // to.
            if (date.isValid() && date.year() >= 1980 && date.year() <= 2107) return {};
            return QStringLiteral(
                "The date you entered does not exist or lies outside the years 1980 to 2107.");
        };
        QString problem = check(in.Date1);
        if (problem.isEmpty() && (in.DateMode == dmBetween || in.DateMode == dmNotBetween))
            problem = check(in.Date2);
        if (problem.isEmpty() && in.DateAllowTolerance &&
            (in.DateTolerance < 0 || in.DateTolerance > 99))
            problem = QStringLiteral("The date tolerance must be 0 to 99 days.");
        if (!problem.isEmpty()) return problem;
    }
    if (in.ByDate && in.TimeKind > 0) {
        const bool two = in.TimeMode == dmBetween || in.TimeMode == dmNotBetween;
        if (!in.Time1.isValid() || (two && !in.Time2.isValid()))
            return QStringLiteral("The time you entered does not exist.");
        if (in.TimeAllowTolerance && (in.TimeTolerance < 0 || in.TimeTolerance > 1440))
            return QStringLiteral("The time tolerance must be 0 to 1440 minutes.");
    }
    return {};
}

// The input is not const because GetSizeValue rewrites the size texts and units into whole
// numbers. A search by description alone, in mode 1 or 2, is marked DescriptionOnly.
TSearchCriteria PrepareCriteria(TCriteriaInput& in) {
    TSearchCriteria c;
    bool needsDescription = false, other = false;

    c.ByName = in.ByName;
    c.NameMode = in.NameMode;
    // Case can only count for part and exact names; masks, extensions and file types are always
    // upper-cased.
    c.NameCaseSensitive = in.NameCaseSensitive && (in.NameMode == nmPart || in.NameMode == nmExact);
    if (c.ByName) {
        QString text;
        switch (in.NameMode) {
        // Each extension is joined as "." + piece + character 1: "txt,doc" gives ".txt\1.doc\1".
        // NameMatches looks for the file's own ".ext\1" in it, so the terminator keeps ".do" from
        // matching ".doc".
        case nmExtension:
            // Pieces are taken as they stand: "txt, doc" gives ".txt" and ". doc".
            if (!in.NameText.isEmpty())
                for (const QString& piece : in.NameText.split(QLatin1Char(',')))
                    text += QLatin1Char('.') + piece + QChar(1);
            break;
        case nmFileType:
            text = in.FileTypeExtensions;
            break;
        default:
            text = in.NameText;
            break;
        }
        if (!c.NameCaseSensitive) text = LocaleUpper(text);
        c.NameText = Utf8(text);
        c.AttrArchive = in.AttrArchive;
        c.AttrHidden = in.AttrHidden;
        c.AttrSystem = in.AttrSystem;
        c.AttrReadOnly = in.AttrReadOnly;
        c.AttrActive = in.AttrArchive + in.AttrHidden + in.AttrSystem + in.AttrReadOnly < 8;
        if (!c.NameText.empty() || c.AttrActive) other = true;
    }

    c.ByDescription = in.ByDescription;
    c.DescMode = in.DescMode;
    c.DescCaseSensitive = in.DescCaseSensitive;
    if (c.ByDescription) {
        // The text is squeezed here once, so the matcher compares it with descriptions squeezed
        // the same way.
        if (c.DescMode == 2)
            c.DescText = SqueezedDescription(Utf8(in.DescText), c.DescCaseSensitive);
        // Modes 1 and 2 need a description; any other mode counts as a non-description test.
        if (c.DescMode == 1 || c.DescMode == 2)
            needsDescription = true;
        else
            other = true;
    }

    c.ByCategory = in.ByCategory;
    if (c.ByCategory) {
        other = true;
        for (const QString& name : in.CheckedCategories)
            c.CategoryNames.push_back(Utf8(name));
        for (const QString& name : in.CheckedFlags)
            c.FlagNames.push_back(Utf8(name));
    }

    c.SizeActive = in.BySize && in.SizeMode != smNone;
    c.SizeMode = in.SizeMode;
    if (c.SizeActive) {
        other = true;
        // A single size with tolerance becomes a range: 100 with tolerance 10 gives 90 to 110.
        // Between widens each end by the tolerance.
        const int64_t tolerance =
            in.SizeAllowTolerance ? GetSizeValue(in.SizeTolerance, in.SizeToleranceUnit) : 0;
        c.SizeLow = GetSizeValue(in.SizeValue1, in.SizeUnit1) - tolerance;
        if (in.SizeMode == smBetween || in.SizeMode == smNotBetween)
            c.SizeHigh = GetSizeValue(in.SizeValue2, in.SizeUnit2) + tolerance;
        else
            c.SizeHigh = c.SizeLow + 2 * tolerance;
    }

    c.ByDate = in.ByDate;
    c.DateKind = in.ByDate ? in.DateKind : 0;
    c.DateMode = in.DateMode;
    if (c.DateKind > 0) {
        other = true;
        // Tolerances move the days, so a bound never lands on a date that
        // does not exist; "On" and the end of "Between" take the whole day.
        const int tolerance = in.DateAllowTolerance ? in.DateTolerance : 0;
        const bool two = in.DateMode == dmBetween || in.DateMode == dmNotBetween;
        c.DateLow = PackDay(in.Date1.addDays(-tolerance), false);
        // For Before and After the high bound is the start of the day, so Before excludes the date
        // itself.
        if (two)
            c.DateHigh = PackDay(in.Date2.addDays(tolerance), true);
        else if (in.DateMode == dmOn)
            c.DateHigh = PackDay(in.Date1.addDays(tolerance), true);
        else
            c.DateHigh = PackDay(in.Date1.addDays(tolerance), false);
    }
    c.TimeKind = in.ByDate ? in.TimeKind : 0;
    c.TimeMode = in.TimeMode;
    if (c.TimeKind > 0) {
        other = true;
        // Minutes become a fraction of a 1440-minute day: 30 minutes is about 0.0208.
        const double tolerance = in.TimeAllowTolerance ? in.TimeTolerance / 1440.0 : 0.0;
        c.TimeLow = DayFraction(in.Time1) - tolerance;
        if (in.TimeMode == dmBetween || in.TimeMode == dmNotBetween)
            c.TimeHigh = DayFraction(in.Time2) + tolerance;
        else
            c.TimeHigh = c.TimeLow + 2 * tolerance;
    }

    c.SearchType = in.SearchType;
    // A negative maximum is taken as 0.
    c.MaxFound = std::max(0, in.MaxFound);
    c.SearchFiles = in.SearchFiles;
    c.SearchFolders = in.SearchFolders;
    c.SearchDisks = in.SearchDisks;
    c.SkipArchiveContents = in.SkipArchiveContents;
    c.DescriptionOnly = needsDescription && !other;
    c.Active = needsDescription || other;
    return c;
}

// ---------------------------------------------------------------------------
// The tests

TRecordMatcher::TRecordMatcher(const TSearchCriteria& criteria) : m_c(criteria) {
    // Splits the mask at each '*' into literal parts, skipping empty ones. "*AB?C*.TXT" gives
    // "AB?C" and ".TXT", with firstAtStart false, lastAtEnd true and starDot true. As
    // PrepareCriteria leaves it, mask text is upper case.
    if (m_c.ByName && m_c.NameMode == nmMask && IsAscii(m_c.NameText)) {
        m_asciiMask = true;
        const std::string& mask = m_c.NameText;
        for (size_t i = 0; i < mask.size();) {
            const size_t star = std::min(mask.find('*', i), mask.size());
            if (star > i) m_maskParts.push_back(mask.substr(i, star - i));
            i = star + 1;
        }
        m_firstAtStart = !mask.empty() && mask.front() != '*';
        m_lastAtEnd = !mask.empty() && mask.back() != '*';
        m_starDot = mask.find("*.") != std::string::npos;
    }
}

namespace {

// Whether part ("?" for any character) stands in name at pos, the name in
// ASCII upper case.
bool PartAt(std::string_view name, size_t pos, std::string_view part) {
    // Compares the remaining length instead of adding pos and size, so nothing overflows.
    if (pos > name.size() || name.size() - pos < part.size()) return false;
    for (size_t k = 0; k < part.size(); ++k)
        if (part[k] != '?' && AsciiUpper(name[pos + k]) != part[k]) return false;
    return true;
}

// The first place at or after from where part stands in name, or npos.
size_t FindPart(std::string_view name, size_t from, std::string_view part) {
    for (size_t i = from; i <= name.size() && name.size() - i >= part.size(); ++i)
        if (PartAt(name, i, part)) return i;
    return std::string_view::npos;
}

} // namespace

bool TRecordMatcher::MaskMayMatch(std::string_view name) const {
    // Each part at its first place after the one before: a name that
    // matches has them there or later.
    size_t pos = 0;
    for (size_t i = 0; i < m_maskParts.size(); ++i) {
        const std::string& part = m_maskParts[i];
        const bool first = i == 0 && m_firstAtStart;
        // A part anchored at the end must sit at the name's last characters without going back
        // before pos. If it is also the first part, as in a mask with no '*', it must cover the
        // whole name.
        if (i + 1 == m_maskParts.size() && m_lastAtEnd) {
            if (name.size() < pos + part.size()) return false;
            const size_t end = name.size() - part.size();
            return (!first || end == 0) && PartAt(name, end, part);
        }
        // When the mask does not start with '*', the first part must stand at position 0.
        const size_t at = first ? (PartAt(name, 0, part) ? 0 : std::string_view::npos)
                                : FindPart(name, pos, part);
        if (at == std::string_view::npos) return false;
        pos = at + part.size();
    }
    return true;
}

bool TRecordMatcher::NameMatches(std::string_view name) const {
    const std::string& text = m_c.NameText;
    switch (m_c.NameMode) {
    case nmMask: {
        // Non-ASCII masks and masks of stars alone are matched fully every time.
        if (!m_asciiMask || m_maskParts.empty()) return MatchesWildcard(name, text);
        // Most names lack the mask's literals: look for them first, in order
        // and in ASCII upper case, and match fully only the names that have
        // them. A name without "." may match on the dot "*." adds, and one
        // with other characters may hold them after the locale's upper
        // casing only: those are always matched fully.
        if (m_starDot && name.find('.') == std::string_view::npos)
            return MatchesWildcard(name, text);
        if (MaskMayMatch(name)) return MatchesWildcard(name, text);
        // A non-ASCII name that fails the quick check still gets the full match.
        return !IsAscii(name) && MatchesWildcard(name, text);
    }
    case nmPart:
    case nmExact: {
        // Example for part mode: text "AB" is found in "xaby" at position 1.
        if (!m_c.NameCaseSensitive && IsAscii(name)) {
            // Upper case on the fly: no copy of the name.
            if (m_c.NameMode == nmExact) {
                if (name.size() != text.size()) return false;
                for (size_t i = 0; i < name.size(); ++i)
                    if (AsciiUpper(name[i]) != text[i]) return false;
                return true;
            }
            if (text.size() > name.size()) return false;
            for (size_t i = 0; i + text.size() <= name.size(); ++i) {
                size_t k = 0;
                while (k < text.size() && AsciiUpper(name[i + k]) == text[k])
                    ++k;
                if (k == text.size()) return true;
            }
            return false;
        }
        // Case-sensitive or non-ASCII names are compared as a copy, upper-cased when case does not
        // count.
        const std::string upper = m_c.NameCaseSensitive ? std::string(name) : UpperText(name);
        return m_c.NameMode == nmExact ? upper == text : upper.find(text) != std::string::npos;
    }
    default: { // extension, file type
        // Only the last dot counts: "a.tar.gz" is tested as ".gz".
        const size_t dot = name.rfind('.');
        if (dot == std::string_view::npos) return false;
        std::string key(name.substr(dot));
        key += '\x01';
        if (!m_c.NameCaseSensitive) key = UpperText(key);
        return key.size() > 1 && text.find(key) != std::string::npos;
    }
    }
}

// Mode 1 needs any description and mode 3 none. Every other mode searches the squeezed text, and a
// null description never matches it.
bool TRecordMatcher::DescriptionMatches(const char* description) const {
    const bool has = description && *description;
    switch (m_c.DescMode) {
    case 1:
        return has;
    case 3:
        return !has;
    default:
        if (!description) return false;
        return SqueezedDescription(description, m_c.DescCaseSensitive).find(m_c.DescText) !=
               std::string::npos;
    }
}

bool TRecordMatcher::CategoryMatches(uint8_t flags) const {
    // A record with no category or flag bits, or a matcher with no catalog, never matches.
    if (flags == 0 || !m_catalog) return false;
    auto checked = [](const std::vector<std::string>& names, std::string_view name) {
        for (const std::string& n : names)
            if (n == name) return true;
        return false;
    };
    // The low bits hold the category number. Only the first catalog category with that number is
    // checked.
    const uint8_t number = flags & CategoryMask;
    if (number != 0)
        for (const TCategory& category : m_catalog->Categories)
            if (category.Number == number) {
                if (checked(m_c.CategoryNames, category.Name)) return true;
                break;
            }
    // Each set user flag is matched through the catalog's name for it; a flag the catalog has not
    // named is skipped.
    const uint8_t bits[3] = {UserFlag1, UserFlag2, UserFlag3};
    for (int i = 0; i < 3; ++i)
        if ((flags & bits[i]) && m_catalog->FlagNames[i] &&
            checked(m_c.FlagNames, m_catalog->FlagNames[i]))
            return true;
    return false;
}

bool TRecordMatcher::SizeMatches(int64_t size, int64_t scale) const {
    // Bounds are scaled for folder and disk sizes (bytes x 10000); saturate
    // rather than wrap.
    auto scaled = [scale](int64_t v) {
        // Example: a bound of 1e15 at scale 10000 would pass INT64_MAX and is held there.
        if (scale == 1) return v;
        if (v > INT64_MAX / scale) return INT64_MAX;
        if (v < INT64_MIN / scale) return INT64_MIN;
        return v * scale;
    };
    const int64_t low = scaled(m_c.SizeLow), high = scaled(m_c.SizeHigh);
    switch (m_c.SizeMode) {
    // With a single size of 100 and tolerance 10, Smaller tests below 110 and Larger above 90.
    case smSmaller:
        return size < high;
    case smLarger:
        return size > low;
    case smNotBetween:
        return !(low <= size && size <= high);
    default:
        return low <= size && size <= high;
    }
}

bool TRecordMatcher::DateMatches(uint32_t value) const {
    // A packed DOS date-time keeps the date above the time, so comparing the numbers orders them
    // by day, then time.
    return InRange(double(value), double(m_c.DateLow), double(m_c.DateHigh), m_c.DateMode);
}

bool TRecordMatcher::TimeMatches(uint32_t value) const {
    // Only the time of day is compared; the date bits are ignored.
    return InRange(PackedTimeFraction(value), m_c.TimeLow, m_c.TimeHigh, m_c.TimeMode);
}

void TRecordMatcher::TestDates(uint32_t created, uint32_t modified, uint32_t accessed,
                               bool inArchive) {
    // An archive member has only a modification time.
    if (m_c.DateKind > 0 && !(inArchive && m_c.DateKind != 2))
        Outcome(DateMatches(m_c.DateKind == 1 ? created : m_c.DateKind == 2 ? modified : accessed));
    // Time kind 1 reads the created value and every other kind the modified one.
    if (m_c.TimeKind > 0 && !(inArchive && m_c.TimeKind != 2))
        Outcome(TimeMatches(m_c.TimeKind == 1 ? created : modified));
}

bool TRecordMatcher::MatchFile(const TFileRecord* r) {
    // The counts start at zero for each record, so one matcher can test records one after another.
    m_passed = m_failed = 0;
    if (m_c.ByName) {
        if (m_c.AttrActive) {
            const uint8_t states[4] = {m_c.AttrArchive, m_c.AttrHidden, m_c.AttrSystem,
                                       m_c.AttrReadOnly};
            // The DOS attribute bits: 0x20 archive, 0x02 hidden, 0x04 system, 0x01 read-only.
            const uint8_t bits[4] = {0x20, 0x02, 0x04, 0x01};
            for (int i = 0; i < 4; ++i)
                if (states[i] != asEither)
                    Outcome(((r->Attributes & bits[i]) != 0) == (states[i] == asSet));
        }
        if (!m_c.NameText.empty()) Outcome(NameMatches(r->Name()));
    }
    if (m_c.ByDescription) Outcome(DescriptionMatches(r->Description));
    if (m_c.ByCategory) Outcome(CategoryMatches(r->CategoryFlags));
    if (m_c.SizeActive) Outcome(SizeMatches(int64_t(r->FileSize()), 1));
    if (m_c.ByDate)
        TestDates(r->CreatedOrCrc, r->Modified, r->AccessedOrPackedSize,
                  (r->KindFlags & kfArchive) != 0);
    // A record that met no active test passes in all-tests mode and fails in any-test mode.
    return m_c.SearchType == 1 ? m_passed > 0 : m_failed == 0;
}

bool TRecordMatcher::MatchFolder(const TTreeNode* node) {
    m_passed = m_failed = 0;
    // Data is read as a folder record, so only folder nodes may be passed here.
    const auto* r = static_cast<const TFolderRecord*>(node->Data);
    if (m_c.ByName) {
        if (m_c.AttrActive) {
            const uint8_t states[4] = {m_c.AttrArchive, m_c.AttrHidden, m_c.AttrSystem,
                                       m_c.AttrReadOnly};
            const uint8_t bits[4] = {0x20, 0x02, 0x04, 0x01};
            for (int i = 0; i < 4; ++i)
                if (states[i] != asEither)
                    Outcome(((r->Attributes & bits[i]) != 0) == (states[i] == asSet));
        }
        if (!m_c.NameText.empty()) Outcome(NameMatches(node->Text()));
    }
    if (m_c.ByDescription) Outcome(DescriptionMatches(r->Description));
    if (m_c.ByCategory) Outcome(CategoryMatches(r->CategoryFlags));
    if (m_c.SizeActive) Outcome(SizeMatches(r->Size, 10000));
    if (m_c.ByDate)
        TestDates(r->Created, r->Modified, r->Accessed, (r->KindFlags & kfArchive) != 0);
    return m_c.SearchType == 1 ? m_passed > 0 : m_failed == 0;
}

bool TRecordMatcher::MatchDisk(const TTreeNode* node) {
    m_passed = m_failed = 0;
    const auto* r = static_cast<const TDiskRecord*>(node->Data);
    // Disks are never tested on attributes or categories.
    if (m_c.ByName && !m_c.NameText.empty()) Outcome(NameMatches(node->Text()));
    if (m_c.ByDescription) Outcome(DescriptionMatches(r->Description));
    // The capacity is tested whenever a size is asked for.
    if (m_c.SizeActive) Outcome(SizeMatches(GetDiskSpace(r, dsCapacity), 10000));
    if (m_c.ByDate) {
        // Every date kind of a disk reads the same LastUpdated value, though the archive flag
        // still limits date kinds to modified.
        const uint32_t updated = CatalogDateToDos(r->LastUpdated);
        TestDates(updated, updated, updated, (r->KindFlags & kfArchive) != 0);
    }
    // Here all-tests mode also needs one pass, so a disk that none of the active tests applied to
    // is not matched.
    return m_c.SearchType == 1 ? m_passed > 0 : m_failed == 0 && m_passed > 0;
}
