#include "core/ItemCompare.h"

#include "core/Media.h"
#include "core/TreeNode.h"
#include "core/Utils.h"
#include "core/WaitWindow.h"

#include <QHash>
#include <QLocale>
#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <numeric>
#include <string>
#include <string_view>
#include <thread>
#include <unicode/ucol.h>
#include <unordered_map>

const uint8_t SearchColumnIds[2][9] = {
    {0, 1, 2, 3, 4, 7, 8, 9, 6},
    {0, NoSortKey, 3, 5, NoSortKey, NoSortKey, 1, 10, 7},
};
const uint8_t UserListColumnIds[2][8] = {
    {0, 1, 2, 3, 7, 8, 9, 6},
    {0, NoSortKey, 3, 5, 10, 1, NoSortKey, 7},
};

TSortContext& SortContext() {
    static TSortContext context;
    return context;
}

TCompareEnv& CompareEnv() {
    static TCompareEnv env;
    return env;
}

namespace {

// Kind groups in sort order: catalog, disk, folder, file. With
// ArchiveFolderSort an archive folder joins the files; its keys then read
// like a file's (node text for the name, fixed-point size), which is also
// how two archive folders compare, so the order stays transitive.
enum : int8_t { grCatalog = 0, grDisk = 1, grFolder = 2, grFile = 3, grNone = 4 };

// The user's collation, ignoring case (ICU at secondary strength, as the
// system's own collation is). One per thread: a collator is not thread-safe.
class TCollation {
public:
    TCollation() {
        UErrorCode error = U_ZERO_ERROR;
        m_collator = ucol_open(QLocale().name().toLatin1().constData(), &error);
        if (U_FAILURE(error)) {
            m_collator = nullptr;
            return;
        }
        ucol_setStrength(m_collator, UCOL_SECONDARY);
    }
    ~TCollation() {
        if (m_collator) ucol_close(m_collator);
    }
    TCollation(const TCollation&) = delete;
    TCollation& operator=(const TCollation&) = delete;

