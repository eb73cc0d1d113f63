// Shared routines every window uses: size texts, item paths, the cancellable
// sort behind every sortable list, wildcard masks, unique disk names, date
// and file-name helpers and small string helpers. Headless; the widget
// helpers live in components/WidgetUtils.h. The busy state is SetBusyState
// in core/WaitWindow.h.
#pragma once

#include "core/ItemRecords.h"

#include <QDateTime>
#include <QString>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

class TTreeNode;

// ---------------------------------------------------------------------------
// Sizes

// "1.5 kB", "1023 B", "10 MB": the value divided by 1024 while it is at least
// 1024 (up to TB); below 100 the fraction of the last division is added, cut
// not rounded, so that the number takes 4 characters, with the user's
// decimal separator.
QString FormatSize(double value);

// a + b held at the 64-bit limits instead of wrapping: sizes summed from a
// damaged catalog may stand there.
inline int64_t SaturatingAdd(int64_t a, int64_t b) {
    int64_t sum;
    if (__builtin_add_overflow(a, b, &sum)) return b < 0 ? INT64_MIN : INT64_MAX;
    return sum;
}

// ---------------------------------------------------------------------------
// Item paths

// The path of a disk or folder node inside its disk: "/" for a disk,
// "/A/B" for a folder, empty for a catalog or anything else. A folder's path
// is kept in its CachedPath. Without includeArchiveFolder a folder inside an
// archive (0x10) loses its own name. With withRoot, a virtual disk's paths
// start at its VirtualRoot.
std::string GetItemPath(const TTreeNode* node, bool includeArchiveFolder, bool withRoot);

// The name list searches and type-ahead compare: a file record's Name, the
// node text of any other record.
std::string_view ItemName(const TItemHeader* item);

// ---------------------------------------------------------------------------
// The cancellable sort

// Called once before a sort starts to set up the comparison's context.
using TSortPrepare = std::function<void()>;

namespace SortDetail {
// Lets Esc go before a sort starts (bounded wait).
void DrainEscape();
// True when Esc is down and the user chose to stop the sort.
bool UserStopsSort();
// Steps between two looks at the Esc key.
constexpr size_t PollSteps = 4096;
} // namespace SortDetail

// Sorts items stably in O(n log n) with compare (negative: a before b).
// Esc pauses the sort and asks whether to stop; on Yes the sort returns
// false and leaves the list as a sorted prefix (entries 0 to k-1, which are
// the first k entries of the old order, sorted) followed by the rest in its
// previous order. Returns true when the list is fully sorted.
template <class T, class Compare>
bool SortListCancellable(T* items, size_t count, Compare compare, const TSortPrepare& prepare = {});

template <class T, class Compare>
bool SortListCancellable(std::vector<T>& list, Compare compare, const TSortPrepare& prepare = {}) {
    return SortListCancellable(list.data(), list.size(), compare, prepare);
}

// Reverses the list in place; a first entry for which isBackEntry is true
// (the main list's ".." entry) stays first.
template <class T>
void ReverseList(std::vector<T>& list, const std::function<bool(const T&)>& isBackEntry = {}) {
    auto first = list.begin();
    if (first != list.end() && isBackEntry && isBackEntry(*first)) ++first;
    std::reverse(first, list.end());
}

// ---------------------------------------------------------------------------
// Masks and names

// "*" and "?" matching with backtracking. The name is compared in upper
// case, the mask as given (callers pass upper-case masks). A name without
// any "." is taken as ending in "." where a "*" is followed by "." in the
// mask, so "*.*" and "*." match names without extension.
bool MatchesWildcard(const QString& name, const QString& mask);
// The same over UTF-8 text, without allocating when both are ASCII.
bool MatchesWildcard(std::string_view name, std::string_view mask);

// Removes ",", "/" and "\" and a "*" or "?" that follows a "*"; true when
// something is left.
bool CleanMask(QString& mask);

// Name for N below 2, else Name + " (" + N + ")".
QString NumberSuffix(const QString& name, int n);

// A name for a disk added to node's catalog (node is the catalog node or a
// disk node in it; a disk node's own name does not count as a clash): name
// without a " (n)" suffix, numbered from 2 on until it differs from every
// other disk name of the catalog.
std::string MakeUniqueDiskName(const TTreeNode* node, std::string_view name);

