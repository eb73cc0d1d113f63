#include "results/Duplicates.h"

#include "core/ItemRecords.h"
#include "core/Media.h"
#include "core/TreeNode.h"
#include "core/Utils.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstddef>
#include <tuple>

namespace {

char FoldAscii(char c) {
    return c >= 'a' && c <= 'z' ? char(c - 'a' + 'A') : c;
}

bool EqualIgnoringAsciiCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (FoldAscii(a[i]) != FoldAscii(b[i])) return false;
    return true;
}

bool LessIgnoringAsciiCase(std::string_view a, std::string_view b) {
    return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
        return uint8_t(FoldAscii(x)) < uint8_t(FoldAscii(y));
    });
}

uint64_t HashFolded(std::string_view text) {
    uint64_t h = 14695981039346656037ull;
    for (char c : text) {
        h ^= uint8_t(FoldAscii(c));
        h *= 1099511628211ull;
    }
    return h;
}

uint64_t HashExact(std::string_view text) {
    uint64_t h = 14695981039346656037ull;
    for (char c : text) {
        h ^= uint8_t(c);
        h *= 1099511628211ull;
    }
    return h;
}

// Bytes x 10000, as folders keep their sizes.
int64_t ScaledSize(const TItemHeader* r) {
    return ItemKind(r->KindFlags) == ikFile
               ? int64_t(static_cast<const TFileRecord*>(r)->FileSize()) * 10000
               : static_cast<const TFolderRecord*>(r)->Size;
}

uint32_t ModifiedOf(const TItemHeader* r) {
    return ItemKind(r->KindFlags) == ikFile ? static_cast<const TFileRecord*>(r)->Modified
                                            : static_cast<const TFolderRecord*>(r)->Modified;
}

uint8_t AttributesOf(const TItemHeader* r) {
    return ItemKind(r->KindFlags) == ikFile ? static_cast<const TFileRecord*>(r)->Attributes
                                            : static_cast<const TFolderRecord*>(r)->Attributes;
}

int64_t RoundedCapacity(const TDiskRecord* d) {
    // A damaged disk's capacity may stand at the limit: rounding saturates.
    return SaturatingAdd(GetDiskSpace(d, dsCapacity), 5000) / 10000;
}

bool SameDisk(const TDiskRecord* a, const TDiskRecord* b) {
    return a->SerialNumber == b->SerialNumber && a->VolumeLabel.View() == b->VolumeLabel.View() &&
           MediaTypesCompatible(a->MediaType, b->MediaType) &&
           RoundedCapacity(a) == RoundedCapacity(b);
}

} // namespace

int DuplicateBucket(std::string_view name) {
    if (name.empty()) return 27;
    const char c = FoldAscii(name.front());
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= '0' && c <= '9') return 26;
    return 27;
}

std::string_view DuplicateName(const TItemHeader* r) {
    if (ItemKind(r->KindFlags) == ikFile) return static_cast<const TFileRecord*>(r)->Name();
    return r->Node ? std::string_view(r->Node->Text()) : std::string_view();
}

bool SameDuplicateItems(const TItemHeader* a, const TItemHeader* b, const TDuplicateKeys& keys) {
    const uint8_t ka = ItemKind(a->KindFlags), kb = ItemKind(b->KindFlags);
    if ((ka == ikDisk) != (kb == ikDisk)) return false;
    if (ka == ikDisk)
        return SameDisk(static_cast<const TDiskRecord*>(a), static_cast<const TDiskRecord*>(b));
    if (keys.Name && !EqualIgnoringAsciiCase(DuplicateName(a), DuplicateName(b))) return false;
    if (keys.Size && ScaledSize(a) != ScaledSize(b)) return false;
    if (keys.Date && ModifiedOf(a) != ModifiedOf(b)) return false;
    if (keys.Attributes && AttributesOf(a) != AttributesOf(b)) return false;
    return true;
}