    int Compare(const QString& a, const QString& b) const {
        if (!m_collator) return a.compare(b, Qt::CaseInsensitive);
        return ucol_strcoll(m_collator, reinterpret_cast<const UChar*>(a.utf16()),
                            int32_t(a.size()), reinterpret_cast<const UChar*>(b.utf16()),
                            int32_t(b.size()));
    }
    // Appends the zero-terminated sort key of text; keys compare as byte
    // strings in the order Compare gives.
    void AppendKey(const QString& text, std::string& arena) const {
        if (!m_collator) {
            arena += text.toCaseFolded().toUtf8().toStdString();
            arena += '\0';
            return;
        }
        const auto* chars = reinterpret_cast<const UChar*>(text.utf16());
        const size_t at = arena.size();
        arena.resize(at + 64);
        int32_t needed = ucol_getSortKey(m_collator, chars, int32_t(text.size()),
                                         reinterpret_cast<uint8_t*>(&arena[at]), 64);
        if (needed > 64) {
            arena.resize(at + size_t(needed));
            needed = ucol_getSortKey(m_collator, chars, int32_t(text.size()),
                                     reinterpret_cast<uint8_t*>(&arena[at]), needed);
        }
        arena.resize(at + size_t(needed)); // the terminating zero included
    }

private:
    UCollator* m_collator = nullptr;
};

const TCollation& Collation() {
    thread_local const TCollation collation;
    return collation;
}

// The first 8 bytes of a key, big-endian, so that most comparisons of two
// keys are one integer comparison.
uint64_t KeyPrefix(const char* key) {
    uint64_t prefix = 0;
    int i = 0;
    for (; i < 8 && key[i]; ++i)
        prefix = prefix << 8 | uint8_t(key[i]);
    return i == 0 ? 0 : prefix << (8 * (8 - i));
}

// The same over the first 8 of length bytes, zeros included (a pair of
// keys, each with its terminating zero, read as one byte string).
uint64_t BytesPrefix(const char* bytes, size_t length) {
    uint64_t prefix = 0;
    for (size_t i = 0; i < 8; ++i)
        prefix = prefix << 8 | (i < length ? uint8_t(bytes[i]) : 0);
    return prefix;
}

// The first 8 bytes of a description as CompareDescriptions sees them
// (ASCII letters upper-cased), zeros after its end; rest: past those 8 bytes,
// nullptr when the description ends within them.
uint64_t DescriptionPrefix(const char* text, const char*& rest) {
    const auto* bytes = reinterpret_cast<const unsigned char*>(text ? text : "");
    uint64_t prefix = 0;
    int i = 0;
    for (; i < 8 && bytes[i]; ++i)
        prefix = prefix << 8 | (bytes[i] >= 'a' && bytes[i] <= 'z' ? bytes[i] - 32 : bytes[i]);
    rest = i == 8 ? text + 8 : nullptr;
    return i == 0 ? 0 : prefix << (8 * (8 - i));
}

QString NodeText(const TItemHeader* item) {
    return item->Node ? QString::fromStdString(item->Node->Text()) : QString();
}

QString ExtNoDot(const QString& name) {
    const qsizetype dot = name.lastIndexOf(u'.');
    return dot < 0 ? QString() : name.mid(dot + 1);
}

// Turns a double into an integer with the same order.
int64_t OrderedBits(double value) {
    int64_t bits = std::bit_cast<int64_t>(value);
    return bits < 0 ? bits ^ INT64_MAX : bits;
}

// The parts a record compares by under one key, in order of precedence.
struct TItemKey {
    int8_t Group = grNone;
    int64_t Num = 0;
    QString Text1, Text2;
    const char* Description = nullptr;
    bool ByDescription = false;
};

TItemKey MakeKey(const TItemHeader* item, uint8_t key) {
    TItemKey k;
    const uint8_t kind = ItemKind(item->KindFlags);
    switch (kind) {
    case ikCatalog:
        k.Group = grCatalog;
        break;
    case ikDisk:
        k.Group = grDisk;
        break;
    case ikFolder:
        k.Group =
            CompareEnv().ArchiveFolderSort && (item->KindFlags & kfArchive) ? grFile : grFolder;
        break;
    case ikFile:
        k.Group = grFile;
        break;
    default:
        return k; // unknown kind: after everything, all equal
    }
    try {
        if (kind == ikFile || kind == ikFolder) {
            const auto* file = kind == ikFile ? static_cast<const TFileRecord*>(item) : nullptr;
            const auto* folder =
                kind == ikFolder ? static_cast<const TFolderRecord*>(item) : nullptr;
            auto name = [&] {
                return file ? QString::fromUtf8(file->Name().data(), qsizetype(file->Name().size()))
                            : NodeText(item);
            };
            const uint32_t modified = file ? file->Modified : folder->Modified;
            switch (key) {
            case 0:
                k.Text1 = name();
                break;
            case 1:
                k.Text2 = name();
                k.Text1 = ExtNoDot(k.Text2);
                break;
            // Sizes in the folder's fixed point (bytes x 10000), so that files
            // and archive folders compare exactly.
            case 2:
                k.Num = file ? int64_t(file->FileSize()) * 10000 : folder->Size;
                break;
            // Packed DOS date-times compare unsigned: years after 2043 last.
            case 3:
                k.Num = modified;
                break;
            case 4:
                k.Num = modified & 0xFFFF;
                break;
            case 5:
                k.Num = file ? file->Attributes : folder->Attributes;
                break;
            case 6:
                k.ByDescription = true;
                k.Description = file ? file->Description : folder->Description;
                break;
            case 7:
            case 8:
            case 9:
                if (CompareEnv().ItemText) k.Text1 = CompareEnv().ItemText(item, key);
                break;
            default:
                break;
            }
        } else if (kind == ikDisk) {
            const auto* disk = static_cast<const TDiskRecord*>(item);
            switch (key) {
            case 0:
                k.Text1 = NodeText(item);
                break;
            case 1:
                k.Num = disk->MediaType;
                break;
            case 2:
                k.Text1 = QString::fromUtf8(disk->VolumeLabel.Chars, disk->VolumeLabel.Length);
                break;
            case 3:
                k.Num = GetDiskSpace(disk, dsCapacity);
                break;
            case 4:
                k.Num = GetDiskSpace(disk, dsFree);
                break;
            case 5:
                k.Num = OrderedBits(disk->LastUpdated);
                break;
            case 6:
                k.ByDescription = true;
                k.Description = disk->Description;
                break;
            default:
                break;
            }
        }
    } catch (...) {
        // A key that cannot be built stays empty for this record, so the
        // record still has one place in the order.
        TItemKey empty;
        empty.Group = k.Group;
        return empty;
    }
    return k;
}

// Whether a group's key compares texts first (the order MakeKey fills).
bool IsTextKey(int8_t group, uint8_t key) {
    switch (group) {
    case grFile:
    case grFolder:
        return key == 0 || key == 1 || (key >= 7 && key <= 9);
    case grDisk:
        return key == 0 || key == 2;
    default:
        return false;
    }
}

int Sign(int64_t a, int64_t b) {
    return a < b ? -1 : (a > b ? 1 : 0);
}

// The rules that no key and no reverse order changes: equal pointers are
// equal, nil entries last, the back record first. Returns 2 when they don't
// decide.
int FixedOrder(const TItemHeader* a, const TItemHeader* b) {
    if (a == b) return 0;
    if (!a) return 1;
    if (!b) return -1;
    const TItemHeader* back = CompareEnv().BackRecord;
    if (back && a == back) return -1;
    if (back && b == back) return 1;
    return 2;
}

} // namespace