// Index of the next entry from start on, wrapping round, whose name starts
// with prefix (case-insensitive); -1 when none or the list is empty. nameOf
// gives an entry's name (the comparison window's own records).
template <class T, class NameOf>
int FindNextByPrefix(const std::vector<T>& list, const QString& prefix, int start, NameOf nameOf);
// Over catalog records, named by ItemName.
int FindNextByPrefix(const std::vector<TItemHeader*>& list, const QString& prefix, int start);
// Case-insensitive "name starts with prefix", name in UTF-8.
bool StartsWithNoCase(std::string_view name, const QString& prefix);

// ---------------------------------------------------------------------------
// Packed DOS date-times (local time): date in the high word (bits 9-15 year
// - 1980, 5-8 month, 0-4 day), time in the low word (bits 11-15 hour, 5-10
// minute, 0-4 seconds / 2).

struct TDosDateTime {
    int Year, Month, Day, Hour, Minute, Second;
};

constexpr uint32_t MinDosDateTime = (1u << 21) | (1u << 16); // 1980-01-01 00:00:00
constexpr uint32_t MaxDosDateTime =
    0xFF9F0000u | (23u << 11) | (59u << 5) | 29; // 2107-12-31 23:59:58

TDosDateTime UnpackDosDateTime(uint32_t value);
// Packs the fields, clamped to 1980-01-01 .. 2107-12-31 23:59:58; seconds
// are cut to even. Fields out of their range give 0.
uint32_t PackDosDateTime(const TDosDateTime& t);
// True when the date and time fields form a real date and time.
bool DosDateTimeValid(uint32_t value);
// The local date-time, invalid when the value is not a valid date.
QDateTime DosDateTimeToQDateTime(uint32_t value);
// Seconds since 1970 (UTC) of the local date-time; none when invalid.
std::optional<int64_t> DosDateTimeToUnix(uint32_t value);
// A Unix time as local packed DOS date-time, clamped to the DOS range.
uint32_t FileTimeToDosDateTime(int64_t unixTime);
// The packed value formatted with a QLocale date-time format, or the
// locale's short format when format is empty; "(unknown)" when invalid.
QString FileDateToText(uint32_t fileDate, const QString& format = QString());

// ---------------------------------------------------------------------------
// Files and folders

// True when anything (file, folder, link) has this name.
bool FileExistsFast(const QString& name);
// A folder exists at path (a trailing "/" is ignored unless path is "/").
bool DirectoryExistsEx(const QString& path);
// Sets the file's modification time to now (the clock seam); false on error.
bool SetFileDateTime(const QString& name);
// The system's temporary folder ending in "/", "./" when there is none.
QString GetTempDir();
// There are no short (8.3) names on this system: path is left as it is
// and the answer is false.
bool GetShortPath(QString& path);
// Nothing is pending between calls here; kept for callers that clear it.
inline void ClearIOResult() {}

// ---------------------------------------------------------------------------
// Texts

QString Spaces(int n);
QString StringOfCharN(QChar ch, int n);
// The columns a monospaced display gives text: two for each wide or
// full-width character (CJK ideographs, kana, Hangul syllables, full-width
// forms, most emoji), none for combining marks, format characters and
// conjoining Hangul vowels and finals, one for anything else.
int DisplayWidth(const QString& text);
// Padding counts display columns, so that texts with wide characters line
// up in a monospaced font.
QString PadRight(const QString& s, int n);
QString PadLeft(const QString& s, int n);
QString PadCenter(const QString& s, int n);
// The extension without its dot; empty when the last name has none.
QString GetExtNoDot(const QString& name);
// Text of the integer part.
QString SingleIntToStr(double value);
// True when no character is below code 32.
bool IsPrintable(QStringView text);
bool IsPrintable(std::string_view text);
// Each of \ / : * ? " < > | becomes "_".
QString MakeValidFileName(const QString& name);
// A name of 2 or more characters without any lower-case letter is lower
// cased but for its first character and those after "/" or "\".
QString FixNameCase(const QString& name);

// A stored name as a window shows it: UTF-8, with control characters (a
// tab, a line break, an escape sequence from a hostile archive) replaced by
// U+FFFD so that no name can break a row or forge another.
QString ShownName(std::string_view name);

