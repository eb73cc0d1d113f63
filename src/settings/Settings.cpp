/*
 * Loads the program settings from a registry file and saves them back, converting them to and from
 * their stored forms. Many options are packed into four 32-bit words by pairs of Compose and
 * Decode functions. Fonts become a short binary record, string lists become comma text, and the
 * toolbar layout becomes one byte per entry. TSettingsStore owns the current TSettings:
 * LoadSettings resets the defaults, reads every value and marks the store modified for anything
 * missing or unreadable. SaveSettings writes every value and clears the mark only after a
 * successful flush.
 */
#include "settings/Settings.h"

#include "platform/MessageService.h"
#include "platform/Registry.h"
#include "settings/SettingsHooks.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>
#include <QStringDecoder>

#include <algorithm>
#include <set>

namespace {

// Button tags of the designed toolbar in order, with 0 for a separator. ReadToolbar reads this
// whenever it builds a layout.
std::vector<uint8_t> g_toolbarDesign;
// Gives the default font of a slot. Without a provider, DefaultFont starts from a
// default-constructed TFontSetting.
std::function<TFontSetting(int)> g_defaultFont;
// Set by SetSettingsStore. When it is set, SettingsStore returns it instead of its own static
// store.
TSettingsStore* g_installedStore = nullptr;

constexpr int FontValueLimit = 261;    // a stored font value longer than this is ignored
constexpr int ToolbarValueLimit = 256; // one byte per toolbar entry
// Stands for the divider in a stored toolbar. A 0 byte stands for a separator, and any other byte
// for a button's tag.
constexpr uint8_t DividerByte = 255;

uint32_t Bit(bool value, int bit) {
    return value ? (1u << bit) : 0u;
}
bool Test(uint32_t word, int bit) {
    return (word >> bit) & 1u;
}
uint32_t Field(uint32_t word, int bit, int width) {
    return (word >> bit) & ((1u << width) - 1u);
}
// Keeps only the low width bits of value, so Put(9, 0, 3) stores 1. The Compose functions clamp
// values first so that they fit.
uint32_t Put(int value, int bit, int width) {
    return (uint32_t(value) & ((1u << width) - 1u)) << bit;
}
int Clamp(int value, int low, int high) {
    return std::clamp(value, low, high);
}

TFontSetting CourierNew() {
    return TFontSetting{1, -15, 0, QStringLiteral("Courier New")};
}

QString DecodeName(const QByteArray& bytes) {
    // A name is tried as UTF-8 first. Text that is not valid UTF-8 is read as windows-1252, or as
    // Latin-1 when that codec is not available.
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = utf8.decode(bytes);
    if (!utf8.hasError()) return text;
    QStringDecoder ansi("windows-1252");
    return ansi.isValid() ? QString(ansi.decode(bytes)) : QString::fromLatin1(bytes);
}

QByteArray CutUtf8(const QString& text, int limit) {
    QByteArray bytes = text.toUtf8();
    if (bytes.size() <= limit) return bytes;
    int end = limit;
    // Steps back from the byte at limit while it is a UTF-8 continuation byte, so the cut falls
    // before a character's first byte. With limit 5 and a two-byte character at bytes 4 and 5, the
    // result keeps 4 bytes.
    while (end > 0 && (uint8_t(bytes[end]) & 0xC0) == 0x80) // do not split a character
        --end;
    return bytes.left(end);
}

bool IsFolder(const QString& path) {
    return !path.isEmpty() && QFileInfo(path).isDir();
}

const QString ErrorSavingText = QStringLiteral(
    "An error has occurred while writing the settings!\r\nPlease check your settings file, there "
    "may be more serious problem involved.");

} // namespace

void SetMainToolbarDesign(std::vector<uint8_t> items) {
    g_toolbarDesign = std::move(items);
}
const std::vector<uint8_t>& MainToolbarDesign() {
    return g_toolbarDesign;
}

void SetDefaultFontProvider(std::function<TFontSetting(int)> provider) {
    g_defaultFont = std::move(provider);
}