uint8_t EffectiveSortKey(const TSortContext& context, const TItemHeader* item) {
    const int row = item && ItemKind(item->KindFlags) == ikDisk ? 1 : 0;
    const int column = context.SortColumn;
    switch (context.SortListKind) {
    case slkUserList:
        return column >= 0 && column < 8 ? UserListColumnIds[row][column] : NoSortKey;
    case slkSearchResults:
        return column >= 0 && column < 9 ? SearchColumnIds[row][column] : NoSortKey;
    default:
        return context.SortKey;
    }
}

int CompareTextLocale(const QString& a, const QString& b) {
    const int r = Collation().Compare(a, b);
    return r < 0 ? -1 : (r > 0 ? 1 : 0);
}

int CompareDescriptions(const char* a, const char* b) {
    const unsigned char* x = reinterpret_cast<const unsigned char*>(a ? a : "");
    const unsigned char* y = reinterpret_cast<const unsigned char*>(b ? b : "");
    auto upper = [](unsigned char c) { return c >= 'a' && c <= 'z' ? c - 32 : c; };
    for (;; ++x, ++y) {
        const int cx = upper(*x), cy = upper(*y);
        if (cx != cy) return cx < cy ? -1 : 1;
        if (!cx) return 0;
    }
}

int CompareItems(const TItemHeader* a, const TItemHeader* b, const TSortContext& context) {
    const int fixed = FixedOrder(a, b);
    if (fixed != 2) return fixed;
    // The key follows the first record's kind (disk row of a column map);
    // records of different kinds are ordered by kind before any key is read.
    const uint8_t key = EffectiveSortKey(context, a);
    const TItemKey ka = MakeKey(a, key), kb = MakeKey(b, key);
    int r = Sign(ka.Group, kb.Group);
    if (!r) r = Sign(ka.Num, kb.Num);
    if (!r) r = CompareTextLocale(ka.Text1, kb.Text1);
    if (!r) r = CompareTextLocale(ka.Text2, kb.Text2);
    if (!r && ka.ByDescription) r = CompareDescriptions(ka.Description, kb.Description);
    return context.SortReverse ? -r : r;
}

int CompareItems(const TItemHeader* a, const TItemHeader* b) {
    return CompareItems(a, b, SortContext());
}