// ---------------------------------------------------------------------------
// Template bodies

namespace SortDetail {

// Bottom-up merge sort of a[0, n) using b[0, n) as scratch; the result ends
// in a. Looks at Esc every PollSteps steps; false when the user stopped it
// (a and b then hold garbage order, but every entry is still in a or b).
template <class T, class Less> bool MergeSortPolled(T* a, T* b, size_t n, Less less, size_t& work) {
    auto poll = [&](size_t steps) {
        work += steps;
        if (work < PollSteps) return false;
        work = 0;
        return UserStopsSort();
    };
    constexpr size_t Run = 24;
    // Short runs by insertion sort.
    for (size_t lo = 0; lo < n; lo += Run) {
        const size_t hi = std::min(n, lo + Run);
        for (size_t i = lo + 1; i < hi; ++i) {
            T item = std::move(a[i]);
            size_t j = i;
            for (; j > lo && less(item, a[j - 1]); --j)
                a[j] = std::move(a[j - 1]);
            a[j] = std::move(item);
        }
        if (poll((hi - lo) * 4)) return false;
    }
    T* from = a;
    T* to = b;
    for (size_t width = Run; width < n; width *= 2) {
        for (size_t lo = 0; lo < n; lo += 2 * width) {
            const size_t mid = std::min(n, lo + width);
            const size_t hi = std::min(n, lo + 2 * width);
            size_t i = lo, j = mid, k = lo;
            while (i < mid && j < hi)
                to[k++] = less(from[j], from[i]) ? std::move(from[j++]) : std::move(from[i++]);
            while (i < mid)
                to[k++] = std::move(from[i++]);
            while (j < hi)
                to[k++] = std::move(from[j++]);
            if (poll(hi - lo)) return false;
        }
        std::swap(from, to);
    }
    if (from != a) std::move(from, from + n, a);
    return true;
}

} // namespace SortDetail

template <class T, class Compare>
bool SortListCancellable(T* items, size_t count, Compare compare, const TSortPrepare& prepare) {
    if (prepare) prepare();
    SortDetail::DrainEscape();
    if (count < 2) return true;
    auto less = [&compare](const T& a, const T& b) { return compare(a, b) < 0; };

    // The list grows a sorted prefix: the next block (as long as the prefix)
    // is sorted in scratch space and merged in. Stopping while a block is
    // sorted drops the scratch copy, so the list is always a sorted prefix
    // followed by the untouched rest, as with an insertion sort.
    size_t sorted = std::min<size_t>(count, 16);
    for (size_t i = 1; i < sorted; ++i) {
        T item = std::move(items[i]);
        size_t j = i;
        for (; j > 0 && less(item, items[j - 1]); --j)
            items[j] = std::move(items[j - 1]);
        items[j] = std::move(item);
    }
    if (sorted == count) return true;
    std::vector<T> scratch(std::min(count - sorted, std::max(sorted, count / 2)) * 2);
    size_t work = 0;
    while (sorted < count) {
        const size_t len = std::min(sorted, count - sorted);
        T* block = scratch.data();
        T* temp = block + len;
        std::copy(items + sorted, items + sorted + len, block);
        if (!SortDetail::MergeSortPolled(block, temp, len, less, work)) return false;
        // Merge from the back into the block's old place; on ties the
        // block's entry (later in the old order) goes behind.
        size_t i = sorted, j = len, k = sorted + len;
        while (j > 0) {
            if (i > 0 && less(block[j - 1], items[i - 1]))
                items[--k] = std::move(items[--i]);
            else
                items[--k] = std::move(block[--j]);
        }
        sorted += len;
        if (count > SortDetail::PollSteps && sorted < count && SortDetail::UserStopsSort())
            return false;
    }
    return true;
}

template <class T, class NameOf>
int FindNextByPrefix(const std::vector<T>& list, const QString& prefix, int start, NameOf nameOf) {
    const int count = int(list.size());
    if (count == 0) return -1;
    if (start < 0 || start >= count) start = 0;
    for (int n = 0; n < count; ++n) {
        const int i = (start + n) % count;
        if (StartsWithNoCase(nameOf(list[size_t(i)]), prefix)) return i;
    }
    return -1;
}