TFontSetting DefaultFont(int slot) {
    TFontSetting font = g_defaultFont ? g_defaultFont(slot) : TFontSetting{};
    // A default font is never marked custom, whatever the provider returns.
    font.UseCustom = 0;
    return font;
}

TFontSetting GetFontSetting(int slot) {
    // A slot out of range gets the list font's default.
    if (slot < 0 || slot >= FontSlotCount) return DefaultFont(fsListFont);
    const TFontSetting& stored = Settings().FontSlots[size_t(slot)];
    // Only a font with UseCustom equal to 1 is used as stored. Any other value falls back to the
    // slot's default.
    if (stored.UseCustom == 1) return stored;
    return DefaultFont(slot);
}

QString DescSourceText(int id) {
    switch (id) {
    case dsFileIdDiz:
        return QStringLiteral("FILE_ID.DIZ");
    case dsFilesBbs:
        return QStringLiteral("FILES.BBS");
    case dsDescriptIon:
        return QStringLiteral("DESCRIPT.ION");
    case dsArchiveComment:
        return QStringLiteral("Compressed");
    default:
        return {};
    }
}

int TSettings::DescSourceIndex(int id) const {
    // Searches the list by id and gives -1 when no entry has that id. DescSourceEnabled then
    // answers false, and SetDescSourceEnabled does nothing.
    for (int i = 0; i < DescSourceCount; ++i)
        if (ImportDescList[size_t(i)].Id == id) return i;
    return -1;
}

uint8_t TSettings::DescSourceAt(int position) const {
    if (position < 0 || position >= DescSourceCount) return 255;
    return ImportDescList[size_t(position)].Id;
}

bool TSettings::DescSourceEnabled(int id) const {
    const int i = DescSourceIndex(id);
    return i >= 0 && ImportDescList[size_t(i)].Checked;
}

void TSettings::SetDescSourceEnabled(int id, bool enabled) {
    const int i = DescSourceIndex(id);
    if (i >= 0) ImportDescList[size_t(i)].Checked = enabled;
}

bool TSettings::ArchiveKindEnabled(int archiveType) const {
    // Archive kinds are numbered from 1, and kind t is kept at index t - 1.
    return archiveType >= 1 && archiveType <= ArchiveKindCount &&
           ArchiveSupport[size_t(archiveType - 1)];
}

uint32_t ComposeSettingsWord(const TSettings& s) {
    // Every field is clamped into its range before packing, so it cannot spill into the next
    // field's bits. Layout from bit 0: button size in 3 bits, dock in 2, single flags at bits 5 to
    // 15, tip delay in 4 bits at 16, hide delay in 4 at 20, search depth in 3 at 24, the truncate
    // flag at 27, and truncate lines in 4 at 28. The depth is stored less one, so depth 3 is
    // stored as 2.
    return Put(Clamp(s.ButtonSize, MinButtonSize, MaxButtonSize), 0, 3) |
           Put(Clamp(s.ToolbarDock, tdTop, tdRight), 3, 2) | Bit(s.ToolbarVisible, 5) |
           Bit(s.ToolbarFloating, 6) | Bit(s.DescSourceEnabled(dsDescriptIon), 7) |
           Bit(s.BrowseInsideArchives, 8) | Bit(s.ShowParentFolderItem, 9) |
           Bit(s.ShowDescriptionTips, 10) | Bit(s.ShowStatusBar, 11) |
           Bit(s.AutoloadOnStartup, 12) | Bit(s.ShowTipsAtStartup, 13) |
           Bit(s.DescSearchSubfolders, 14) | Bit(s.DescSourceEnabled(dsFilesBbs), 15) |
           Put(Clamp(s.DescTipDelay, MinDescTipDelay, MaxDescTipDelay), 16, 4) |
           Put(Clamp(s.DescTipHideDelay, MinDescTipHideDelay, MaxDescTipHideDelay), 20, 4) |
           Put(Clamp(s.DescSearchDepth, MinDescSearchDepth, MaxDescSearchDepth) - 1, 24, 3) |
           Bit(s.TruncateDescriptions, 27) |
           Put(Clamp(s.TruncateDescriptionLines, MinTruncateLines, MaxTruncateLines), 28, 4);
}