bool SortItemList(std::vector<TItemHeader*>& list, const TSortContext& context,
                  const TIndexSorter& sorter) {
    const size_t n = list.size();
    if (n < 2) return true;
    // Keys of every record first, in one array and one block of collation
    // keys, so that the sort touches neither the records nor the heap.
    struct TPrepared {
        int64_t Num;
        uint64_t Prefix1;
        size_t Text1, Text2; // offsets into the key block; npos: none
        // A text key's bytes from Text1 on: its key, and for the extension
        // the name's key right behind it, each with its terminating zero.
        size_t TextBytes;
        const char* Description;
        int8_t Fixed; // 0 back record, 1 ordinary, 2 nil
        int8_t Group;
        bool ByDescription;
        bool TextKey; // the key is a text (its prefix stands for it)
    };
    constexpr size_t none = size_t(-1);
    std::vector<TPrepared> prepared(n);
    const TItemHeader* back = CompareEnv().BackRecord;
    // Prepares entries [from, to) with their text keys in an arena of their
    // own (offsets relative to it).
    auto prepare = [&](size_t from, size_t to, std::string& arena) {
        const TCollation& collation = Collation();
        // Column texts (disk name, media type, folder path) repeat from
        // record to record: each distinct one gets its key once, and the
        // records that show it share those bytes.
        QHash<QString, std::pair<size_t, size_t>> columnTexts;
        // Extensions repeat as well: the keys of recent ones are kept in a
        // small table (a hash of the text would cost what the key costs) and
        // copied, since the name's key must follow each one.
        struct TExtensionKey {
            QString Text;
            std::string Key;
        };
        std::array<TExtensionKey, 64> extensionKeys;
        for (size_t i = from; i < to; ++i) {
            const TItemHeader* item = list[i];
            TPrepared& p = prepared[i];
            p.Fixed = !item ? 2 : (back && item == back ? 0 : 1);
            TItemKey k;
            uint8_t key = NoSortKey;
            if (p.Fixed == 1) {
                key = EffectiveSortKey(context, item);
                k = MakeKey(item, key);
            }
            p.TextKey = IsTextKey(k.Group, key);
            p.Group = k.Group;
            p.Num = k.Num;
            p.Description = k.Description;
            p.ByDescription = k.ByDescription;
            p.Text1 = p.Text2 = none;
            p.Prefix1 = 0;
            p.TextBytes = 0;
            // A text key is kept even when empty, and the extension's name
            // follows it, so that the two read as one byte string.
            const bool pair = p.TextKey && key == 1 && p.Group != grDisk;
            if (p.TextKey && key >= 7 && key <= 9) {
                const auto known = columnTexts.constFind(k.Text1);
                if (known != columnTexts.cend()) {
                    std::tie(p.Text1, p.TextBytes) = known.value();
                    continue;
                }
                p.Text1 = arena.size();
                collation.AppendKey(k.Text1, arena);
                p.TextBytes = arena.size() - p.Text1;
                if (columnTexts.size() < 65536) columnTexts.insert(k.Text1, {p.Text1, p.TextBytes});
                continue;
            }
            if (pair) {
                p.Text1 = arena.size();
                const QString& text = k.Text1;
                const size_t hash =
                    text.isEmpty() ? 0 : text.front().unicode() * 7u + text.back().unicode();
                TExtensionKey& slot = extensionKeys[(hash + size_t(text.size())) % 64];
                if (!slot.Key.empty() && slot.Text == k.Text1) {
                    arena += slot.Key;
                } else {
                    collation.AppendKey(k.Text1, arena);
                    slot.Text = k.Text1;
                    slot.Key.assign(arena, p.Text1);
                }
            } else if (!k.Text1.isEmpty() || p.TextKey) {
                p.Text1 = arena.size();
                collation.AppendKey(k.Text1, arena);
            }
            if (!k.Text2.isEmpty() || pair) {
                p.Text2 = arena.size();
                collation.AppendKey(k.Text2, arena);
            }
            if (p.TextKey) p.TextBytes = arena.size() - p.Text1;
        }
    };
    // Collation keys of a big list are made on several threads, unless the
    // keys come from the window's item-text routine (not thread-safe).
    auto usesItemText = [&] {
        for (int row = 0; row < 2; ++row) {
            const int c = context.SortColumn;
            uint8_t id = context.SortKey;
            if (context.SortListKind == slkUserList)
                id = c >= 0 && c < 8 ? UserListColumnIds[row][c] : NoSortKey;
            else if (context.SortListKind == slkSearchResults)
                id = c >= 0 && c < 9 ? SearchColumnIds[row][c] : NoSortKey;
            if (id >= 7 && id <= 9) return true;
        }
        return false;
    };
    const size_t threads = n >= 65536 && !usesItemText()
                               ? std::clamp<size_t>(std::thread::hardware_concurrency(), 1, 4)
                               : 1;
    std::vector<std::string> arenas(threads);
    {
        std::vector<std::thread> workers;
        for (size_t t = 1; t < threads; ++t)
            workers.emplace_back(prepare, n * t / threads, n * (t + 1) / threads,
                                 std::ref(arenas[t]));
        prepare(0, n / threads, arenas[0]);
        for (std::thread& w : workers)
            w.join();
    }
    std::string keys = std::move(arenas[0]);
    for (size_t t = 1; t < threads; ++t) {
        const size_t base = keys.size();
        keys += arenas[t];
        arenas[t] = std::string();
        for (size_t i = n * t / threads; i < n * (t + 1) / threads; ++i) {
            TPrepared& p = prepared[i];
            if (p.Text1 != none) p.Text1 += base;
            if (p.Text2 != none) p.Text2 += base;
        }
    }
    const char* block = keys.data();
    // An empty text has no key of its own but stands for the collation's key
    // of the empty text, which a text of ignorable characters also has.
    std::string emptyKey;
    Collation().AppendKey(QString(), emptyKey);
    const uint64_t emptyPrefix = KeyPrefix(emptyKey.c_str());
    for (TPrepared& p : prepared)
        p.Prefix1 = p.Text1 != none ? KeyPrefix(block + p.Text1) : emptyPrefix;
    auto compareKeys = [block, &emptyKey](size_t a, size_t b) {
        const int r = std::strcmp(a == none ? emptyKey.c_str() : block + a,
                                  b == none ? emptyKey.c_str() : block + b);
        return r < 0 ? -1 : (r > 0 ? 1 : 0);
    };
    const bool reverse = context.SortReverse;
    const auto compare = [&](uint32_t i, uint32_t j) {
        if (i == j) return 0;
        const TPrepared& a = prepared[i];
        const TPrepared& b = prepared[j];
        if (a.Fixed != 1 || b.Fixed != 1) {
            if (a.Fixed != b.Fixed) return a.Fixed < b.Fixed ? -1 : 1;
            if (a.Fixed == 2 || list[i] == list[j]) return 0;
        }
        int r = Sign(a.Group, b.Group);
        if (!r) r = Sign(a.Num, b.Num);
        if (!r) {
            if (a.Prefix1 != b.Prefix1)
                r = a.Prefix1 < b.Prefix1 ? -1 : 1;
            else
                r = compareKeys(a.Text1, b.Text1);
        }
        if (!r) r = compareKeys(a.Text2, b.Text2);
        if (!r && a.ByDescription) r = CompareDescriptions(a.Description, b.Description);
        return reverse ? -r : r;
    };
    std::vector<uint32_t> order(n);
    bool complete = true;
    if (sorter) {
        for (size_t i = 0; i < n; ++i)
            order[i] = uint32_t(i);
        complete = sorter(order, compare);
    } else {
        // The sort moves 32-byte entries that hold a record's whole key: its
        // first 16 bytes (or the number) in two words, the rest by pointer,
        // so that most comparisons read no more than the two entries. Only
        // records of different groups, nil entries, the back record and keys
        // too long to hold go to the prepared keys.
        constexpr uint16_t Inexact = 0xFFFF; // the rest is too long to hold
        struct TSortEntry {
            uint64_t Major;  // Num with its sign bit flipped, or the key's first 8 bytes
            uint64_t Minor;  // the key's next 8 bytes
            const char* Key; // the key past those 16 bytes; nullptr for none
            uint32_t Index;
            uint16_t Length; // bytes at Key (text keys), or Inexact
            int8_t Fixed;
            int8_t Group;
        };
        // The two words of an entry: head in its top headBytes bytes (a rank,
        // or nothing), then the key of length bytes, zeros past its end; the
        // part of the key that does not fit stays behind the pointer.
        auto fillKey = [](TSortEntry& e, uint64_t head, size_t headBytes, const char* bytes,
                          size_t length) {
            const size_t inMajor = 8 - headBytes;
            e.Major = BytesPrefix(bytes, length) >> (8 * headBytes);
            if (headBytes) e.Major |= head << (8 * inMajor);
            e.Minor = length > inMajor ? BytesPrefix(bytes + inMajor, length - inMajor) : 0;
            const size_t used = inMajor + 8;
            if (length > used) {
                e.Key = bytes + used;
                e.Length = length - used < Inexact ? uint16_t(length - used) : Inexact;
            }
        };
        // Records of one group share one key (the column maps choose it by
        // kind), so whether it is a description is a property of the group.
        bool descriptionGroup[grNone + 1] = {};
        // By extension, a few distinct extension keys begin many keys. Each
        // is replaced by its rank among them (3 bytes), which leaves room in
        // the two words for 13 bytes of the name's key.
        constexpr size_t RankBytes = 3;
        std::vector<uint32_t> extensionRank;
        {
            std::unordered_map<uint64_t, uint32_t> shortIds; // keys of up to 8 bytes
            std::unordered_map<std::string_view, uint32_t> longIds;
            std::vector<std::string_view> distinct;
            auto idOf = [&](auto& ids, auto key, std::string_view extension) {
                const auto [at, added] = ids.try_emplace(key, uint32_t(distinct.size()));
                if (added) distinct.push_back(extension);
                return at->second;
            };
            for (size_t i = 0; i < n; ++i) {
                const TPrepared& p = prepared[i];
                if (!p.TextKey || p.Text2 == none) continue;
                if (extensionRank.empty()) extensionRank.resize(n);
                const std::string_view extension(block + p.Text1, p.Text2 - p.Text1);
                extensionRank[i] =
                    extension.size() <= 8
                        ? idOf(shortIds, BytesPrefix(extension.data(), extension.size()), extension)
                        : idOf(longIds, extension, extension);
            }
            if (distinct.size() < (size_t(1) << (8 * RankBytes))) {
                std::vector<uint32_t> byKey(distinct.size());
                std::iota(byKey.begin(), byKey.end(), 0);
                std::sort(byKey.begin(), byKey.end(),
                          [&](uint32_t a, uint32_t b) { return distinct[a] < distinct[b]; });
                std::vector<uint32_t> rankOf(distinct.size());
                for (uint32_t r = 0; r < byKey.size(); ++r)
                    rankOf[byKey[r]] = r;
                for (uint32_t& r : extensionRank)
                    r = rankOf[r];
            } else {
                extensionRank.clear(); // too many: the keys compare as they are
            }
        }
        std::vector<TSortEntry> entries(n);
        for (size_t i = 0; i < n; ++i) {
            const TPrepared& p = prepared[i];
            TSortEntry e{uint64_t(p.Num) ^ (uint64_t(1) << 63),
                         0,
                         nullptr,
                         uint32_t(i),
                         0,
                         p.Fixed,
                         p.Group};
            if (p.TextKey && p.Text2 != none && !extensionRank.empty()) {
                // The extension's rank, then the name's key.
                fillKey(e, extensionRank[i], RankBytes, block + p.Text2,
                        p.TextBytes - (p.Text2 - p.Text1));
            } else if (p.TextKey) {
                fillKey(e, 0, 0, block + p.Text1, p.TextBytes);
            } else if (p.ByDescription) {
                const char* rest = nullptr;
                e.Major = DescriptionPrefix(p.Description, rest);
                if (rest) e.Minor = DescriptionPrefix(rest, e.Key);
                if (p.Fixed == 1) descriptionGroup[p.Group] = true;
            }
            entries[i] = e;
        }
        complete = SortListCancellable(entries, [&](const TSortEntry& a, const TSortEntry& b) {
            if (a.Fixed != 1 || b.Fixed != 1 || a.Group != b.Group)
                return compare(a.Index, b.Index);
            int r = 0;
            if (a.Major != b.Major) {
                r = a.Major < b.Major ? -1 : 1;
            } else if (a.Minor != b.Minor) {
                r = a.Minor < b.Minor ? -1 : 1;
            } else if (descriptionGroup[a.Group]) {
                // Equal first bytes: both end there, or both go on.
                if (a.Key && b.Key) r = CompareDescriptions(a.Key, b.Key);
            } else if (a.Length == Inexact || b.Length == Inexact) {
                return compare(a.Index, b.Index);
            } else if (a.Length || b.Length) {
                // Keys end in a zero and hold no other, so keys that agree
                // on the shorter length are the same key.
                r = std::memcmp(a.Key, b.Key, std::min(a.Length, b.Length));
            }
            if (r == 0) return 0;
            r = r < 0 ? -1 : 1;
            return reverse ? -r : r;
        });
        for (size_t i = 0; i < n; ++i)
            order[i] = entries[i].Index;
    }
    std::vector<TItemHeader*> sorted(n);
    for (size_t i = 0; i < n; ++i)
        sorted[i] = list[order[i]];
    list.swap(sorted);
    return complete;
}

