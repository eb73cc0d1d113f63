// The program's settings: one plain value that every subsystem reads through
// Settings(), and the store that loads it from and saves it to the registry
// (packed bit-field words, fonts, description-source order, toolbar layout,
// archive kinds, strings and folders).
//
// The store sits below the catalog core because the core reads settings.
// What it needs of windows (the main toolbar's buttons, the default fonts)
// it gets through the hooks of SettingsHooks.h.
#pragma once

#include <QString>
#include <QStringList>

#include <array>
#include <cstdint>
#include <vector>

inline constexpr uint8_t SettingsRevision = 2;

// Default words of the packed values when the key exists but a value does not.
inline constexpr uint32_t DefaultSettingsWord = 0x315CAEA2;
inline constexpr uint32_t DefaultAdvSettingsWord = 0x0005078F;
inline constexpr uint32_t DefaultSettings2Word = 1;
inline constexpr uint32_t DefaultArchiveSupportWord = 0xFFFF;

// Font slots.
enum TFontSlot : int {
    fsTreeFont = 0,
    fsListFont = 1,
    fsPropertiesDescFont = 2,
    fsDescFileFont = 3,
    fsDescTipFont = 4,
    fsViewerFont = 5,
    FontSlotCount = 6,
};

// Font style bits.
enum : uint8_t { fsBold = 1, fsItalic = 2, fsUnderline = 4, fsStrikeOut = 8 };

// The largest font height taken from the stored settings, in pixels or
// cell height: a height past it is read as this one, so that no stored
// value can overflow where fonts are made.
constexpr int32_t MaxFontHeight = 1000;

struct TFontSetting {
    uint8_t UseCustom = 0; // 1: the stored font is used, 0: the default font
    int32_t Height = 0;    // negative: character height in pixels
    uint8_t Style = 0;     // fsBold | fsItalic | fsUnderline | fsStrikeOut
    QString Name;          // at most 255 bytes when stored
    bool operator==(const TFontSetting&) const = default;
};

// Description sources, by id.
enum TDescSource : uint8_t {
    dsFileIdDiz = 0,
    dsFilesBbs = 1,
    dsDescriptIon = 2,
    dsArchiveComment = 3,
    DescSourceCount = 4,
};

// One item of the description-source priority list.
struct TDescSourceItem {
    uint8_t Id = 0;
    bool Checked = false;
    bool operator==(const TDescSourceItem&) const = default;
};

// Texts of the four source items ("FILE_ID.DIZ" ...), by id.
QString DescSourceText(int id);

// One entry of the main toolbar layout.
enum TToolbarEntryKind : uint8_t { tekButton = 0, tekSeparator = 1, tekDivider = 2 };
struct TToolbarEntry {
    uint8_t Kind = tekButton;
    uint8_t Tag = 0; // the button's Tag (1..254) for tekButton
    bool operator==(const TToolbarEntry&) const = default;
};

enum TToolbarDock : int { tdTop = 0, tdBottom = 1, tdLeft = 2, tdRight = 3 };
enum TExtractedFilesRemoval : int { efrAsk = 0, efrRemove = 1, efrLeave = 2 };
enum TFileDoubleClickAction : int {
    fdcNone = -1, // nothing chosen; also any stored value above 4
    fdcNothing = 0,
    fdcProperties = 1,
    fdcExplorer = 2,
    fdcLaunch = 3,
    fdcView = 4,
};

inline constexpr int ArchiveKindCount = 14; // archive types 1..14

// Ranges of the adjustable values.
inline constexpr int MinButtonSize = 0, MaxButtonSize = 7;
inline constexpr int MinDescTipDelay = 0, MaxDescTipDelay = 15; // tenths of a second
inline constexpr int MinDescTipHideDelay = 0, MaxDescTipHideDelay = 15;
inline constexpr int MinDescSearchDepth = 1, MaxDescSearchDepth = 8;
inline constexpr int MinTruncateLines = 1, MaxTruncateLines = 15;
inline constexpr int MinAutoSaveInterval = 2, MaxAutoSaveInterval = 240;

