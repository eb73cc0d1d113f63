/*
 * Tests the settings layer. It checks how flag and small-number fields pack into four 32-bit words
 * and back, the comma-separated list text, and the binary font value. It also checks how
 * TSettingsStore loads, saves and falls back through a TRegistryEx file in a temporary folder. The
 * word tests use Extreme, which puts every packed field at its low or high bound. That way a field
 * whose bits overlap a neighbour's changes the round-tripped result. The store tests reset the
 * global main toolbar design before and after each test, because loading takes the designed
 * toolbar from it.
 */
#include "settings/Settings.h"
#include "platform/Registry.h"
#include "settings/SettingsHooks.h"
#include "support/ScriptedMessages.h"
#include "support/TestFiles.h"

#include <QDir>

#include <gtest/gtest.h>

#include <limits>

#include <functional>

namespace {

// The store's key name as a QString, so tests can open that key directly in the file.
const QString Key = QString::fromLatin1(SettingsKey);

// Little-endian bytes of a 32-bit value: byte i holds bits 8i to 8i+7, so Word(0x01020304) gives
// 04 03 02 01.
QByteArray Word(uint32_t w) {
    QByteArray b(4, '\0');
    for (int i = 0; i < 4; ++i)
        b[i] = char(w >> (8 * i));
    return b;
}

// Starts from a copy, so fields held in no packed word (strings, fonts, lists) pass through
// unchanged. Each word is composed from the input, not from the partly decoded output, so the
// decode order does not matter.
TSettings RoundTrip(const TSettings& in) {
    TSettings out = in;
    DecodeSettingsWord(ComposeSettingsWord(in), out);
    DecodeAdvSettingsWord(ComposeAdvSettingsWord(in), out);
    DecodeSettings2Word(ComposeSettings2Word(in), out);
    DecodeArchiveSupportWord(ComposeArchiveSupportWord(in), out);
    return out;
}

// Every packed field at one extreme.
TSettings Extreme(bool high) {
    // Covers every boolean that goes into a word, each description source's check and every
    // archive support flag. Numbers and enums use their named bounds.
    TSettings s;
    for (bool* b :
         {&s.ToolbarVisible,          &s.ToolbarFloating,         &s.BrowseInsideArchives,
          &s.ShowParentFolderItem,    &s.ShowDescriptionTips,     &s.ShowStatusBar,
          &s.AutoloadOnStartup,       &s.ShowTipsAtStartup,       &s.DescSearchSubfolders,
          &s.TruncateDescriptions,    &s.KeepCurrentDescriptions, &s.KeepOldDiskName,
          &s.SkipHiddenFiles,         &s.SkipHiddenFolders,       &s.AutoSaveCatalogs,
          &s.SkipRecycleBin,          &s.SortArchivesAsFolders,   &s.OldStyleButtons,
          &s.RestoreArchiveFolders,   &s.EjectMediaAfterScan,     &s.ArchiveDescriptionsOnly,
          &s.ArchiveQuickScan,        &s.AllowSerialChange,       &s.AskBeforeSerialChange,
          &s.FormattedSizes,          &s.CreateBackupFiles,       &s.UseExternalViewer,
          &s.ShowShortcutsInTooltips, &s.ShortFilenameParams,     &s.DisableSmoothExpand})
        *b = high;
    // The Checked flags are packed too; the source order is not changed here.
    for (auto& item : s.ImportDescList)
        item.Checked = high;
    s.ArchiveSupport.fill(high);
    s.ButtonSize = high ? MaxButtonSize : MinButtonSize;
    s.ToolbarDock = high ? tdRight : tdTop;
    s.DescTipDelay = high ? MaxDescTipDelay : MinDescTipDelay;
    s.DescTipHideDelay = high ? MaxDescTipHideDelay : MinDescTipHideDelay;
    s.DescSearchDepth = high ? MaxDescSearchDepth : MinDescSearchDepth;
    s.TruncateDescriptionLines = high ? MaxTruncateLines : MinTruncateLines;
    s.AutoSaveInterval = high ? MaxAutoSaveInterval : MinAutoSaveInterval;
    s.FileDoubleClickAction = high ? fdcView : fdcNothing;
    s.ExtractedFilesRemoval = high ? efrLeave : efrAsk;
    return s;
}

// Each test gets its own temporary folder; the settings file lies under a subfolder that the first
// save must create.
class SettingsStoreTest : public ::testing::Test {
protected:
    // The main toolbar design is global state; clearing it on both sides keeps one test's design
    // out of the next.
    void SetUp() override { SetMainToolbarDesign({}); }
    void TearDown() override { SetMainToolbarDesign({}); }
    // A folder that does not exist yet, as on a first run.
    QString File() const { return dir.File(QStringLiteral("config/Vantorelle/settings.conf")); }
    // A second handle on the same file, used to write raw values behind the store's back.
    TRegistryEx Reg() { return TRegistryEx(File()); }
    TTestDir dir;
};

} // namespace