void ReverseItemList(std::vector<TItemHeader*>& list, const TItemHeader* backRecord) {
    ReverseList<TItemHeader*>(
        list, [backRecord](TItemHeader* const& item) { return backRecord && item == backRecord; });
}

// --- The main window's sort state and commands ---

namespace {
bool IsCatalogNode(const TTreeNode* node) {
    return node && node->Data && ItemKind(node->Data->KindFlags) == ikCatalog;
}
} // namespace

uint8_t GetSortKey(const TMainSortState& state, const TTreeNode* selected) {
    if (state.SortKeyOverride != NoSortKey) return state.SortKeyOverride;
    if (!selected) return 0;
    return IsCatalogNode(selected) ? state.DiskSortKey : state.FileSortKey;
}

void SetSortKey(TMainSortState& state, const TTreeNode* selected, uint8_t key) {
    if (!selected) return;
    (IsCatalogNode(selected) ? state.DiskSortKey : state.FileSortKey) = key;
}

TSortContext MainListContext(const TMainSortState& state, const TTreeNode* selected,
                             const void* list) {
    TSortContext context;
    context.SortKey = GetSortKey(state, selected);
    context.SortListKind = slkMainList;
    context.SortReverse = state.ReverseSort;
    context.SortedList = list;
    return context;
}

