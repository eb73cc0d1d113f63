// What the categories dialogs and the properties dialog compute, apart from
// their widgets: category numbering, the per-catalog backups of an editing
// round, removing references to deleted categories and flags, merging the
// categories and flags of several selected items, the category byte and
// description an item gets back, and the figures and pie slices of a disk
// and of a catalog. Headless: the dialogs show what these return.
#pragma once

#include "core/ItemRecords.h"

#include <QString>

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

class TTreeNode;

constexpr int MaxCategories = 31;
// A category added while the categories dialog is open carries this on top
// of its number until it is written into the catalog.
constexpr int NewCategoryMark = 128;

// The lowest number 1..31 that none of numbers uses (each may carry the
// new mark); 0 when all 31 are taken.
int LowestFreeCategoryNumber(const std::vector<int>& numbers);

// The state of one catalog when an editing round began, and what the round
// removed from it.
struct TCategoryBackup {
    TTreeNode* CatalogNode = nullptr;
    TCatalogRecord* Catalog = nullptr;
    std::vector<TCategory> SavedCategories;
    std::array<std::optional<std::string>, 3> SavedFlagNames;
    uint8_t SavedModified = 0;
    uint32_t RemovedCategories = 0; // bit n: category n was deleted
    std::array<bool, 3> RemoveFlag{};

    // Takes the removed category's number as the list keeps it (the new
    // mark is dropped before it indexes the set).
    void MarkRemoved(int listNumber);
    bool IsRemoved(int number) const;
    bool NeedsPurge() const;
};
TCategoryBackup MakeCategoryBackup(TTreeNode* catalogNode);
// Puts the catalog back as the backup found it (categories, flag names and
// its modified flag).
void RestoreCategoryBackup(const TCategoryBackup& backup);

// The dialog's list written into the catalog: numbers lose the new mark;
// empty flag names leave the flag unnamed. Marks the catalog modified.
struct TCategoryListEntry {
    QString Name;
    int Number = 0; // may carry NewCategoryMark
};
void CommitCategories(TCategoryBackup& backup, const std::vector<TCategoryListEntry>& list,
                      const std::array<QString, 3>& flagNames,
                      const std::array<bool, 3>& removeFlag);

// Removes from every file and folder of the catalog the categories and
// flags the backup names, loading folders and file lists that are not in
// memory and unloading again each file list it loaded and left unchanged.
// Refuses (false, nothing done) while a search runs.
struct TPurgeStats {
    int ListsLoaded = 0;
    int ListsUnloaded = 0;
    int RecordsChanged = 0;
};
bool PurgeRemovedReferences(const TCategoryBackup& backup, TPurgeStats* stats = nullptr);

// The category byte of a file or folder; nullptr for other records.
uint8_t* CategoryFlagsOf(TItemHeader* record);
// The description field of any record; nullptr when it has none.
// The catalog node an item belongs to (a file through its owner's node).
TTreeNode* CatalogNodeOfItem(const TItemHeader* record);
// The node whose disk changed when record changed (a file's owner).
TTreeNode* OwnerNodeOf(TItemHeader* record);

// The merged view of the selected items' categories and flags.
struct TSetCatEntry {
    QString Name;
    bool Partial = false; // missing from at least one catalog of the items
};
enum TFlagState : int { fsUnchecked = 0, fsChecked = 1, fsGrayed = 2 };
struct TSetCatModel {
    std::vector<TItemHeader*> Items;
    std::vector<TCatalogRecord*> Catalogs;
    // Entry 0 is "(no category selected)".
    std::vector<TSetCatEntry> Categories;
    std::vector<TSetCatEntry> Flags;
    std::vector<int> FlagStates;
    // -1 not known yet, 0 none, n > 0 the entry every item shares, -2 mixed.
    int CommonCategory = -1;
    bool AnyPartial() const;
};
TSetCatModel GatherSetCategory(const std::vector<TItemHeader*>& items);
// Applies the chosen category entry (its name; an empty name or entry 0 is
// "no category") and flag states to every item. category < 0: no category
// entry checked, categories stay as they are. Flags apply either way; a
// grayed flag keeps each item's own state. Marks changed disks modified.
void ApplySetCategory(const TSetCatModel& model, int categoryEntry,
                      const std::vector<int>& flagStates);

// The category byte a properties dialog hands back for a category number
// (0 none) and the flags 1..3 checked.
uint8_t ComposeCategoryFlags(int categoryNumber, const std::array<bool, 3>& flags);

// A description as it is stored: empty gives nothing; otherwise normalised
// and cut to the format's limit on a character boundary.
std::optional<std::string> StoredDescription(const QString& text);
// Writes back the edits of the properties dialog (nullopt: unchanged),
// marking the disk or catalog modified when something changed.
void ApplyPropertiesEdits(TItemHeader* record, std::optional<uint8_t> categoryFlags,
                          std::optional<QString> description);

// The disk-space figures of the advanced disk window and its pie.
struct TPieSlice {
    int Value = 0; // percent
    QString Label;
    uint32_t Rgb = 0; // 0xRRGGBB
};
struct TDiskSpaceFigures {
    double Capacity = 0; // bytes
    double Free = 0;
    double Used = 0;
    std::optional<int> UsedPercent; // nothing when the capacity is unknown
    std::vector<TPieSlice> Slices;
    QString Footer;
    QString LostText; // "Lost in File System:"
};
// inCatalog: the disk is catalogued (the lost space is only known then).
TDiskSpaceFigures DiskSpaceFigures(const TDiskRecord* disk, bool inCatalog);
// Bytes of the files and folders of a disk as its records hold them.
double DiskContentBytes(const TDiskRecord* disk);

// The compressed-size text of an archive member: packed size and ratio, or
// "(unknown)".
QString CompressedSizeText(uint32_t packed, uint32_t size);

// The media groups of the catalog sheet, in the order of its rows.
enum TMediaGroup { mgCdRom, mgHard, mgFloppy, mgRemovable, mgVirtual, mgOther, mgCount };
struct TCatalogGroup {
    int Count = 0;
    double Capacity = 0; // bytes
    double Used = 0;
};
struct TCatalogStats {
    std::array<TCatalogGroup, mgCount> Groups;
    int Disks = 0;
    double Capacity = 0;
    double Used = 0;
    int64_t Files = 0;
    int64_t Folders = 0;
};
int MediaGroupOf(const TDiskRecord* disk);
TCatalogStats CatalogStats(const TTreeNode* catalogNode);
// A row's text: the count, with " (total " + capacity + ")" unless 0.
QString CatalogGroupText(const TCatalogGroup& group);