// Decodes the four default words, checks the values they stand for, then composes them back to
// check the mapping in both directions.
TEST(SettingsWords, DefaultWordsDecodeToTheirTable) {
    TSettings s;
    DecodeSettingsWord(DefaultSettingsWord, s);
    DecodeAdvSettingsWord(DefaultAdvSettingsWord, s);
    DecodeSettings2Word(DefaultSettings2Word, s);
    DecodeArchiveSupportWord(DefaultArchiveSupportWord, s);
    EXPECT_EQ(s.ButtonSize, 2);
    EXPECT_EQ(s.ToolbarDock, tdTop);
    EXPECT_TRUE(s.ToolbarVisible);
    EXPECT_FALSE(s.ToolbarFloating);
    EXPECT_FALSE(s.BrowseInsideArchives);
    EXPECT_TRUE(s.ShowParentFolderItem && s.ShowDescriptionTips && s.ShowStatusBar &&
                s.ShowTipsAtStartup);
    EXPECT_FALSE(s.AutoloadOnStartup || s.DescSearchSubfolders || s.TruncateDescriptions);
    EXPECT_EQ(s.DescTipDelay, 12);
    EXPECT_EQ(s.DescTipHideDelay, 5);
    EXPECT_EQ(s.DescSearchDepth, 2);
    EXPECT_EQ(s.TruncateDescriptionLines, 3);
    for (int id = 0; id < DescSourceCount; ++id)
        EXPECT_TRUE(s.DescSourceEnabled(id)) << id;
    EXPECT_TRUE(s.KeepCurrentDescriptions && s.KeepOldDiskName);
    EXPECT_FALSE(s.SkipHiddenFiles || s.SkipHiddenFolders || s.AutoSaveCatalogs ||
                 s.SkipRecycleBin);
    EXPECT_EQ(s.AutoSaveInterval, 17);
    EXPECT_FALSE(s.SortArchivesAsFolders);
    EXPECT_FALSE(s.OldStyleButtons);
    EXPECT_EQ(s.FileDoubleClickAction, fdcProperties);
    EXPECT_EQ(s.ExtractedFilesRemoval, efrAsk);
    EXPECT_TRUE(s.RestoreArchiveFolders);
    EXPECT_FALSE(s.EjectMediaAfterScan || s.ArchiveDescriptionsOnly);
    EXPECT_TRUE(s.ArchiveQuickScan && s.AllowSerialChange && s.AskBeforeSerialChange);
    EXPECT_FALSE(s.FormattedSizes || s.CreateBackupFiles || s.UseExternalViewer);
    EXPECT_TRUE(s.ShowShortcutsInTooltips);
    EXPECT_FALSE(s.ShortFilenameParams || s.DisableSmoothExpand);
    for (bool on : s.ArchiveSupport)
        EXPECT_TRUE(on);

    // And back: the decoded values compose the same words.
    EXPECT_EQ(ComposeSettingsWord(s), DefaultSettingsWord);
    EXPECT_EQ(ComposeAdvSettingsWord(s), DefaultAdvSettingsWord);
    EXPECT_EQ(ComposeSettings2Word(s), DefaultSettings2Word);
    // Only the low 14 bits are compared; bits above them are not required to come back from the
    // decoded settings.
    EXPECT_EQ(ComposeArchiveSupportWord(s) & 0x3FFF, DefaultArchiveSupportWord & 0x3FFF);
}