void TDuplicateGrouper::Add(TItemHeader* r) {
    const uint8_t kind = ItemKind(r->KindFlags);
    if (kind != ikFile && kind != ikFolder && kind != ikDisk) return;
    TKey key{};
    key.Record = r;
    const std::string_view name = DuplicateName(r);
    // Buckets split by the first letter, which only equal names share.
    key.Bucket = m_keys.Name ? uint8_t(DuplicateBucket(name)) : 0;
    if (kind == ikDisk) {
        // Disks are the same by their own rule, whatever the keys.
        const auto* d = static_cast<const TDiskRecord*>(r);
        key.Class = 1;
        key.NameHash = HashExact(d->VolumeLabel.View());
        key.Size = RoundedCapacity(d);
        key.Date = d->SerialNumber;
    } else {
        if (m_keys.Name) key.NameHash = HashFolded(name);
        if (m_keys.Size) key.Size = ScaledSize(r);
        if (m_keys.Date) key.Date = ModifiedOf(r);
        if (m_keys.Attributes) key.Attributes = AttributesOf(r);
    }
    m_order.push_back(key);
}

bool TDuplicateGrouper::SameKey(const TKey& a, const TKey& b) {
    return a.Bucket == b.Bucket && a.Class == b.Class && a.Size == b.Size && a.Date == b.Date &&
           a.Attributes == b.Attributes && a.NameHash == b.NameHash;
}

// A key read as a string of 23 bytes, most significant first: bucket,
// class, size (sign bit flipped, so that negative sizes come first), date,
// attributes, name hash. Their order is the order of the groups.
constexpr int KeyBytes = 23;

uint8_t TDuplicateGrouper::KeyByte(const TKey& k, int i) {
    if (i == 0) return k.Bucket;
    if (i == 1) return k.Class;
    if (i < 10) return uint8_t((uint64_t(k.Size) ^ (uint64_t(1) << 63)) >> (8 * (9 - i)));
    if (i < 14) return uint8_t(k.Date >> (8 * (13 - i)));
    if (i == 14) return k.Attributes;
    return uint8_t(k.NameHash >> (8 * (22 - i)));
}

int TDuplicateGrouper::FirstDifference(const TKey& a, const TKey& b) {
    if (a.Bucket != b.Bucket) return 0;
    if (a.Class != b.Class) return 1;
    if (const uint64_t x = uint64_t(a.Size) ^ uint64_t(b.Size)) return 2 + std::countl_zero(x) / 8;
    if (const uint32_t x = a.Date ^ b.Date) return 10 + std::countl_zero(x) / 8;
    if (a.Attributes != b.Attributes) return 14;
    if (const uint64_t x = a.NameHash ^ b.NameHash) return 15 + std::countl_zero(x) / 8;
    return KeyBytes;
}

void TDuplicateGrouper::SortRange(TKey* first, TKey* last, TKey* spare, int from) {
    // Small ranges sort in the processor's cache; larger ones are split by
    // the first byte in which their keys differ, by counting (which keeps
    // the order of equal bytes), and each part sorted alike.
    constexpr std::ptrdiff_t SmallRange = 512;
    const std::ptrdiff_t n = last - first;
    if (n < 2) return;
    if (n <= SmallRange) {
        std::stable_sort(first, last, [](const TKey& a, const TKey& b) {
            return std::tie(a.Bucket, a.Class, a.Size, a.Date, a.Attributes, a.NameHash) <
                   std::tie(b.Bucket, b.Class, b.Size, b.Date, b.Attributes, b.NameHash);
        });
        return;
    }
    int byte = KeyBytes;
    for (const TKey* k = first + 1; k != last && byte > from; ++k)
        byte = std::min(byte, FirstDifference(*first, *k));
    if (byte == KeyBytes) return; // all equal: the walk order stays
    std::array<std::ptrdiff_t, 257> start{};
    for (const TKey* k = first; k != last; ++k)
        ++start[size_t(KeyByte(*k, byte)) + 1];
    for (size_t i = 1; i < start.size(); ++i)
        start[i] += start[i - 1];
    std::array<std::ptrdiff_t, 256> next;
    std::copy(start.begin(), start.end() - 1, next.begin());
    for (const TKey* k = first; k != last; ++k)
        spare[next[KeyByte(*k, byte)]++] = *k;
    std::copy(spare, spare + n, first);
    for (size_t i = 0; i < 256; ++i)
        SortRange(first + start[i], first + start[i + 1], spare, byte + 1);
}