void DecodeSettingsWord(uint32_t w, TSettings& s) {
    // Button size and dock are taken as stored, while the delays and the line count are clamped
    // into their ranges.
    s.ButtonSize = int(Field(w, 0, 3));
    s.ToolbarDock = int(Field(w, 3, 2));
    s.ToolbarVisible = Test(w, 5);
    s.ToolbarFloating = Test(w, 6);
    s.SetDescSourceEnabled(dsDescriptIon, Test(w, 7));
    s.BrowseInsideArchives = Test(w, 8);
    s.ShowParentFolderItem = Test(w, 9);
    s.ShowDescriptionTips = Test(w, 10);
    s.ShowStatusBar = Test(w, 11);
    s.AutoloadOnStartup = Test(w, 12);
    s.ShowTipsAtStartup = Test(w, 13);
    s.DescSearchSubfolders = Test(w, 14);
    s.SetDescSourceEnabled(dsFilesBbs, Test(w, 15));
    s.DescTipDelay = Clamp(int(Field(w, 16, 4)), MinDescTipDelay, MaxDescTipDelay);
    s.DescTipHideDelay = Clamp(int(Field(w, 20, 4)), MinDescTipHideDelay, MaxDescTipHideDelay);
    // The depth was stored less one, so a stored 2 reads back as depth 3.
    s.DescSearchDepth = int(Field(w, 24, 3)) + 1;
    s.TruncateDescriptions = Test(w, 27);
    s.TruncateDescriptionLines = Clamp(int(Field(w, 28, 4)), MinTruncateLines, MaxTruncateLines);
}

uint32_t ComposeAdvSettingsWord(const TSettings& s) {
    // Values 0..7 of the double-click choice are kept; anything else is
    // "nothing chosen", stored as 7.
    const int action =
        s.FileDoubleClickAction >= 0 && s.FileDoubleClickAction <= 7 ? s.FileDoubleClickAction : 7;
    // Removal codes are 1 for remove and 2 for leave. Any other choice is stored as 0, which the
    // decoder reads back as ask.
    const int removal = s.ExtractedFilesRemoval == efrRemove  ? 1
                        : s.ExtractedFilesRemoval == efrLeave ? 2
                                                              : 0;
    // The auto-save interval is stored less two, in 8 bits. Several options are stored inverted,
    // so a word of all zeros reads them as on: archives sorted as folders, restoring archive
    // folders, quick scan, allowing a serial change, and asking before one. The double-click
    // choice is split: its low two bits go to bits 18 and 19, and its third bit to bit 31. Choice
    // 5 sets bit 18 and bit 31.
    return Bit(s.KeepCurrentDescriptions, 0) | Bit(s.KeepOldDiskName, 1) |
           Bit(s.DescSourceEnabled(dsArchiveComment), 2) |
           Bit(s.DescSourceEnabled(dsFileIdDiz), 3) | Bit(s.SkipHiddenFiles, 4) |
           Bit(s.SkipHiddenFolders, 5) | Bit(s.AutoSaveCatalogs, 6) |
           Put(Clamp(s.AutoSaveInterval, MinAutoSaveInterval, MaxAutoSaveInterval) - 2, 7, 8) |
           Bit(s.SkipRecycleBin, 15) | Bit(!s.SortArchivesAsFolders, 16) |
           Bit(s.OldStyleButtons, 17) | Put(action & 3, 18, 2) | Put(removal, 20, 2) |
           Bit(!s.RestoreArchiveFolders, 22) | Bit(s.EjectMediaAfterScan, 23) |
           Bit(s.ArchiveDescriptionsOnly, 24) | Bit(!s.ArchiveQuickScan, 25) |
           Bit(!s.AllowSerialChange, 26) | Bit(!s.AskBeforeSerialChange, 27) |
           Bit(s.FormattedSizes, 28) | Bit(s.CreateBackupFiles, 29) | Bit(s.UseExternalViewer, 30) |
           Bit((action & 4) != 0, 31);
}