TEST(SettingsWords, EachFieldRoundTripsAtItsExtremesBesideExtremeNeighbours) {
    using Setter = std::function<void(TSettings&, bool)>;
    // Each setter puts one field at a bound. FileDoubleClickNone ignores the flag because fdcNone
    // has no low or high form.
    const std::vector<std::pair<const char*, Setter>> fields = {
        {"ButtonSize", [](TSettings& s, bool hi) { s.ButtonSize = hi ? 7 : 0; }},
        {"ToolbarDock", [](TSettings& s, bool hi) { s.ToolbarDock = hi ? tdRight : tdTop; }},
        {"DescTipDelay", [](TSettings& s, bool hi) { s.DescTipDelay = hi ? 15 : 0; }},
        {"DescTipHideDelay", [](TSettings& s, bool hi) { s.DescTipHideDelay = hi ? 15 : 0; }},
        {"DescSearchDepth", [](TSettings& s, bool hi) { s.DescSearchDepth = hi ? 8 : 1; }},
        {"TruncateDescriptionLines",
         [](TSettings& s, bool hi) { s.TruncateDescriptionLines = hi ? 15 : 1; }},
        {"AutoSaveInterval", [](TSettings& s, bool hi) { s.AutoSaveInterval = hi ? 240 : 2; }},
        {"FileDoubleClickAction",
         [](TSettings& s, bool hi) { s.FileDoubleClickAction = hi ? fdcView : fdcNothing; }},
        {"FileDoubleClickNone", [](TSettings& s, bool) { s.FileDoubleClickAction = fdcNone; }},
        {"ExtractedFilesRemoval",
         [](TSettings& s, bool hi) { s.ExtractedFilesRemoval = hi ? efrLeave : efrRemove; }},
        {"SortArchivesAsFolders", [](TSettings& s, bool hi) { s.SortArchivesAsFolders = hi; }},
        {"ArchiveSupport14", [](TSettings& s, bool hi) { s.ArchiveSupport[13] = hi; }},
        {"DescriptIon", [](TSettings& s, bool hi) { s.SetDescSourceEnabled(dsDescriptIon, hi); }},
    };
    // With every neighbour at the opposite bound, a field set low must not pick up a neighbour's
    // bits, and a field set high must not set them.
    for (const bool background : {false, true}) {
        for (const auto& [name, set] : fields) {
            for (const bool value : {false, true}) {
                // The background is applied first and then the one field, so only that field
                // differs from the all-low or all-high state.
                TSettings s = Extreme(background);
                set(s, value);
                EXPECT_EQ(RoundTrip(s), s)
                    << name << " value " << value << " background " << background;
            }
        }
    }
}

TEST(SettingsWords, OutOfRangeValuesNeverSpillIntoNeighbours) {
    TSettings s = Extreme(false);
    // Twenty needs a fifth bit. Plain masking would store 4 and push a 1 into bit 20, which is the
    // hide delay. The test expects the value to be clamped to 15 instead.
    s.DescTipDelay = 20; // the field holds 4 bits
    s.AutoSaveInterval = 300;
    const uint32_t word = ComposeSettingsWord(s);
    // The tip delay lies at bits 16 to 19 and the hide delay at bits 20 to 23 of the Settings
    // word.
    EXPECT_EQ((word >> 16) & 0xF, 15u);
    EXPECT_EQ((word >> 20) & 0xF, 0u) << "hide delay untouched";
    const TSettings back = RoundTrip(s);
    EXPECT_EQ(back.DescTipDelay, 15);
    EXPECT_EQ(back.DescTipHideDelay, 0);
    // An interval above the top bound reads back as the top bound, and the flag stored beside it
    // stays off.
    EXPECT_EQ(back.AutoSaveInterval, 240);
    EXPECT_FALSE(back.SkipRecycleBin);

    TSettings t;
    t.AutoSaveInterval = 240;
    // The interval field sits at bits 7 to 14 of the AdvSettings word and holds 238 for an
    // interval of 240, so the stored form is not the value itself.
    EXPECT_EQ((ComposeAdvSettingsWord(t) >> 7) & 0xFF, 238u);
    t.FileDoubleClickAction = fdcNone;
    const uint32_t adv = ComposeAdvSettingsWord(t);
    // With fdcNone the test expects both bits 18 and 19 set and also bit 31 of the word.
    EXPECT_EQ((adv >> 18) & 3, 3u);
    EXPECT_TRUE(adv >> 31);
}

