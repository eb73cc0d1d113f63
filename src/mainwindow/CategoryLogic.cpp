/*
 * Computes, apart from any widgets, what the categories dialogs and the properties dialog show and
 * write back. An editing round starts with MakeCategoryBackup, which copies a catalog's
 * categories, flag names and modified flag. CommitCategories writes the dialog's list into the
 * catalog and records what was removed, RestoreCategoryBackup undoes the round, and
 * PurgeRemovedReferences walks every disk and folder to clear bytes that point at removed
 * categories or flags. GatherSetCategory merges the items of several catalogs by name, and
 * ApplySetCategory maps those names back to each item's own catalog numbers. The figure functions
 * turn disk records into sizes, percentages and pie slices.
 */
#include "mainwindow/CategoryLogic.h"

#include "core/CatalogClose.h"
#include "core/CatalogFormat.h"
#include "core/CatalogHooks.h"
#include "core/CatalogReader.h"
#include "core/DescFiles.h"
#include "core/Media.h"
#include "core/TreeNode.h"
#include "core/Utils.h"
#include "core/WaitWindow.h"
#include "mainwindow/CatalogCommands.h"
#include "mainwindow/MainWindowHooks.h"

#include <algorithm>
#include <cmath>

namespace {

// A null record gives kind 0, which matches no kind below, so callers can pass missing node data
// without checking it first.
uint8_t KindOf(const TItemHeader* record) {
    return record ? ItemKind(record->KindFlags) : 0;
}

QString Utf8(std::string_view text) {
    return QString::fromUtf8(text.data(), qsizetype(text.size()));
}

// A null or empty stored name both count as an unnamed flag, so callers only have to test for
// nullopt.
std::optional<std::string> FlagName(const TCatalogRecord* catalog, int index) {
    const char* name = catalog->FlagNames[index];
    if (!name || !*name) return std::nullopt;
    return std::string(name);
}

// The number of a category name in a catalog; 0 when it has none so named.
int NumberOfName(const TCatalogRecord* catalog, const QString& name) {
    // Names are compared after decoding the stored UTF-8, and the first category with that name
    // wins.
    for (const TCategory& c : catalog->Categories)
        if (Utf8(c.Name) == name) return c.Number;
    return 0;
}

const TCategory* CategoryOfNumber(const TCatalogRecord* catalog, int number) {
    for (const TCategory& c : catalog->Categories)
        if (c.Number == number) return &c;
    return nullptr;
}

} // namespace

// Bit n of the 32-bit set stands for number n, and bit 0 is never set. Example: numbers {1, 2|128,
// 4} set bits 1, 2 and 4, so the result is 3. Numbers outside 1..31 are ignored.
int LowestFreeCategoryNumber(const std::vector<int>& numbers) {
    uint32_t used = 0;
    for (const int n : numbers) {
        const int number = n & ~NewCategoryMark;
        if (number >= 1 && number <= MaxCategories) used |= 1u << number;
    }
    for (int n = 1; n <= MaxCategories; ++n)
        if (!(used & (1u << n))) return n;
    return 0;
}

// Example: a new category listed as 5|128 = 133 sets bit 5. Deletions accumulate across calls
// until the backup is discarded.
void TCategoryBackup::MarkRemoved(int listNumber) {
    const int number = listNumber & ~NewCategoryMark;
    if (number >= 1 && number <= MaxCategories) RemovedCategories |= 1u << number;
}

bool TCategoryBackup::IsRemoved(int number) const {
    return number >= 1 && number <= MaxCategories && (RemovedCategories & (1u << number));
}

bool TCategoryBackup::NeedsPurge() const {
    return RemovedCategories != 0 || RemoveFlag[0] || RemoveFlag[1] || RemoveFlag[2];
}