void TDuplicateGrouper::Sort() {
    // By bucket, class, size (as the result list's size column orders within
    // a bucket), date, attributes and name hash; inside a group in the walk
    // order, in which the keys were added: every step keeps it.
    std::vector<TKey> spare(m_order.size());
    SortRange(m_order.data(), m_order.data() + m_order.size(), spare.data(), 0);
}

void TDuplicateGrouper::EmitRun(
    size_t begin, size_t end, const std::function<void(const std::vector<TItemHeader*>&)>& group) {
    m_run.clear();
    for (size_t i = begin; i < end; ++i)
        m_run.push_back(m_order[i].Record);
    auto flush = [&](size_t from, size_t to) {
        if (to - from < 2) return;
        m_group.clear();
        for (size_t i = from; i < to; ++i)
            m_group.push_back(m_run[i]);
        group(m_group);
    };
    if (m_order[begin].Class == 1) {
        // Disks alike by serial, label and capacity: media compatibility
        // decides (it is not transitive, so each first disk takes its own).
        size_t s = 0;
        while (s < m_run.size()) {
            size_t g = s;
            for (size_t k = s + 1; k < m_run.size(); ++k)
                if (SameDuplicateItems(m_run[s], m_run[k], m_keys)) std::swap(m_run[++g], m_run[k]);
            flush(s, g + 1);
            s = g + 1;
        }
        return;
    }
    if (!m_keys.Name) {
        flush(0, m_run.size());
        return;
    }
    // The name hash is equal: names almost always are too; otherwise order
    // the run by name and split it.
    const std::string_view first = DuplicateName(m_run[0]);
    bool allEqual = true;
    for (size_t i = 1; i < m_run.size() && allEqual; ++i)
        allEqual = EqualIgnoringAsciiCase(first, DuplicateName(m_run[i]));
    if (allEqual) {
        flush(0, m_run.size());
        return;
    }
    std::stable_sort(m_run.begin(), m_run.end(), [](const TItemHeader* a, const TItemHeader* b) {
        return LessIgnoringAsciiCase(DuplicateName(a), DuplicateName(b));
    });
    size_t from = 0;
    for (size_t i = 1; i <= m_run.size(); ++i)
        if (i == m_run.size() ||
            !EqualIgnoringAsciiCase(DuplicateName(m_run[from]), DuplicateName(m_run[i]))) {
            flush(from, i);
            from = i;
        }
}

bool TDuplicateGrouper::Emit(const std::function<bool()>& stop,
                             const std::function<void(const std::vector<TItemHeader*>&)>& group,
                             const std::function<void(int64_t)>& progress) {
    constexpr int64_t ProgressChunk = 16384;
    // The records of a group are read for their names: ask the memory for
    // them a little ahead, they lie all over the heap.
    constexpr size_t Ahead = 32;
    size_t asked = 0;
    int64_t pending = 0;
    size_t i = 0;
    while (i < m_order.size()) {
        if (stop && stop()) return false;
        size_t end = i + 1;
        while (end < m_order.size() && SameKey(m_order[i], m_order[end]))
            ++end;
        for (asked = std::max(asked, end); asked < std::min(end + Ahead, m_order.size()); ++asked) {
            // A file's name follows its record, past the first cache line.
            __builtin_prefetch(m_order[asked].Record);
            __builtin_prefetch(reinterpret_cast<const char*>(m_order[asked].Record) + 64);
        }
        if (end - i >= 2) EmitRun(i, end, group);
        pending += int64_t(end - i);
        if (pending >= ProgressChunk && progress) {
            progress(pending);
            pending = 0;
        }
        i = end;
    }
    if (pending > 0 && progress) progress(pending);
    return true;
}