// The settings; the initial values are the design state (what holds when
// the user has no settings at all).
struct TSettings {
    // "Settings"
    int ButtonSize = 2;
    int ToolbarDock = tdTop;
    bool ToolbarVisible = true;
    bool ToolbarFloating = false;
    bool BrowseInsideArchives = true;
    bool ShowParentFolderItem = true;
    bool ShowDescriptionTips = true;
    bool ShowStatusBar = true;
    bool AutoloadOnStartup = false;
    bool ShowTipsAtStartup = true;
    bool DescSearchSubfolders = false;
    int DescTipDelay = 12;
    int DescTipHideDelay = 5;
    int DescSearchDepth = 2;
    bool TruncateDescriptions = false;
    int TruncateDescriptionLines = 3;
    // "AdvSettings"
    bool KeepCurrentDescriptions = true;
    bool KeepOldDiskName = true;
    bool SkipHiddenFiles = true;
    bool SkipHiddenFolders = true;
    bool AutoSaveCatalogs = true;
    int AutoSaveInterval = 15;
    bool SkipRecycleBin = true;
    bool SortArchivesAsFolders = true;
    bool OldStyleButtons = false;
    int FileDoubleClickAction = fdcNone; // 0..4, else nothing chosen
    int ExtractedFilesRemoval = efrAsk;
    bool RestoreArchiveFolders = false;
    bool EjectMediaAfterScan = true;
    bool ArchiveDescriptionsOnly = false;
    bool ArchiveQuickScan = false;
    bool AllowSerialChange = true;
    bool AskBeforeSerialChange = true;
    bool FormattedSizes = true;
    bool CreateBackupFiles = true;
    bool UseExternalViewer = false;
    // "Settings2"
    bool ShowShortcutsInTooltips = true;
    bool ShortFilenameParams = false;
    bool DisableSmoothExpand = true;
    // "ArchiveSupport": entry t-1 for archive type t
    std::array<bool, ArchiveKindCount> ArchiveSupport = {true, true, true, true, true, true, true,
                                                         true, true, true, true, true, true, true};
    // Strings
    QStringList AutoloadCatalogs;
    QStringList DescFileMasks;
    QString TempFolder;
    QString CatalogFolder;
    QString ExternalViewer;
    // The main toolbar layout: used entries, one divider, unused buttons.
    std::vector<TToolbarEntry> ToolbarEntries;
    std::array<TFontSetting, FontSlotCount> FontSlots;
    // The description sources in priority order with their checks.
    std::array<TDescSourceItem, DescSourceCount> ImportDescList = {
        TDescSourceItem{dsFileIdDiz, false}, TDescSourceItem{dsDescriptIon, false},
        TDescSourceItem{dsFilesBbs, false}, TDescSourceItem{dsArchiveComment, false}};

    // Position of a source id in ImportDescList, -1 when absent.
    int DescSourceIndex(int id) const;
    // The source id at a position, 255 when none.
    uint8_t DescSourceAt(int position) const;
    bool DescSourceEnabled(int id) const;
    void SetDescSourceEnabled(int id, bool enabled);
    // Archive type 1..14 looked into when scanning.
    bool ArchiveKindEnabled(int archiveType) const;

    bool operator==(const TSettings&) const = default;
};

// The packed words, composed from and decoded into the settings. Values
// are clamped to their ranges so that no field spills into its neighbour.
uint32_t ComposeSettingsWord(const TSettings& s);
uint32_t ComposeAdvSettingsWord(const TSettings& s);
uint32_t ComposeSettings2Word(const TSettings& s);
uint32_t ComposeArchiveSupportWord(const TSettings& s);
void DecodeSettingsWord(uint32_t word, TSettings& s);
void DecodeAdvSettingsWord(uint32_t word, TSettings& s);
void DecodeSettings2Word(uint32_t word, TSettings& s);
void DecodeArchiveSupportWord(uint32_t word, TSettings& s);

// A font value: Height (4), Style (1), name length n (1), n name bytes and
// one trailing byte. Decoding fails on a value too short for its name.
QByteArray EncodeFontValue(const TFontSetting& font);
bool DecodeFontValue(const QByteArray& bytes, TFontSetting& font);

// Comma text of a string list: items with spaces, commas or quotes are
// quoted; parsing splits on commas and on unquoted blanks.
QString ToCommaText(const QStringList& items);
QStringList FromCommaText(const QString& text);

// Linux counterparts of the default places.
QString DefaultTempFolder();     // the system's temporary folder
QString DefaultCatalogFolder();  // the user's documents folder
QString DefaultExternalViewer(); // the desktop's opener of a file by its type

class TSettingsStore {
public:
    // registryFile: the QSettings file; empty for the program's registry.
    explicit TSettingsStore(const QString& registryFile = {});

    const TSettings& Current() const { return m_settings; }
    // Replaces the settings (the options dialog's Apply); marks them
    // modified when they differ.
    void Assign(const TSettings& settings);
    // Changes settings in place and marks them modified.
    TSettings& Edit() {
        Modified = true;
        return m_settings;
    }

    // Resets fonts and folders, then reads everything that can be read; a
    // value that cannot be read keeps its default and the rest still loads.
    void LoadSettings();
    // Writes everything. True on success; a failure shows the error box and
    // keeps Modified set.
    bool SaveSettings();

    // Start-up check before the first load: a marker other than
    // SettingsRevision deletes the settings key. True when the marker was
    // found (of any value); false also sets SetupWizardWanted.
    bool CheckRevisionMarker();

    bool Modified = false;           // the settings differ from the registry
    bool Applying = false;           // set while the settings are being applied
    bool RunWizardRequested = false; // the options dialog asked for the wizard
    bool SetupWizardWanted = false;  // no revision marker at start-up

private:
    void ReadToolbar(const QByteArray* stored);

    QString m_registryFile;
    TSettings m_settings;
};

// The store of the running program (created on first use unless one was
// installed) and the current settings.
TSettingsStore& SettingsStore();
// Installs a store (not owned); nullptr restores the program's own.
void SetSettingsStore(TSettingsStore* store);
inline const TSettings& Settings() {
    return SettingsStore().Current();
}