// The node's Data is cast without a check, so catalogNode must be a catalog node.
// RemovedCategories and RemoveFlag start empty.
TCategoryBackup MakeCategoryBackup(TTreeNode* catalogNode) {
    TCategoryBackup b;
    b.CatalogNode = catalogNode;
    b.Catalog = static_cast<TCatalogRecord*>(catalogNode->Data);
    b.SavedCategories = b.Catalog->Categories;
    for (int i = 0; i < 3; ++i)
        b.SavedFlagNames[size_t(i)] = FlagName(b.Catalog, i);
    b.SavedModified = b.Catalog->Modified;
    return b;
}

void RestoreCategoryBackup(const TCategoryBackup& backup) {
    TCatalogRecord* catalog = backup.Catalog;
    catalog->Categories = backup.SavedCategories;
    for (int i = 0; i < 3; ++i) {
        const auto& saved = backup.SavedFlagNames[size_t(i)];
        // A saved nullopt writes an empty view, which returns the flag to unnamed.
        SetRecordText(catalog->FlagNames[i], saved ? std::string_view(*saved) : std::string_view());
    }
    // The catalog's own flag, without the command refresh a change would
    // bring: nothing is left changed.
    catalog->Modified = backup.SavedModified;
    hooks::UpdateCommands();
}

void CommitCategories(TCategoryBackup& backup, const std::vector<TCategoryListEntry>& list,
                      const std::array<QString, 3>& flagNames,
                      const std::array<bool, 3>& removeFlag) {
    TCatalogRecord* catalog = backup.Catalog;
    // The catalog's categories are rebuilt in list order, so the list fully replaces them. The &
    // 127 drops NewCategoryMark: for example, 131 is stored as 3.
    catalog->Categories.clear();
    for (const TCategoryListEntry& e : list) {
        const std::string name = e.Name.toStdString();
        catalog->Categories.push_back(
            {std::string(CutAtCharBoundary(name, MaxNameBytes)), uint8_t(e.Number & 127)});
    }
    for (int i = 0; i < 3; ++i) {
        const std::string name = flagNames[size_t(i)].toStdString();
        SetRecordText(catalog->FlagNames[i], CutAtCharBoundary(name, MaxNameBytes));
    }
    // RemoveFlag is replaced, while RemovedCategories is left as it is, so category deletions from
    // earlier calls still reach the purge.
    backup.RemoveFlag = removeFlag;
    SetCatalogModified(backup.CatalogNode, true);
}

// ---------------------------------------------------------------------------
// Removing references

namespace {

// Holds a reference to the backup, so the backup must outlive the walk.
struct TPurge {
    const TCategoryBackup& Backup;
    TPurgeStats Stats;

    // True when the record changed.
    bool Visit(TItemHeader* record) {
        // Only files and folders have a category byte. Other records are left as they are and
        // report no change.
        uint8_t* flags = CategoryFlagsOf(record);
        if (!flags) return false;
        uint8_t value = *flags;
        // A removed category clears the whole category field but keeps the flag bits. Each flag
        // whose RemoveFlag entry is set is cleared separately.
        if (Backup.IsRemoved(value & CategoryMask)) value &= uint8_t(~CategoryMask);
        for (int f = 0; f < 3; ++f)
            if (Backup.RemoveFlag[size_t(f)]) value &= uint8_t(~(UserFlag1 << f));
        // The record is written and counted only when its byte really changed.
        if (value == *flags) return false;
        *flags = value;
        ++Stats.RecordsChanged;
        return true;
    }