void DecodeAdvSettingsWord(uint32_t w, TSettings& s) {
    s.KeepCurrentDescriptions = Test(w, 0);
    s.KeepOldDiskName = Test(w, 1);
    s.SetDescSourceEnabled(dsArchiveComment, Test(w, 2));
    s.SetDescSourceEnabled(dsFileIdDiz, Test(w, 3));
    s.SkipHiddenFiles = Test(w, 4);
    s.SkipHiddenFolders = Test(w, 5);
    s.AutoSaveCatalogs = Test(w, 6);
    s.AutoSaveInterval = Clamp(int(Field(w, 7, 8)) + 2, MinAutoSaveInterval, MaxAutoSaveInterval);
    s.SkipRecycleBin = Test(w, 15);
    s.SortArchivesAsFolders = !Test(w, 16);
    s.OldStyleButtons = Test(w, 17);
    // Rebuilds the choice from its two parts. A value above fdcView becomes fdcNone.
    const int action = int(Field(w, 18, 2)) | (Test(w, 31) ? 4 : 0);
    s.FileDoubleClickAction = action <= fdcView ? action : fdcNone;
    const uint32_t removal = Field(w, 20, 2);
    s.ExtractedFilesRemoval = removal == 1 ? efrRemove : removal == 2 ? efrLeave : efrAsk;
    s.RestoreArchiveFolders = !Test(w, 22);
    s.EjectMediaAfterScan = Test(w, 23);
    s.ArchiveDescriptionsOnly = Test(w, 24);
    s.ArchiveQuickScan = !Test(w, 25);
    s.AllowSerialChange = !Test(w, 26);
    s.AskBeforeSerialChange = !Test(w, 27);
    s.FormattedSizes = Test(w, 28);
    s.CreateBackupFiles = Test(w, 29);
    s.UseExternalViewer = Test(w, 30);
}

uint32_t ComposeSettings2Word(const TSettings& s) {
    return Bit(s.ShowShortcutsInTooltips, 0) | Bit(s.ShortFilenameParams, 1) |
           Bit(s.DisableSmoothExpand, 2);
}

void DecodeSettings2Word(uint32_t w, TSettings& s) {
    s.ShowShortcutsInTooltips = Test(w, 0);
    s.ShortFilenameParams = Test(w, 1);
    s.DisableSmoothExpand = Test(w, 2);
}

uint32_t ComposeArchiveSupportWord(const TSettings& s) {
    // All bits start set and only disabled kinds are cleared, so the bits above the known kinds
    // always stay set.
    uint32_t word = 0xFFFFFFFFu;
    for (int t = 1; t <= ArchiveKindCount; ++t)
        if (!s.ArchiveSupport[size_t(t - 1)]) word &= ~(1u << (t - 1));
    return word;
}

void DecodeArchiveSupportWord(uint32_t w, TSettings& s) {
    // Kind t is read from bit t - 1.
    for (int t = 1; t <= ArchiveKindCount; ++t)
        s.ArchiveSupport[size_t(t - 1)] = Test(w, t - 1);
}

QByteArray EncodeFontValue(const TFontSetting& font) {
    const QByteArray name = CutUtf8(font.Name, 255);
    QByteArray bytes(6, '\0');
    // The height is written as four bytes, low byte first, so -15 becomes F1 FF FF FF. Then come
    // the style byte, the name's length byte, the name itself cut to 255 bytes of UTF-8 so its
    // length fits in one byte, and a closing zero.
    const uint32_t height = uint32_t(font.Height);
    for (int i = 0; i < 4; ++i)
        bytes[i] = char((height >> (8 * i)) & 0xFF);
    bytes[4] = char(font.Style);
    bytes[5] = char(name.size());
    bytes += name;
    bytes += '\0'; // the trailing byte readers ignore
    return bytes;
}

bool DecodeFontValue(const QByteArray& bytes, TFontSetting& font) {
    // The record needs its six header bytes plus the whole name that the length byte announces.
    // Any bytes after the name are ignored.
    if (bytes.size() < 6) return false;
    const int length = uint8_t(bytes[5]);
    if (6 + length > bytes.size()) return false;
    uint32_t height = 0;
    for (int i = 0; i < 4; ++i)
        height |= uint32_t(uint8_t(bytes[i])) << (8 * i);
    // The four bytes are read back as a signed height and clamped to plus or minus MaxFontHeight.
    font.Height = std::clamp(int32_t(height), -MaxFontHeight, MaxFontHeight);
    font.Style = uint8_t(bytes[4]);
    font.Name = DecodeName(bytes.mid(6, length));
    return true;
}