TEST(SettingsText, CommaText) {
    // Items with a blank, a comma or a quote are quoted, and inner quotes are doubled. An empty
    // item is written as "" so it is not lost. An empty list gives an empty string.
    const std::vector<std::pair<QStringList, QString>> cases = {
        {{}, ""},
        {{"a.ctf", "b.ctf"}, "a.ctf,b.ctf"},
        {{"/home/u/My Catalogs/x.ctf", "y"}, "\"/home/u/My Catalogs/x.ctf\",y"},
        {{"a,b", "say \"hi\""}, "\"a,b\",\"say \"\"hi\"\"\""},
        {{"", "z"}, "\"\",z"},
    };
    // Each case is checked both ways: the list writes as the text and the text parses back to the
    // list.
    for (const auto& [items, text] : cases) {
        EXPECT_EQ(ToCommaText(items), text);
        EXPECT_EQ(FromCommaText(text), items) << text.toStdString();
    }
    // Control characters count as blanks and never stall the parser.
    EXPECT_EQ(FromCommaText(QString::fromLatin1("a\0b,\x01", 5)), (QStringList{"a", "b", ""}));
    // Unquoted blanks separate items too.
    EXPECT_EQ(FromCommaText("FILE_ID.DIZ, *.NFO  *.TXT"),
              (QStringList{"FILE_ID.DIZ", "*.NFO", "*.TXT"}));
}

// The name is non-ASCII so the value must carry it as UTF-8.
TEST(SettingsText, FontValues) {
    TFontSetting font{1, -13, fsBold | fsItalic, QStringLiteral("DejaVu Sans Möno")};
    const QByteArray bytes = EncodeFontValue(font);
    // The encoded value is the name's UTF-8 bytes plus seven more, for example 7 + 17 bytes for
    // this 16-character name with one two-byte letter.
    EXPECT_EQ(bytes.size(), font.Name.toUtf8().size() + 7);
    TFontSetting back;
    ASSERT_TRUE(DecodeFontValue(bytes, back));
    // UseCustom is set by hand before comparing, so the check does not depend on what decoding
    // leaves in it.
    back.UseCustom = 1;
    EXPECT_EQ(back, font);
    // A value too short for its name is refused, not read past its end.
    EXPECT_FALSE(DecodeFontValue(bytes.left(8), back));
    // Three bytes are too few even for a value without a name, and decoding reports failure.
    EXPECT_FALSE(DecodeFontValue(QByteArray(3, 'x'), back));
    // A name in the old single-byte code page.
    QByteArray old = EncodeFontValue(TFontSetting{0, -11, 0, QStringLiteral("x")});
    // One byte that is not valid UTF-8 replaces the name. The test expects it to read as the
    // Latin-1 letter é.
    old[6] = char(0xE9);
    ASSERT_TRUE(DecodeFontValue(old, back));
    EXPECT_EQ(back.Name, QStringLiteral("é"));
}

// Stored heights past any real font are clamped as they are read, so that
// making the font never overflows.
TEST(SettingsText, FontHeightsAreClampedWhenRead) {
    const struct {
        int32_t Stored;
        int32_t Read;
    } cases[] = {
        {-15, -15},
        {0, 0},
        {12, 12},
        {-MaxFontHeight, -MaxFontHeight},
        {MaxFontHeight, MaxFontHeight},
        {-MaxFontHeight - 1, -MaxFontHeight},
        {std::numeric_limits<int32_t>::max(), MaxFontHeight},
        {std::numeric_limits<int32_t>::min(), -MaxFontHeight},
    };
    // Each height is encoded and decoded. Values within ±MaxFontHeight come back unchanged; larger
    // ones, up to the int32 limits, come back as the bound with their sign kept.
    for (const auto& c : cases) {
        TFontSetting back;
        ASSERT_TRUE(DecodeFontValue(EncodeFontValue({1, c.Stored, 0, "Mono"}), back));
        EXPECT_EQ(back.Height, c.Read) << c.Stored;
    }
}