    // Walks recursively, going through disk and folder nodes only. Files are reached through each
    // node's record chain rather than as tree nodes.
    void Walk(TTreeNode* node) {
        TItemHeader* record = node->Data;
        const uint8_t kind = KindOf(record);
        if (kind != ikDisk && kind != ikFolder) return;
        // A reference is taken so that the test after LoadFileList sees the value that loading
        // updated.
        uint8_t& filesLoaded = kind == ikDisk ? static_cast<TDiskRecord*>(record)->FilesLoaded
                                              : static_cast<TFolderRecord*>(record)->FilesLoaded;
        try {
            // Subfolders are loaded so that the child loop below has nodes to walk. A failed load
            // still lets the walk go on.
            if (kind == ikFolder) LoadSubfolders(node, false, false);
        } catch (const std::exception&) {
            // A damaged folder section: the folders read so far are purged.
        }
        bool loadedHere = false;
        if (filesLoaded == 0) {
            try {
                LoadFileList(node);
            } catch (const std::exception&) {
            }
            // A catalog never saved has nothing to read: what is in memory
            // is all there is, and it stays.
            loadedHere = filesLoaded != 0;
            if (loadedHere) ++Stats.ListsLoaded;
        }
        // Visits the node's own record first, then each file of the chain hanging off its Next.
        bool changed = Visit(record);
        bool listChanged = false;
        for (TFileRecord* f = record->Next; f; f = f->Next)
            listChanged |= Visit(f);
        changed |= listChanged;
        // Any change in the node or its files marks its disk modified.
        if (changed) SetDiskModified(node, true);
        // Only what this walk read and left as it was goes again, so that a
        // whole catalog never has to sit in memory at once.
        if (loadedHere && !listChanged) {
            FreeRecordChain(node, false, true);
            ++Stats.ListsUnloaded;
        }
        // The children are walked after this node's list may have been freed, so at most one
        // loaded list per level of depth stays in memory from this walk.
        for (TTreeNode* child : node->Children())
            Walk(child);
    }
};

} // namespace

// The wait window and busy state are set up before the walk, and tree updates are locked only for
// its length.
bool PurgeRemovedReferences(const TCategoryBackup& backup, TPurgeStats* stats) {
    if (SearchInProgress()) return false;
    TTreeNode* catalogNode = backup.CatalogNode;
    TWaitWindowGuard wait(QStringLiteral("Updating categories and flags..."), true, false);
    WaitUI().SetWaitProgressMax(catalogNode->Count());
    SetBusyState(QStringLiteral("Updating categories and flags, please wait..."), 3);
    hooks::LockUpdates(true);
    // The statistics start at zero and are copied out only when the caller asked for them.
    TPurge purge{backup, {}};
    for (TTreeNode* disk : catalogNode->Children()) {
        purge.Walk(disk);
        WaitUI().AdvanceWaitProgress(1);
    }
    hooks::LockUpdates(false);
    SetBusyState(QString(), 0);
    if (stats) *stats = purge.Stats;
    return true;
}

// ---------------------------------------------------------------------------
// Items

uint8_t* CategoryFlagsOf(TItemHeader* record) {
    switch (KindOf(record)) {
    case ikFile:
        return &static_cast<TFileRecord*>(record)->CategoryFlags;
    case ikFolder:
        return &static_cast<TFolderRecord*>(record)->CategoryFlags;
    default:
        return nullptr;
    }
}

TTreeNode* CatalogNodeOfItem(const TItemHeader* record) {
    // Follows the record's own node up to its catalog node. A null record or a record without a
    // node gives nullptr.
    return record && record->Node ? CatalogNodeOf(record->Node) : nullptr;
}

TTreeNode* OwnerNodeOf(TItemHeader* record) {
    return record ? record->Node : nullptr;
}

// Entry 0, the "(no category selected)" placeholder, is skipped because it is never marked
// partial.
bool TSetCatModel::AnyPartial() const {
    for (size_t i = 1; i < Categories.size(); ++i)
        if (Categories[i].Partial) return true;
    for (const TSetCatEntry& e : Flags)
        if (e.Partial) return true;
    return false;
}