QString ToCommaText(const QStringList& items) {
    QStringList parts;
    for (const QString& item : items) {
        // An item is quoted when it is empty or holds a character at or below a space, a comma or
        // a double quote. Quotes inside it are doubled, so a b"c becomes "a b""c".
        bool quote = item.isEmpty();
        for (const QChar c : item)
            if (c.unicode() <= ' ' || c == QLatin1Char(',') || c == QLatin1Char('"')) quote = true;
        if (quote) {
            QString text = item;
            text.replace(QLatin1Char('"'), QLatin1String("\"\""));
            parts << QLatin1Char('"') + text + QLatin1Char('"');
        } else {
            parts << item;
        }
    }
    return parts.join(QLatin1Char(','));
}

QStringList FromCommaText(const QString& text) {
    // Parses the form ToCommaText writes. Blanks (characters at or below a space) around items are
    // skipped. A quoted item ends at a quote that is not doubled; an unquoted item ends at a blank
    // or a comma.
    QStringList items;
    const int n = int(text.size());
    int i = 0;
    auto skipBlanks = [&] {
        while (i < n && text[i].unicode() <= ' ')
            ++i;
    };
    skipBlanks();
    while (i < n) {
        QString item;
        if (text[i] == QLatin1Char('"')) {
            ++i;
            // A quoted item with no closing quote takes the rest of the text.
            while (i < n) {
                if (text[i] == QLatin1Char('"')) {
                    if (i + 1 < n && text[i + 1] == QLatin1Char('"')) {
                        item += QLatin1Char('"');
                        i += 2;
                        continue;
                    }
                    ++i;
                    break;
                }
                item += text[i++];
            }
        } else {
            // Because an unquoted item also ends at a blank, the text a b with no comma reads as
            // two items.
            while (i < n && text[i].unicode() > ' ' && text[i] != QLatin1Char(','))
                item += text[i++];
        }
        items << item;
        skipBlanks();
        if (i < n && text[i] == QLatin1Char(',')) {
            ++i;
            skipBlanks();
            if (i == n) items << QString(); // a trailing comma ends with an empty item
        }
    }
    return items;
}

// Ends in "/" like the utilities' temporary folder (the settings sit below
// them and cannot call them).
QString DefaultTempFolder() {
    const QString dir = QDir::tempPath();
    return dir.endsWith(QLatin1Char('/')) ? dir : dir + QLatin1Char('/');
}

QString DefaultCatalogFolder() {
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    // Falls back to the home folder when the documents location is not an existing folder.
    return IsFolder(documents) ? documents : QDir::homePath();
}

QString DefaultExternalViewer() {
    const QString opener = QStandardPaths::findExecutable(QStringLiteral("xdg-open"));
    // When xdg-open is not found on the path, the bare name is kept so that the setting is still
    // filled in.
    return opener.isEmpty() ? QStringLiteral("xdg-open") : opener;
}

TSettingsStore::TSettingsStore(const QString& registryFile) : m_registryFile(registryFile) {
    for (int slot = 0; slot < FontSlotCount; ++slot)
        m_settings.FontSlots[size_t(slot)] =
            slot == fsPropertiesDescFont || slot == fsViewerFont ? CourierNew() : DefaultFont(slot);
    m_settings.TempFolder = DefaultTempFolder();
    m_settings.CatalogFolder = DefaultCatalogFolder();
    m_settings.ExternalViewer = DefaultExternalViewer();
    // Builds the designed toolbar from whatever design is set at the moment the store is
    // constructed.
    ReadToolbar(nullptr);
}

void TSettingsStore::Assign(const TSettings& settings) {
    // Assigning settings equal to the current ones leaves Modified as it was.
    if (settings == m_settings) return;
    m_settings = settings;
    Modified = true;
}