// With no settings key at all, loading gives the design state. That state differs from the default
// words: the next test finds a different AutoSaveInterval and BrowseInsideArchives value once a
// key exists.
TEST_F(SettingsStoreTest, NoKeyGivesTheDesignStateAndTheDesignedToolbar) {
    SetMainToolbarDesign({1, 2, 0, 3});
    TSettingsStore store(File());
    store.LoadSettings();
    // Loading marks the store modified whenever the values did not all come from the file as
    // stored.
    EXPECT_TRUE(store.Modified);
    const TSettings& s = store.Current();
    EXPECT_TRUE(s.BrowseInsideArchives);
    EXPECT_TRUE(s.AutoSaveCatalogs);
    EXPECT_EQ(s.AutoSaveInterval, 15);
    EXPECT_EQ(s.FileDoubleClickAction, fdcNone);
    EXPECT_TRUE(s.CreateBackupFiles);
    EXPECT_TRUE(s.DescFileMasks.isEmpty());
    EXPECT_EQ(s.DescSourceAt(1), dsDescriptIon);
    EXPECT_FALSE(s.DescSourceEnabled(dsFileIdDiz));
    EXPECT_EQ(s.FontSlots[fsViewerFont], (TFontSetting{1, -15, 0, "Courier New"}));
    EXPECT_EQ(s.FontSlots[fsTreeFont].UseCustom, 0);
    // The temp folder default carries a trailing slash.
    EXPECT_EQ(s.TempFolder, QDir::tempPath() + "/");
    EXPECT_EQ(s.CatalogFolder, DefaultCatalogFolder());
    // The design {1, 2, 0, 3} becomes buttons 1 and 2, a separator for the 0, button 3, and a
    // divider added at the end.
    const std::vector<TToolbarEntry> designed = {
        {tekButton, 1}, {tekButton, 2}, {tekSeparator, 0}, {tekButton, 3}, {tekDivider, 0}};
    EXPECT_EQ(s.ToolbarEntries, designed);
}

TEST_F(SettingsStoreTest, KeyWithoutPackedValuesGivesTheDefaultWords) {
    {
        TRegistryEx reg = Reg();
        ASSERT_TRUE(reg.OpenKey(Key, true));
        ASSERT_TRUE(reg.Flush());
    }
    TSettingsStore store(File());
    store.LoadSettings();
    EXPECT_TRUE(store.Modified);
    EXPECT_FALSE(store.Current().BrowseInsideArchives);
    EXPECT_FALSE(store.Current().AutoSaveCatalogs);
    // Seventeen comes from the default AdvSettings word, not the design state's 15.
    EXPECT_EQ(store.Current().AutoSaveInterval, 17);
    EXPECT_TRUE(store.Current().DescFileMasks.isEmpty()) << "a missing DescFiles reads as empty";
}

TEST_F(SettingsStoreTest, SaveAndLoadRoundTripEverything) {
    SetMainToolbarDesign({1, 2, 0, 3, 4});
    TSettingsStore store(File());
    store.LoadSettings();
    // Every field is moved off its default so a value that fails to save or load shows in the
    // final comparison.
    TSettings s = Extreme(true);
    s.FileDoubleClickAction = fdcLaunch;
    s.ImportDescList = {TDescSourceItem{dsArchiveComment, true}, TDescSourceItem{dsFilesBbs, false},
                        TDescSourceItem{dsFileIdDiz, true}, TDescSourceItem{dsDescriptIon, false}};
    s.ArchiveSupport[4] = false;
    s.AutoloadCatalogs = {"/data/My Disks.ctf", "/data/b,c.ctf"};
    s.DescFileMasks = {"*.NFO"};
    // Real folders are used because missing ones are replaced by defaults when loaded.
    s.TempFolder = dir.Path();
    s.CatalogFolder = dir.Path();
    s.ExternalViewer = "/usr/bin/less";
    s.FontSlots[fsTreeFont] = TFontSetting{1, -12, fsBold, "Noto Sans"};
    s.ToolbarEntries = {{tekButton, 3},  {tekSeparator, 0}, {tekButton, 1},
                        {tekDivider, 0}, {tekButton, 2},    {tekButton, 4}};
    store.Assign(s);
    EXPECT_TRUE(store.Modified);
    ASSERT_TRUE(store.SaveSettings());
    // A successful save clears Modified. A fresh store that reads every value as saved leaves it
    // clear.
    EXPECT_FALSE(store.Modified);

    TSettingsStore fresh(File());
    fresh.LoadSettings();
    EXPECT_FALSE(fresh.Modified);
    EXPECT_EQ(fresh.Current(), s);
}