// Items whose catalog can't be found are dropped, so Items may be shorter than the input.
// Categories are merged by name, and lookups start at 1 so a real category never matches the
// placeholder.
TSetCatModel GatherSetCategory(const std::vector<TItemHeader*>& items) {
    TSetCatModel m;
    m.Categories.push_back({QStringLiteral("(no category selected)"), false});
    auto findEntry = [](const std::vector<TSetCatEntry>& list, const QString& name, size_t from) {
        for (size_t i = from; i < list.size(); ++i)
            if (list[i].Name == name) return int(i);
        return -1;
    };
    for (TItemHeader* item : items) {
        TTreeNode* catalogNode = CatalogNodeOfItem(item);
        TCatalogRecord* catalog = catalogNode ? CatalogRecordOf(catalogNode) : nullptr;
        if (!catalog) continue;
        m.Items.push_back(item);
        if (std::find(m.Catalogs.begin(), m.Catalogs.end(), catalog) == m.Catalogs.end())
            m.Catalogs.push_back(catalog);
        const uint8_t* field = CategoryFlagsOf(item);
        const uint8_t value = field ? *field : 0;
        for (const TCategory& c : catalog->Categories)
            if (findEntry(m.Categories, Utf8(c.Name), 1) < 0)
                m.Categories.push_back({Utf8(c.Name), false});
        // CommonCategory moves from -1 to the first item's entry, or to 0 when that item has no
        // known category, and becomes -2 on any disagreement. Example: item A is in "Docs" (entry
        // 1) and item B has none, so the value goes -1 → 1 → -2.
        const TCategory* own = CategoryOfNumber(catalog, value & CategoryMask);
        if (!own) {
            if (m.CommonCategory == -1)
                m.CommonCategory = 0;
            else if (m.CommonCategory > 0)
                m.CommonCategory = -2;
        } else {
            const int index = findEntry(m.Categories, Utf8(own->Name), 1);
            if (m.CommonCategory == -1)
                m.CommonCategory = index;
            else if (m.CommonCategory != index)
                m.CommonCategory = -2;
        }
        // Flags are merged by name, and Flags and FlagStates stay parallel. The first item's bit
        // sets the state, and a later item that differs grays it: for example, checked then
        // unchecked gives fsGrayed.
        for (int f = 0; f < 3; ++f) {
            const std::optional<std::string> name = FlagName(catalog, f);
            if (!name) continue;
            const int state = (value & (UserFlag1 << f)) ? fsChecked : fsUnchecked;
            const int at = findEntry(m.Flags, Utf8(*name), 0);
            if (at < 0) {
                m.Flags.push_back({Utf8(*name), false});
                m.FlagStates.push_back(state);
            } else if (m.FlagStates[size_t(at)] != state) {
                m.FlagStates[size_t(at)] = fsGrayed;
            }
        }
    }
    // With no usable items, the dialog starts at "no category".
    if (m.CommonCategory == -1) m.CommonCategory = 0;
    // A category entry is partial when some catalog lacks a category of that name. A flag entry is
    // partial when none of a catalog's three flags carries that name.
    for (TCatalogRecord* catalog : m.Catalogs) {
        for (size_t i = 1; i < m.Categories.size(); ++i)
            if (NumberOfName(catalog, m.Categories[i].Name) == 0) m.Categories[i].Partial = true;
        for (TSetCatEntry& e : m.Flags) {
            bool named = false;
            for (int f = 0; f < 3; ++f)
                named |= FlagName(catalog, f) && Utf8(*FlagName(catalog, f)) == e.Name;
            if (!named) e.Partial = true;
        }
    }
    return m;
}