void SortTreeChildren(TMainSortState& state, const TSortHooks& hooks, TTreeNode* node) {
    if (!node || !hooks.SortNodeChildren) return;
    state.SortKeyOverride = IsCatalogNode(node) ? state.DiskSortKey : state.FileSortKey;
    TSortContext context = MainListContext(state, node, nullptr);
    SortContext() = context;
    hooks.SortNodeChildren(node, [context](TTreeNode* a, TTreeNode* b) {
        return CompareItems(a->Data, b->Data, context);
    });
    state.SortKeyOverride = NoSortKey;
}

void SortFileList(TMainSortState& state, const TSortHooks& hooks, bool fullSort) {
    if (!hooks.TreeNodeCount || hooks.TreeNodeCount() == 0 || !hooks.ListItems) return;
    std::vector<TItemHeader*>& items = hooks.ListItems();
    SetBusyState(QStringLiteral("Sorting %1 files, please wait...").arg(items.size()), 3);
    ProcessMessages();
    const bool disable = hooks.IsActiveWindow && hooks.IsActiveWindow() && hooks.SetWindowEnabled;
    if (disable) hooks.SetWindowEnabled(false);
    if (hooks.SaveSelection) hooks.SaveSelection();
    TTreeNode* selected = hooks.SelectedNode ? hooks.SelectedNode() : nullptr;
    if (fullSort) {
        const TSortContext context = MainListContext(state, selected, &items);
        SortContext() = context;
        SortItemList(items, context, hooks.Sorter);
    } else {
        ReverseItemList(items, CompareEnv().BackRecord);
    }
    if (hooks.RestoreSelection) hooks.RestoreSelection();
    if (disable) hooks.SetWindowEnabled(true);
    if (hooks.RepaintList) hooks.RepaintList();
    SortTreeChildren(state, hooks, selected);
    SetBusyState(QString(), 0);
}