// Builds the toolbar layout from a stored value, or the designed one when
// nothing is stored. Bytes that name no button, a button named twice and a
// second divider are dropped; buttons the layout does not name follow the
// divider as unused.
void TSettingsStore::ReadToolbar(const QByteArray* stored) {
    const std::vector<uint8_t>& design = MainToolbarDesign();
    std::vector<TToolbarEntry>& entries = m_settings.ToolbarEntries;
    entries.clear();
    if (!stored || stored->isEmpty()) {
        for (const uint8_t item : design)
            entries.push_back(item == 0 ? TToolbarEntry{tekSeparator, 0}
                                        : TToolbarEntry{tekButton, item});
        entries.push_back(TToolbarEntry{tekDivider, 0});
        return;
    }
    // A layout that is only the divider was saved while the toolbar had no
    // buttons to name; it would put every button under "Unused Buttons".
    const bool loneDivider = std::all_of(stored->begin(), stored->end(),
                                         [](char c) { return uint8_t(c) == DividerByte; });
    // A stored value made only of divider bytes gives the designed layout instead, as long as a
    // design exists.
    if (loneDivider && !design.empty()) {
        ReadToolbar(nullptr);
        return;
    }
    const std::set<uint8_t> buttons(design.begin(), design.end());
    std::set<uint8_t> named;
    bool divider = false;
    for (const char c : *stored) {
        const uint8_t byte = uint8_t(c);
        if (byte == DividerByte) {
            if (!divider) entries.push_back(TToolbarEntry{tekDivider, 0});
            divider = true;
        } else if (byte == 0) {
            entries.push_back(TToolbarEntry{tekSeparator, 0});
        } else if ((design.empty() || buttons.count(byte)) && named.insert(byte).second) {
            entries.push_back(TToolbarEntry{tekButton, byte});
        }
    }
    // Buttons the stored layout did not name are appended after the divider as unused. Example:
    // design 1 2 0 3 and stored 2 255 2 9 give button 2, the divider, then buttons 1 and 3. The
    // second 2 and the unknown 9 are dropped.
    if (!divider) entries.push_back(TToolbarEntry{tekDivider, 0});
    for (const uint8_t item : design)
        if (item != 0 && named.insert(item).second)
            entries.push_back(TToolbarEntry{tekButton, item});
}