// The entry's name is looked up in each item's own catalog, so one entry can stand for different
// numbers in different catalogs. A name missing from a catalog gives 0 and clears that item's
// category.
void ApplySetCategory(const TSetCatModel& model, int categoryEntry,
                      const std::vector<int>& flagStates) {
    for (TItemHeader* item : model.Items) {
        uint8_t* field = CategoryFlagsOf(item);
        if (!field) continue;
        TCatalogRecord* catalog = CatalogRecordOf(CatalogNodeOfItem(item));
        if (!catalog) continue;
        uint8_t value = *field;
        if (categoryEntry >= 0) {
            const int number =
                categoryEntry == 0 || size_t(categoryEntry) >= model.Categories.size()
                    ? 0
                    : NumberOfName(catalog, model.Categories[size_t(categoryEntry)].Name);
            value = uint8_t((value & ~CategoryMask) | (number & CategoryMask));
        }
        // Only entries present in both the model and flagStates are applied. Every flag slot of
        // the catalog with a matching name follows the entry's state.
        for (size_t e = 0; e < model.Flags.size() && e < flagStates.size(); ++e) {
            if (flagStates[e] == fsGrayed) continue;
            for (int f = 0; f < 3; ++f) {
                const std::optional<std::string> name = FlagName(catalog, f);
                if (!name || Utf8(*name) != model.Flags[e].Name) continue;
                const uint8_t bit = uint8_t(UserFlag1 << f);
                value = flagStates[e] == fsChecked ? uint8_t(value | bit) : uint8_t(value & ~bit);
            }
        }
        // The disk is marked modified only for items whose byte actually changed.
        if (value != *field) {
            *field = value;
            SetDiskModified(OwnerNodeOf(item), true);
        }
    }
}

// Example: category 3 with flags {true, false, true} gives 3 | UserFlag1 | (UserFlag1 << 2).
uint8_t ComposeCategoryFlags(int categoryNumber, const std::array<bool, 3>& flags) {
    uint8_t value = uint8_t(categoryNumber & CategoryMask);
    for (int f = 0; f < 3; ++f)
        if (flags[size_t(f)]) value |= uint8_t(UserFlag1 << f);
    return value;
}

// Text that becomes empty after line normalisation also gives nullopt, so it is stored as no
// description.
std::optional<std::string> StoredDescription(const QString& text) {
    if (text.isEmpty()) return std::nullopt;
    const std::string bytes = NormalizeLines(text).toStdString();
    if (bytes.empty()) return std::nullopt;
    return std::string(CutAtCharBoundary(bytes, MaxLongStrBytes));
}

// The category byte and the description are applied independently. A description equal to the
// current text changes nothing and marks nothing modified.
void ApplyPropertiesEdits(TItemHeader* record, std::optional<uint8_t> categoryFlags,
                          std::optional<QString> description) {
    if (!record) return;
    TTreeNode* owner = OwnerNodeOf(record);
    if (uint8_t* field = CategoryFlagsOf(record);
        field && categoryFlags && *field != *categoryFlags) {
        *field = *categoryFlags;
        SetDiskModified(owner, true);
    }
    char** field = DescriptionField(record);
    if (!field || !description || *description == Utf8(RecordText(*field))) return;
    const std::optional<std::string> stored = StoredDescription(*description);
    SetRecordText(*field, stored ? std::string_view(*stored) : std::string_view());
    // The owner's mark tells that one of its files has a description.
    if (KindOf(record) == ikFile && owner && owner->Data) RecomputeDescribedFlag(owner->Data);
    // A catalog's own description marks the catalog modified. Any other record marks its owner's
    // disk modified.
    if (KindOf(record) == ikCatalog)
        SetCatalogModified(owner, true);
    else
        SetDiskModified(owner, true);
}

// ---------------------------------------------------------------------------
// Figures

double DiskContentBytes(const TDiskRecord* disk) {
    // Sums the sizes of the disk's own file chain and adds the Size of each folder node directly
    // under the disk, scaled as shown. Deeper folders are not visited.
    double bytes = 0;
    for (const TFileRecord* f = disk->Next; f; f = f->Next)
        bytes += f->FileSize();
    if (disk->Node)
        for (const TTreeNode* child : disk->Node->Children())
            if (KindOf(child->Data) == ikFolder)
                bytes += double(static_cast<const TFolderRecord*>(child->Data)->Size) / 10000.0;
    return bytes;
}