// Each bad value falls back on its own; the values stored after it are still read.
TEST_F(SettingsStoreTest, WrongSizeAndWrongTypeValuesFallBackAlone) {
    TSettingsStore store(File());
    TSettings s = store.Current();
    s.ShowStatusBar = false;   // in "Settings"
    s.FormattedSizes = false;  // in "AdvSettings"
    s.TempFolder = dir.Path(); // a string
    s.FontSlots[fsDescFileFont] = TFontSetting{1, -20, 0, "Mono"};
    store.Assign(s);
    ASSERT_TRUE(store.SaveSettings());
    {
        TRegistryEx reg = Reg();
        ASSERT_TRUE(reg.OpenKey(Key, false));
        // A Settings value must be exactly four bytes; three bytes give the default word.
        reg.WriteBinary("Settings", QByteArray(3, '\0'));  // wrong size
        reg.WriteString("AdvSettings", "0");               // wrong type
        reg.WriteBinary("Font3", QByteArray(300, '\x05')); // too long: ignored
        reg.WriteBinary("DescFiles", QByteArray("x"));     // not a string
        reg.WriteInteger("Autoload", 7);                   // not a string
        // The store is also handed the same revision marker that the RevisionMarker test treats as
        // current.
        reg.WriteBinary("RevisionMarker", QByteArray(1, '\2'));
        ASSERT_TRUE(reg.Flush());
    }
    TSettingsStore loaded(File());
    loaded.LoadSettings();
    const TSettings& r = loaded.Current();
    EXPECT_TRUE(loaded.Modified);
    // Both packed words read as their defaults, so the edits saved before are lost, and
    // AutoSaveInterval returns to 17.
    EXPECT_TRUE(r.ShowStatusBar) << "default word of Settings";
    EXPECT_FALSE(r.BrowseInsideArchives);
    EXPECT_FALSE(r.FormattedSizes) << "default word of AdvSettings";
    EXPECT_EQ(r.AutoSaveInterval, 17);
    // The overlong Font3 value is ignored, but the font-use flag, stored under another name, still
    // applies to the slot.
    EXPECT_EQ(r.FontSlots[fsDescFileFont].UseCustom, 1) << "UseFontData still read";
    EXPECT_EQ(r.FontSlots[fsDescFileFont].Name, QString()) << "slot 3 keeps its default";
    // A DescFiles of the wrong type gives this four-mask list, while a missing DescFiles reads as
    // empty.
    EXPECT_EQ(r.DescFileMasks, (QStringList{"FILE_ID.DIZ", "DESCRIPT.ION", "*.NFO", "*.TXT"}));
    EXPECT_TRUE(r.AutoloadCatalogs.isEmpty());
    EXPECT_EQ(r.TempFolder, dir.Path()) << "later values still load";
}

