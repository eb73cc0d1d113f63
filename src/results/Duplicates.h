// The duplicate search's grouping: candidates collected by the search
// worker are keyed by exactly the checked keys, sorted once, and every run
// of two or more equal records becomes a group. The sort splits the keys by
// their bytes until the parts fit the processor's cache, and a run of equal
// keys is walked once, whatever the data.
//
// Keys are computed when a record is added (the caller holds whatever
// guards the records then); Sort reads only the keys, so it may run while
// others use the records; Emit reads records again only to confirm names
// and compare disks.
#pragma once

#include <cstdint>
#include <functional>
#include <string_view>
#include <vector>

struct TItemHeader;

struct TDuplicateKeys {
    bool Name = true, Size = true, Attributes = false, Date = false;
    // Files inside archives are not candidates (the archives themselves are).
    bool SkipArchiveContents = true;
    bool Any() const { return Name || Size || Attributes || Date; }
};

// First-character bucket of a name: 0-25 for "A" to "Z" (either case), 26
// for a digit, 27 for anything else.
int DuplicateBucket(std::string_view name);

// A record's name as the duplicate search reads it: a file's name, a
// folder's or a disk's node text.
std::string_view DuplicateName(const TItemHeader* record);

// Whether two records are the same by keys (files and folders), or the same
// disk (serial number, label, compatible media, capacity).
bool SameDuplicateItems(const TItemHeader* a, const TItemHeader* b, const TDuplicateKeys& keys);

class TDuplicateGrouper {
public:
    explicit TDuplicateGrouper(const TDuplicateKeys& keys) : m_keys(keys) {}

    // Files, folders and disks; anything else is ignored.
    void Add(TItemHeader* record);
    size_t Count() const { return m_order.size(); }
    // Orders the candidates by bucket (only when "Name" is a key) and keys.
    void Sort();
    // Hands every group, in order, to group. stop is polled between runs
    // (true: stop; false is returned); progress gets the candidates
    // handled, in chunks.
    bool Emit(const std::function<bool()>& stop,
              const std::function<void(const std::vector<TItemHeader*>&)>& group,
              const std::function<void(int64_t)>& progress = {});

private:
    // 32 bytes; the record itself rather than its index, so that the
    // grouping reaches it in one step.
    struct TKey {
        uint64_t NameHash;
        int64_t Size;
        TItemHeader* Record;
        uint32_t Date;
        uint8_t Bucket;
        uint8_t Class; // 0 file or folder, 1 disk
        uint8_t Attributes;
    };
    static bool SameKey(const TKey& a, const TKey& b);
    static uint8_t KeyByte(const TKey& key, int i);
    static int FirstDifference(const TKey& a, const TKey& b);
    static void SortRange(TKey* first, TKey* last, TKey* spare, int from);
    void EmitRun(size_t begin, size_t end,
                 const std::function<void(const std::vector<TItemHeader*>&)>& group);

    TDuplicateKeys m_keys;
    std::vector<TKey> m_order;
    std::vector<TItemHeader*> m_group;
    std::vector<TItemHeader*> m_run;
};