// Example: a capacity of 1000 with 250 free gives Used 750 and p = 75, so the slices are Free 25
// and Used 75. A share of 0 gets no slice, so a full disk shows only the Used slice.
TDiskSpaceFigures DiskSpaceFigures(const TDiskRecord* disk, bool inCatalog) {
    TDiskSpaceFigures d;
    d.Capacity = std::max(0.0, double(GetDiskSpace(disk, dsCapacity)) / 10000.0);
    // A free space above the capacity (a damaged record) counts as all free.
    d.Free = std::clamp(double(GetDiskSpace(disk, dsFree)) / 10000.0, 0.0, d.Capacity);
    d.Used = d.Capacity - d.Free;
    if (d.Capacity > 0) {
        const int p = std::clamp(int(std::lround(d.Used * 100.0 / d.Capacity)), 0, 100);
        d.UsedPercent = p;
        if (p < 100) d.Slices.push_back({100 - p, "Free: " + FormatSize(d.Free), 0x00D200});
        if (p > 0) d.Slices.push_back({p, "Used: " + FormatSize(d.Used), 0xFF0000});
        d.Footer = "Total capacity: " + FormatSize(d.Capacity);
    } else {
        d.Footer = QStringLiteral("Total capacity: (unknown)");
    }
    d.LostText = QStringLiteral("(unknown)");
    // Lost space is shown only when ScanFlags bit 0 is clear, the disk is catalogued, it is not
    // virtual and its capacity is known. A negative difference keeps "(unknown)".
    if (!(disk->ScanFlags & 1) && inCatalog && !(disk->KindFlags & kfVirtual) && d.Capacity > 0) {
        const double lost = d.Used - DiskContentBytes(disk);
        if (lost >= 0) d.LostText = FormatSize(lost);
    }
    return d;
}

// Example: packed 300 with size 1000 gives the formatted size followed by "(ratio: 30 %)". Packed
// 0 gives "(unknown)".
QString CompressedSizeText(uint32_t packed, uint32_t size) {
    if (packed == 0) return QStringLiteral("(unknown)");
    QString text = FormatSize(packed);
    // An empty member has no ratio to show.
    if (size > 0)
        text += "  (ratio: " + QString::number(std::lround(double(packed) * 100.0 / size)) + " %)";
    return text;
}

// The virtual flag wins over any media type. Types not listed here fall into mgOther.
int MediaGroupOf(const TDiskRecord* disk) {
    if (disk->KindFlags & kfVirtual) return mgVirtual;
    switch (disk->MediaType) {
    case 10:
        return mgCdRom;
    case 5:
        return mgHard;
    case 0:
    case 1:
    case 2:
    case 3:
    case 4:
    case 7:
    case 9:
        return mgFloppy;
    case 13:
        return mgRemovable;
    default:
        return mgOther;
    }
}

// A null node gives all zeros. Children that are not disks are skipped. Each disk adds to its
// media group and to the catalog totals.
TCatalogStats CatalogStats(const TTreeNode* catalogNode) {
    TCatalogStats s;
    if (!catalogNode) return s;
    for (const TTreeNode* node : catalogNode->Children()) {
        if (KindOf(node->Data) != ikDisk) continue;
        const auto* disk = static_cast<const TDiskRecord*>(node->Data);
        TCatalogGroup& g = s.Groups[size_t(MediaGroupOf(disk))];
        const double capacity = double(GetDiskSpace(disk, dsCapacity)) / 10000.0;
        const double used = double(GetDiskSpace(disk, dsUsed)) / 10000.0;
        ++g.Count;
        g.Capacity += capacity;
        g.Used += used;
        ++s.Disks;
        s.Capacity += capacity;
        s.Used += used;
        s.Files += disk->TotalFiles;
        s.Folders += disk->TotalFolders;
    }
    return s;
}

// Example: a count of 0 gives just "0", while a count of 2 gives "2 (total " followed by the
// formatted capacity and ")".
QString CatalogGroupText(const TCatalogGroup& group) {
    QString text = QString::number(group.Count);
    if (group.Count != 0) text += " (total " + FormatSize(group.Capacity) + ")";
    return text;
}