TEST_F(SettingsStoreTest, CorruptDescriptionOrderKeepsEveryOtherValue) {
    TSettingsStore store(File());
    TSettings s = Extreme(true);
    s.CatalogFolder = dir.Path();
    s.TempFolder = dir.Path();
    s.AutoloadCatalogs = {"a.ctf"};
    s.ExternalViewer = "/usr/bin/less";
    // The design is empty in this test, and a lone divider loads back as stored.
    s.ToolbarEntries = {{tekDivider, 0}};
    store.Assign(s);
    ASSERT_TRUE(store.SaveSettings());
    {
        TRegistryEx reg = Reg();
        ASSERT_TRUE(reg.OpenKey(Key, false));
        // An order that is not a valid ordering of the four sources.
        reg.WriteBinary("ImportDescOrder", QByteArray("\x03\x09\x01\x00", 4));
        ASSERT_TRUE(reg.Flush());
    }
    TSettingsStore loaded(File());
    loaded.LoadSettings();
    TSettings expected = s;
    // A corrupt order gives this fixed order; the other values compare equal to what was saved.
    expected.ImportDescList = {
        TDescSourceItem{dsArchiveComment, true}, TDescSourceItem{dsDescriptIon, true},
        TDescSourceItem{dsFilesBbs, true}, TDescSourceItem{dsFileIdDiz, true}};
    EXPECT_EQ(loaded.Current(), expected);

    // Reversed order: each item keeps its own check.
    TSettings checks = loaded.Current();
    // The checks differ per source so that a wrong pairing of order and checks would show.
    checks.ImportDescList = {
        TDescSourceItem{dsFileIdDiz, true}, TDescSourceItem{dsDescriptIon, false},
        TDescSourceItem{dsFilesBbs, true}, TDescSourceItem{dsArchiveComment, false}};
    loaded.Assign(checks);
    ASSERT_TRUE(loaded.SaveSettings());
    {
        TRegistryEx reg = Reg();
        ASSERT_TRUE(reg.OpenKey(Key, false));
        // A valid order that differs from the saved list's order.
        reg.WriteBinary("ImportDescOrder", QByteArray("\x03\x02\x01\x00", 4));
        ASSERT_TRUE(reg.Flush());
    }
    loaded.LoadSettings();
    // Reordered by the stored order, each source still carries the check it was saved with.
    const std::array<TDescSourceItem, 4> reversed = {
        TDescSourceItem{dsArchiveComment, false}, TDescSourceItem{dsDescriptIon, false},
        TDescSourceItem{dsFilesBbs, true}, TDescSourceItem{dsFileIdDiz, true}};
    EXPECT_EQ(loaded.Current().ImportDescList, reversed);
}

TEST_F(SettingsStoreTest, ToolbarLayoutIsCheckedAgainstTheButtons) {
    SetMainToolbarDesign({1, 2, 0, 3, 4});
    TSettingsStore store(File());
    store.LoadSettings();
    // Saving first creates the key, so each case can open it without creating it.
    ASSERT_TRUE(store.SaveSettings());
    struct Case {
        QByteArray stored;
        std::vector<TToolbarEntry> entries;
    };
    const std::vector<Case> cases = {
        // Unknown button 99, a second divider and a repeated button are dropped;
        // button 4, not named, follows the divider.
        {QByteArray("\x02\x00\x63\x01\xff\x03\xff\x02", 8),
         {{tekButton, 2},
          {tekSeparator, 0},
          {tekButton, 1},
          {tekDivider, 0},
          {tekButton, 3},
          {tekButton, 4}}},
        // No divider stored: one is added before the unused buttons.
        {QByteArray("\x04", 1),
         {{tekButton, 4}, {tekDivider, 0}, {tekButton, 1}, {tekButton, 2}, {tekButton, 3}}},
        // Saved while the toolbar had no buttons (a lone divider): the designed
        // layout returns instead of every button falling under the divider.
        {QByteArray("\xff", 1),
         {{tekButton, 1},
          {tekButton, 2},
          {tekSeparator, 0},
          {tekButton, 3},
          {tekButton, 4},
          {tekDivider, 0}}},
        // Every button removed by the user is a layout of its own and stays.
        {QByteArray("\xff\x01\x02\x03\x04", 5),
         {{tekDivider, 0}, {tekButton, 1}, {tekButton, 2}, {tekButton, 3}, {tekButton, 4}}},
        // Zero length: the designed layout.
        {QByteArray(),
         {{tekButton, 1},
          {tekButton, 2},
          {tekSeparator, 0},
          {tekButton, 3},
          {tekButton, 4},
          {tekDivider, 0}}},
    };
    // Each case overwrites the stored layout and reloads the same store; the buttons come from the
    // design {1, 2, 0, 3, 4}.
    for (const Case& c : cases) {
        {
            TRegistryEx reg = Reg();
            ASSERT_TRUE(reg.OpenKey(Key, false));
            reg.WriteBinary("CustomToolbar", c.stored);
            ASSERT_TRUE(reg.Flush());
        }
        store.LoadSettings();
        EXPECT_EQ(store.Current().ToolbarEntries, c.entries) << c.stored.toHex().toStdString();
    }
}

