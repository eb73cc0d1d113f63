#include "results/Duplicates.h"

#include "core/ItemRecords.h"
#include "core/Media.h"
#include "core/TreeNode.h"

#include <algorithm>
#include <array>
#include <utility>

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
    return (GetDiskSpace(d, dsCapacity) + 5000) / 10000;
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
    key.Index = uint32_t(m_records.size());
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
    m_records.push_back(r);
    m_order.push_back(key);
}

bool TDuplicateGrouper::SameKey(const TKey& a, const TKey& b) {
    return a.Bucket == b.Bucket && a.Class == b.Class && a.Size == b.Size && a.Date == b.Date &&
           a.Attributes == b.Attributes && a.NameHash == b.NameHash;
}

void TDuplicateGrouper::Sort() {
    // By bucket, class, size (as the result list's size column orders within
    // a bucket), date, attributes and name hash; the walk order inside a
    // group. A radix sort, least significant byte first: each pass is stable
    // and the keys were added in walk order. Unchecked keys are zero in
    // every key but disks', and a byte that is the same in every key costs
    // no pass.
    constexpr int Columns = 23;
    auto byteOf = [](const TKey& k, int c) -> uint8_t {
        if (c < 8) return uint8_t(k.NameHash >> (8 * c));
        if (c == 8) return k.Attributes;
        if (c < 13) return uint8_t(k.Date >> (8 * (c - 9)));
        // The sign bit flipped: negative sizes first.
        if (c < 21) return uint8_t((uint64_t(k.Size) ^ (uint64_t(1) << 63)) >> (8 * (c - 13)));
        return c == 21 ? k.Class : k.Bucket;
    };
    const size_t n = m_order.size();
    std::vector<std::array<size_t, 256>> counts(Columns);
    for (const TKey& key : m_order)
        for (int c = 0; c < Columns; ++c)
            ++counts[size_t(c)][byteOf(key, c)];
    std::vector<TKey> moved(n);
    for (int c = 0; c < Columns; ++c) {
        std::array<size_t, 256>& count = counts[size_t(c)];
        if (std::find(count.begin(), count.end(), n) != count.end()) continue;
        size_t start = 0;
        for (size_t& v : count)
            start += std::exchange(v, start);
        for (const TKey& key : m_order)
            moved[count[byteOf(key, c)]++] = key;
        m_order.swap(moved);
    }
}

void TDuplicateGrouper::EmitRun(
    size_t begin, size_t end, const std::function<void(const std::vector<TItemHeader*>&)>& group) {
    m_run.clear();
    for (size_t i = begin; i < end; ++i)
        m_run.push_back(m_order[i].Index);
    auto flush = [&](size_t from, size_t to) {
        if (to - from < 2) return;
        m_group.clear();
        for (size_t i = from; i < to; ++i)
            m_group.push_back(m_records[m_run[i]]);
        group(m_group);
    };
    if (m_order[begin].Class == 1) {
        // Disks alike by serial, label and capacity: media compatibility
        // decides (it is not transitive, so each first disk takes its own).
        size_t s = 0;
        while (s < m_run.size()) {
            size_t g = s;
            for (size_t k = s + 1; k < m_run.size(); ++k)
                if (SameDuplicateItems(m_records[m_run[s]], m_records[m_run[k]], m_keys))
                    std::swap(m_run[++g], m_run[k]);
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
    const std::string_view first = DuplicateName(m_records[m_run[0]]);
    bool allEqual = true;
    for (size_t i = 1; i < m_run.size() && allEqual; ++i)
        allEqual = EqualIgnoringAsciiCase(first, DuplicateName(m_records[m_run[i]]));
    if (allEqual) {
        flush(0, m_run.size());
        return;
    }
    std::stable_sort(m_run.begin(), m_run.end(), [this](uint32_t a, uint32_t b) {
        return LessIgnoringAsciiCase(DuplicateName(m_records[a]), DuplicateName(m_records[b]));
    });
    size_t from = 0;
    for (size_t i = 1; i <= m_run.size(); ++i)
        if (i == m_run.size() || !EqualIgnoringAsciiCase(DuplicateName(m_records[m_run[from]]),
                                                         DuplicateName(m_records[m_run[i]]))) {
            flush(from, i);
            from = i;
        }
}

bool TDuplicateGrouper::Emit(const std::function<bool()>& stop,
                             const std::function<void(const std::vector<TItemHeader*>&)>& group,
                             const std::function<void(int64_t)>& progress) {
    constexpr int64_t ProgressChunk = 16384;
    int64_t pending = 0;
    size_t i = 0;
    while (i < m_order.size()) {
        if (stop && stop()) return false;
        size_t end = i + 1;
        while (end < m_order.size() && SameKey(m_order[i], m_order[end]))
            ++end;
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