namespace {
void Refresh(const TSortHooks& hooks) {
    if (hooks.UpdateSortCommands) hooks.UpdateSortCommands();
}

void ChangeKey(TMainSortState& state, const TSortHooks& hooks, uint8_t key) {
    TTreeNode* selected = hooks.SelectedNode ? hooks.SelectedNode() : nullptr;
    if (key == GetSortKey(state, selected)) {
        Refresh(hooks);
        return;
    }
    SetSortKey(state, selected, key);
    Refresh(hooks);
    SortFileList(state, hooks, true);
}
} // namespace

void ButtonSortClick(TMainSortState& state, const TSortHooks& hooks, int buttonTag) {
    ChangeKey(state, hooks, uint8_t(((buttonTag - 26) % 100 + 100) % 100));
}

void ButtonReverseSortClick(TMainSortState& state, const TSortHooks& hooks, bool& reverseButtonDown,
                            bool fromMenu) {
    if (fromMenu) reverseButtonDown = !reverseButtonDown;
    state.ReverseSort = reverseButtonDown;
    SortFileList(state, hooks, false);
}

void ListViewColumnClick(TMainSortState& state, const TSortHooks& hooks, int column, int rowCount) {
    if (column < 0) {
        if (hooks.ColumnSetup) hooks.ColumnSetup();
        return;
    }
    if (rowCount <= 0) return;
    TTreeNode* selected = hooks.SelectedNode ? hooks.SelectedNode() : nullptr;
    if (column != GetSortKey(state, selected)) {
        SetSortKey(state, selected, uint8_t(column));
        Refresh(hooks);
        SortFileList(state, hooks, true);
    } else {
        bool down = state.ReverseSort;
        ButtonReverseSortClick(state, hooks, down, true);
        Refresh(hooks);
    }
}