void TSettingsStore::LoadSettings() {
    TSettings& s = m_settings;
    Modified = false;
    // Defaults are set first, so every value read below overrides them and every missing value
    // keeps them.
    for (int slot = 0; slot < FontSlotCount; ++slot)
        s.FontSlots[size_t(slot)] =
            slot == fsPropertiesDescFont || slot == fsViewerFont ? CourierNew() : DefaultFont(slot);
    s.TempFolder = DefaultTempFolder();
    s.CatalogFolder = DefaultCatalogFolder();
    s.ExternalViewer = DefaultExternalViewer();

    TRegistryEx reg(m_registryFile);
    // Without the settings key nothing is read and the store is marked modified, so the next save
    // writes a full set.
    if (!reg.OpenKeyReadOnly(QString::fromLatin1(SettingsKey))) {
        Modified = true;
        // The designed toolbar layout exists even without stored settings.
        ReadToolbar(nullptr);
        return;
    }

    // Values of a fixed size: missing or another size counts as unreadable.
    auto readExact = [&](const char* name, int size) -> std::optional<QByteArray> {
        std::optional<QByteArray> bytes = reg.ReadBinary(QString::fromLatin1(name));
        if (!bytes || bytes->size() != size) {
            // A missing or wrong-sized value marks the store modified, so the next save replaces
            // it.
            Modified = true;
            return std::nullopt;
        }
        return bytes;
    };
    auto readWord = [&](const char* name, uint32_t fallback) {
        const std::optional<QByteArray> bytes = readExact(name, 4);
        if (!bytes) return fallback;
        uint32_t word = 0;
        // The four bytes are little-endian, as writeWord writes them.
        for (int i = 0; i < 4; ++i)
            word |= uint32_t(uint8_t((*bytes)[i])) << (8 * i);
        return word;
    };
    // Strings: missing reads as empty; a value of another type is unreadable.
    auto readString = [&](const char* name) -> std::optional<QString> {
        const QString valueName = QString::fromLatin1(name);
        // A missing string is not counted as unreadable and does not mark the store modified.
        if (!reg.ValueExists(valueName)) return QString();
        std::optional<QString> text = reg.ReadString(valueName);
        if (!text) Modified = true;
        return text;
    };

    if (const auto useFonts = readExact("UseFontData", 4)) {
        // Slot n's custom flag is bit n of the value's first byte.
        for (int slot = 0; slot < FontSlotCount; ++slot)
            s.FontSlots[size_t(slot)].UseCustom = (uint8_t((*useFonts)[0]) >> slot) & 1;
    }
    for (int slot = 0; slot < FontSlotCount; ++slot) {
        const auto bytes = reg.ReadBinary(QStringLiteral("Font%1").arg(slot));
        TFontSetting font = s.FontSlots[size_t(slot)];
        // font starts as a copy of the slot, so a failed decode keeps the slot as it was.
        // DecodeFontValue does not touch UseCustom, so the flags read from UseFontData stay.
        if (bytes && !bytes->isEmpty() && bytes->size() <= FontValueLimit &&
            DecodeFontValue(*bytes, font))
            s.FontSlots[size_t(slot)] = font;
    }

    if (const auto order = readExact("ImportDescOrder", 4)) {
        for (int i = 0; i < DescSourceCount; ++i) {
            // Each position i gets the stored id by swapping it in from wherever it stands now.
            // Example: list 0 2 1 3 and stored 1 0 2 3. At i=0, id 1 is swapped in from index 2,
            // giving 1 2 0 3; at i=1, id 0 is swapped in from index 2, giving 1 0 2 3.
            const int at = s.DescSourceIndex(uint8_t((*order)[i]));
            if (at >= 0 && at != i) // unknown ids are skipped
                std::swap(s.ImportDescList[size_t(i)], s.ImportDescList[size_t(at)]);
        }
    }

    const auto toolbar = reg.ReadBinary(QStringLiteral("CustomToolbar"));
    // A missing or over-long value gives the designed layout.
    ReadToolbar(toolbar && toolbar->size() <= ToolbarValueLimit ? &*toolbar : nullptr);

    // Each word falls back to its default when it is missing or of another size. The decoders find
    // description sources by id, so the order read above does not change what they set.
    DecodeSettingsWord(readWord("Settings", DefaultSettingsWord), s);
    DecodeAdvSettingsWord(readWord("AdvSettings", DefaultAdvSettingsWord), s);
    DecodeSettings2Word(readWord("Settings2", DefaultSettings2Word), s);
    DecodeArchiveSupportWord(readWord("ArchiveSupport", DefaultArchiveSupportWord), s);

    s.AutoloadCatalogs = FromCommaText(readString("Autoload").value_or(QString()));
    if (const auto masks = readString("DescFiles"))
        s.DescFileMasks = FromCommaText(*masks);
    else
        s.DescFileMasks = QStringList{QStringLiteral("FILE_ID.DIZ"), QStringLiteral("DESCRIPT.ION"),
                                      QStringLiteral("*.NFO"), QStringLiteral("*.TXT")};
    if (const auto temp = readString("TempDir"); temp && !temp->isEmpty()) s.TempFolder = *temp;
    // A stored folder that no longer exists is replaced by the default.
    if (!IsFolder(s.TempFolder)) s.TempFolder = DefaultTempFolder();
    if (const auto catalogs = readString("CatalogDir"); catalogs && !catalogs->isEmpty())
        s.CatalogFolder = *catalogs;
    if (!IsFolder(s.CatalogFolder)) s.CatalogFolder = DefaultCatalogFolder();
    if (const auto viewer = readString("ExternalViewer"); viewer && !viewer->isEmpty())
        s.ExternalViewer = *viewer;
}