TEST_F(SettingsStoreTest, MissingFoldersFallBackToTheDefaults) {
    TSettingsStore store(File());
    TSettings s = store.Current();
    s.TempFolder = dir.File("gone");
    s.CatalogFolder = dir.File("gone too");
    store.Assign(s);
    ASSERT_TRUE(store.SaveSettings());
    store.LoadSettings();
    // Folders that no longer exist are replaced by the defaults as they are loaded.
    EXPECT_EQ(store.Current().TempFolder, DefaultTempFolder());
    EXPECT_EQ(store.Current().CatalogFolder, DefaultCatalogFolder());
}

TEST_F(SettingsStoreTest, FailedSaveKeepsModifiedAndSaysSo) {
    // A plain file sits where the settings folder should be, so the save cannot create the folder
    // and fails.
    dir.Write("not-a-folder", "x");
    TSettingsStore store(dir.File("not-a-folder/settings.conf"));
    store.Edit().ShowStatusBar = false;
    TScriptedMessages messages;
    // One scripted answer for the error box the failed save shows; the test expects exactly one
    // box.
    messages.Answer(mrOk);
    EXPECT_FALSE(store.SaveSettings());
    // A failed save leaves the edit marked as unsaved.
    EXPECT_TRUE(store.Modified);
    ASSERT_EQ(messages.Shown().size(), 1u);
    EXPECT_EQ(messages.Shown()[0].Caption, "Error saving config");
    EXPECT_EQ(
        messages.Shown()[0].Text,
        "An error has occurred while writing the settings!\r\nPlease check your settings file, "
        "there may be more serious problem involved.");
    EXPECT_EQ(messages.Shown()[0].Icon, TMsgIcon::Error);
}

TEST_F(SettingsStoreTest, RevisionMarker) {
    struct Case {
        const char* name;
        bool key;
        std::optional<QByteArray> marker;
        bool found, keyKept;
    };
    // Only a one-byte marker counts as found. A marker of another value is found but still clears
    // the key. A missing marker or one of another size is not found and also clears the key.
    const std::vector<Case> cases = {
        {"no key", false, std::nullopt, false, false},
        {"key without marker", true, std::nullopt, false, false},
        {"current marker", true, QByteArray(1, '\2'), true, true},
        {"older marker", true, QByteArray(1, '\1'), true, false},
        {"marker of another size", true, QByteArray(4, '\2'), false, false},
    };
    for (const Case& c : cases) {
        TTestDir d;
        const QString file = d.File("s.conf");
        if (c.key) {
            TRegistryEx reg(file);
            ASSERT_TRUE(reg.OpenKey(Key, true));
            reg.WriteBinary("Settings", Word(0));
            // OpenKey with a relative name moves the current key to the subkey, as the later check
            // of Key + "\\Columns" shows.
            ASSERT_TRUE(reg.OpenKey("Columns", true));
            reg.WriteBinary("List0", QByteArray(56, '\0'));
            // The main key is reopened so the marker lands beside Settings and not under Columns.
            ASSERT_TRUE(reg.OpenKey(Key, false));
            if (c.marker) reg.WriteBinary("RevisionMarker", *c.marker);
            ASSERT_TRUE(reg.Flush());
        }
        TSettingsStore store(file);
        // The setup wizard is wanted exactly when no marker was found.
        EXPECT_EQ(store.CheckRevisionMarker(), c.found) << c.name;
        EXPECT_EQ(store.SetupWizardWanted, !c.found) << c.name;
        TRegistryEx reg(file);
        // A fresh handle reads the file after the check, so removals made by the check are what it
        // sees.
        EXPECT_EQ(reg.KeyExists(Key), c.keyKept) << c.name;
        EXPECT_EQ(reg.KeyExists(Key + "\\Columns"), c.keyKept) << c.name;
    }
}

// SetSettingsStore swaps the store that Settings() and SettingsStore() return.
TEST_F(SettingsStoreTest, GlobalStoreCanBeReplaced) {
    TSettingsStore store(File());
    store.Edit().CreateBackupFiles = false;
    SetSettingsStore(&store);
    EXPECT_FALSE(Settings().CreateBackupFiles);
    // Passing nullptr drops the test's store; SettingsStore() then returns a different store, so
    // the global never points at the local after it goes away.
    SetSettingsStore(nullptr);
    EXPECT_NE(&SettingsStore(), &store);
}