void MenuSortClick(TMainSortState& state, const TSortHooks& hooks, int menuTag) {
    TTreeNode* selected = hooks.SelectedNode ? hooks.SelectedNode() : nullptr;
    if (menuTag == GetSortKey(state, selected)) return;
    SetSortKey(state, selected, uint8_t(menuTag));
    SortFileList(state, hooks, true);
    Refresh(hooks);
}

void UpdateSortCommands(TMainSortState& state, const TTreeNode* selected, int rowCount,
                        TSortButtonsView& view) {
    view.Enabled = rowCount > 0;
    view.ReverseChecked = state.ReverseSort;
    const uint8_t key = GetSortKey(state, selected);
    view.ButtonDown = key <= 3 ? key : -1;
    view.MenuChecked = key <= 5 ? key : -1;
    UpdateSortButtons(state, selected, view);
}

void UpdateSortButtons(TMainSortState& state, const TTreeNode* selected, TSortButtonsView& view) {
    const int level = !selected || IsCatalogNode(selected) ? 1 : 0;
    view.LevelChanged = false;
    if (level == state.SortLevelShown) return;
    state.SortLevelShown = level;
    view.LevelChanged = true;
    view.Level = level;
    static const char* const fileItems[6] = {"Filename", "Extension", "Size",
                                             "Date",     "Time",      "Attributes"};
    static const char* const diskItems[6] = {"Disk Name", "Media Type", "Volume Label",
                                             "Capacity",  "Free Space", "Update Date"};
    for (int tag = 0; tag < 6; ++tag)
        view.MenuCaptions[tag] =
            QStringLiteral("Arrange by &") + QLatin1String(level ? diskItems[tag] : fileItems[tag]);
    // Each hint names the key its button really sorts by (keys 0 to 3).
    view.Hints[0] = QStringLiteral("Sort by Name");
    if (level) {
        view.Hints[1] = QStringLiteral("Sort by Media Type");
        view.Hints[2] = QStringLiteral("Sort by Volume Label");
        view.Hints[3] = QStringLiteral("Sort by Capacity");
    } else {
        view.Hints[1] = QStringLiteral("Sort by Extension");
        view.Hints[2] = QStringLiteral("Sort by Size");
        view.Hints[3] = QStringLiteral("Sort by Date");
    }
}