bool TSettingsStore::SaveSettings() {
    const TSettings& s = m_settings;
    TRegistryEx reg(m_registryFile);
    auto fail = [] {
        // The settings stay modified, so that the next save point tries again.
        MessageBox(ErrorSavingText, QStringLiteral("Error saving config"), TMsgIcon::Error, mbOK);
        return false;
    };
    // Nothing is written when the file is not writable or the key cannot be opened or created.
    if (!reg.Writable() || !reg.OpenKey(QString::fromLatin1(SettingsKey), true)) return fail();

    auto writeWord = [&](const char* name, uint32_t word) {
        QByteArray bytes(4, '\0');
        for (int i = 0; i < 4; ++i)
            bytes[i] = char((word >> (8 * i)) & 0xFF);
        reg.WriteBinary(QString::fromLatin1(name), bytes);
    };

    uint32_t useFonts = 0;
    for (int slot = 0; slot < FontSlotCount; ++slot)
        useFonts |= uint32_t(s.FontSlots[size_t(slot)].UseCustom & 1) << slot;
    writeWord("UseFontData", useFonts);
    for (int slot = 0; slot < FontSlotCount; ++slot)
        reg.WriteBinary(QStringLiteral("Font%1").arg(slot),
                        EncodeFontValue(s.FontSlots[size_t(slot)]));

    QByteArray order(DescSourceCount, '\0');
    for (int i = 0; i < DescSourceCount; ++i)
        order[i] = char(s.DescSourceAt(i));
    reg.WriteBinary(QStringLiteral("ImportDescOrder"), order);

    QByteArray toolbar;
    for (const TToolbarEntry& entry : s.ToolbarEntries) {
        // At most ToolbarValueLimit entries are written, since LoadSettings ignores a longer
        // value.
        if (toolbar.size() == ToolbarValueLimit) break;
        // Dividers are written as DividerByte, separators as 0, and buttons as their tag.
        toolbar += char(entry.Kind == tekDivider     ? DividerByte
                        : entry.Kind == tekSeparator ? 0
                                                     : entry.Tag);
    }
    reg.WriteBinary(QStringLiteral("CustomToolbar"), toolbar);

    writeWord("Settings", ComposeSettingsWord(s));
    writeWord("AdvSettings", ComposeAdvSettingsWord(s));
    writeWord("Settings2", ComposeSettings2Word(s));
    writeWord("ArchiveSupport", ComposeArchiveSupportWord(s));
    reg.WriteString(QStringLiteral("Autoload"), ToCommaText(s.AutoloadCatalogs));
    reg.WriteString(QStringLiteral("DescFiles"), ToCommaText(s.DescFileMasks));
    reg.WriteString(QStringLiteral("TempDir"), s.TempFolder);
    reg.WriteString(QStringLiteral("CatalogDir"), s.CatalogFolder);
    reg.WriteString(QStringLiteral("ExternalViewer"), s.ExternalViewer);
    const char marker = char(SettingsRevision);
    // CheckRevisionMarker compares this marker with SettingsRevision at a later start.
    reg.WriteBinaryData(QStringLiteral("RevisionMarker"), &marker, 1);

    // Once the key is open, success is decided by Flush alone; the results of the individual
    // writes are not checked.
    if (!reg.Flush()) return fail();
    Modified = false;
    return true;
}

bool TSettingsStore::CheckRevisionMarker() {
    TRegistryEx reg(m_registryFile);
    uint8_t marker = 0;
    const bool found = reg.OpenKeyReadOnly(QString::fromLatin1(SettingsKey)) &&
                       reg.ReadBinaryDataSafe(QStringLiteral("RevisionMarker"), &marker, 1) == 1;
    // A missing marker, or one from another revision, deletes the whole settings key, so the next
    // load starts from defaults.
    if (!found || marker != SettingsRevision) {
        reg.CloseKey();
        if (reg.KeyExists(QString::fromLatin1(SettingsKey)))
            reg.DeleteKey(QString::fromLatin1(SettingsKey));
        reg.Flush();
    }
    // The setup wizard is wanted only when no marker was found. A marker of another revision still
    // deletes the key but returns true.
    SetupWizardWanted = !found;
    return found;
}

TSettingsStore& SettingsStore() {
    if (g_installedStore) return *g_installedStore;
    // Built on first use when no store is installed. SetSettingsStore(nullptr) falls back to this
    // one.
    static TSettingsStore store;
    return store;
}

void SetSettingsStore(TSettingsStore* store) {
    g_installedStore = store;
}
