// fuzz-libs: cartovane_settings
// Loads settings whose stored values are arbitrary bytes: every packed word,
// font value, order and toolbar layout of any size must load without
// reading out of bounds, and every value must stay in its range.
#include "platform/Registry.h"
#include "settings/Settings.h"
#include "settings/SettingsHooks.h"

#include <QFile>
#include <QTemporaryDir>

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static QTemporaryDir dir;
    static int run = 0;
    const QByteArray input(reinterpret_cast<const char*>(data), qsizetype(size));

    // The decoders alone, on the whole input.
    TFontSetting font;
    DecodeFontValue(input, font);
    FromCommaText(QString::fromLatin1(input));

    // A toolbar of a few buttons, chosen by the first byte.
    size_t at = 0;
    std::vector<uint8_t> design;
    const int buttons = at < size ? data[at++] & 7 : 0;
    for (int tag = 1; tag <= buttons; ++tag)
        design.push_back(uint8_t(tag * 3));
    SetMainToolbarDesign(design);

    // Each value: a length byte, then that many bytes.
    const char* names[] = {"UseFontData",    "Font0",          "Font1",       "Font2",
                           "Font3",          "Font4",          "Font5",       "ImportDescOrder",
                           "CustomToolbar",  "Settings",       "AdvSettings", "Settings2",
                           "ArchiveSupport", "RevisionMarker", "TempDir"};
    const QString file = dir.filePath(QStringLiteral("s%1.conf").arg(run++));
    {
        TRegistryEx reg(file);
        reg.OpenKey(QString::fromLatin1(SettingsKey), true);
        for (const char* name : names) {
            if (at >= size) break;
            size_t length = data[at++];
            if (length > size - at) length = size - at;
            const QByteArray bytes(reinterpret_cast<const char*>(data + at), qsizetype(length));
            at += length;
            if (QByteArray(name) == "TempDir")
                reg.WriteString(QString::fromLatin1(name), QString::fromLatin1(bytes));
            else
                reg.WriteBinary(QString::fromLatin1(name), bytes);
        }
        reg.Flush();
    }
    TSettingsStore store(file);
    store.CheckRevisionMarker();
    store.LoadSettings();
    const TSettings& s = store.Current();
    if (s.DescTipDelay < MinDescTipDelay || s.DescTipDelay > MaxDescTipDelay ||
        s.AutoSaveInterval < MinAutoSaveInterval || s.AutoSaveInterval > MaxAutoSaveInterval ||
        s.TruncateDescriptionLines < MinTruncateLines ||
        s.TruncateDescriptionLines > MaxTruncateLines || s.DescSearchDepth < MinDescSearchDepth ||
        s.DescSearchDepth > MaxDescSearchDepth)
        std::abort();
    int dividers = 0;
    for (const TToolbarEntry& entry : s.ToolbarEntries)
        dividers += entry.Kind == tekDivider;
    if (dividers != 1) std::abort();
    QFile::remove(file);
    SetMainToolbarDesign({});
    return 0;
}
