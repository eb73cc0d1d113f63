/*
 * Turns the report settings into the values kept under the ReportGenKey registry key, and back
 * again. It also supplies the unit, paper and font-height arithmetic that the report layout uses.
 * Numbers are stored little-endian through PutLE and GetLE. Margins are 10-byte extended floats in
 * the chosen units, fonts are fixed-size records, and the flags are one packed 32-bit word.
 * Loading overwrites a field only when its stored value decodes and passes the range checks, so
 * the values already in the settings survive entries that are missing or damaged.
 */
#include "results/ReportSettings.h"

#include "platform/Registry.h"

#include <QPageSize>

#include <cmath>
#include <cstring>

namespace {

// Writes the count low bytes of value, least significant first. bytes must already hold at + count
// bytes.
void PutLE(QByteArray& bytes, int at, uint64_t value, int count) {
    for (int i = 0; i < count; ++i)
        bytes[at + i] = char((value >> (8 * i)) & 0xFF);
}

uint64_t GetLE(const QByteArray& bytes, int at, int count) {
    uint64_t value = 0;
    for (int i = 0; i < count; ++i)
        value |= uint64_t(uint8_t(bytes[at + i])) << (8 * i);
    return value;
}

// The order is top, bottom, left, right, which is the index order of MarginsMM.
const char* const MarginNames[4] = {"TopMargin", "BottomMargin", "LeftMargin", "RightMargin"};

} // namespace

// Uses the x87 80-bit layout: a 64-bit mantissa with its leading 1 explicit, then a 15-bit
// exponent biased by 16383, with the sign in bit 15. For example, 1.0 gives m 0.5 and e 1, so the
// mantissa is 2^63 and the exponent is 0x3FFF. Zero and non-finite values become ten zero bytes.
QByteArray EncodeExtended(double value) {
    QByteArray bytes(10, '\0');
    if (!std::isfinite(value) || value == 0) return bytes;
    int e = 0;
    const double m = std::frexp(std::fabs(value), &e); // value = m * 2^e, m in [0.5, 1)
    const uint64_t mantissa = uint64_t(std::ldexp(m, 64));
    const uint64_t exponent = uint64_t(e - 1 + 16383) | (value < 0 ? 0x8000u : 0u);
    PutLE(bytes, 0, mantissa, 8);
    PutLE(bytes, 8, exponent, 2);
    return bytes;
}

// Reverses EncodeExtended: 2^63 times 2^(0x3FFF - 16383 - 63) is 1.0. A wrong size, an all-ones
// exponent or a value beyond double's range gives nullopt. A zero mantissa reads as 0 whatever its
// sign.
std::optional<double> DecodeExtended(const QByteArray& bytes) {
    if (bytes.size() != 10) return std::nullopt;
    const uint64_t mantissa = GetLE(bytes, 0, 8);
    const int word = int(GetLE(bytes, 8, 2));
    const int exponent = word & 0x7FFF;
    if (exponent == 0x7FFF) return std::nullopt; // infinity or not a number
    if (mantissa == 0) return 0.0;
    const double value = std::ldexp(double(mantissa), exponent - 16383 - 63);
    if (!std::isfinite(value)) return std::nullopt;
    return (word & 0x8000) ? -value : value;
}

// Stored colors keep red in the low byte, then green, then blue, so 0x0000FF is pure red.
QColor ReportFontColor(uint32_t stored) {
    return QColor(int(stored & 0xFF), int((stored >> 8) & 0xFF), int((stored >> 16) & 0xFF));
}

uint32_t StoredReportColor(const QColor& color) {
    return uint32_t(color.red()) | uint32_t(color.green()) << 8 | uint32_t(color.blue()) << 16;
}

// The record holds the color in bytes 0-3, the size in 4-7, the style in 8, the name length in 9
// and the UTF-8 name from byte 10.
QByteArray EncodeReportFont(const TReportFont& font) {
    QByteArray bytes(ReportFontRecordBytes, '\0');
    PutLE(bytes, 0, font.Color, 4);
    PutLE(bytes, 4, uint32_t(font.Size), 4);
    bytes[8] = char(font.Style);
    // The name is cut to 255 bytes at a character boundary.
    QByteArray name = font.Name.toUtf8();
    // Drops one character at a time from the original name and re-encodes it, so a multi-byte
    // character is never split.
    while (name.size() > 255)
        name = font.Name.left(QString::fromUtf8(name).size() - 1).toUtf8();
    bytes[9] = char(name.size());
    std::memcpy(bytes.data() + 10, name.constData(), size_t(name.size()));
    return bytes;
}

std::optional<TReportFont> DecodeReportFont(const QByteArray& bytes) {
    if (bytes.size() != ReportFontRecordBytes) return std::nullopt;
    TReportFont font;
    font.Color = uint32_t(GetLE(bytes, 0, 4));
    font.Size = int32_t(uint32_t(GetLE(bytes, 4, 4)));
    // Only the four low style bits are kept. A size outside 1 to 1000, or an empty name, rejects
    // the record, so the caller keeps its font.
    font.Style = uint8_t(bytes[8]) & 0x0F;
    const int length = uint8_t(bytes[9]);
    font.Name = QString::fromUtf8(bytes.constData() + 10, length);
    if (font.Size <= 0 || font.Size > 1000 || font.Name.isEmpty()) return std::nullopt;
    return font;
}

// QPageSize::id(int) reads the index as a Windows paper code. An index outside 1 to PaperCustom -
// 1, or one with no Qt size, gives an empty name.
QString PaperName(int tableIndex) {
    if (tableIndex == PaperDefault) return QStringLiteral("Default");
    if (tableIndex == PaperCustom) return QStringLiteral("Custom");
    if (tableIndex < 1 || tableIndex >= PaperCustom) return {};
    const QPageSize::PageSizeId id = QPageSize::id(tableIndex);
    if (id == QPageSize::Custom) return {};
    return QPageSize::name(id);
}

// Returns an empty size for the default and custom entries, or for any index Qt cannot map.
QSizeF PaperSizeMM(int tableIndex) {
    if (tableIndex < 1 || tableIndex >= PaperCustom) return {};
    const QPageSize::PageSizeId id = QPageSize::id(tableIndex);
    if (id == QPageSize::Custom) return {};
    return QPageSize::size(id, QPageSize::Millimeter);
}

// Slot 0 is left as a default font so that slots count from 1. The pixel heights noted are the
// ones FontPixelHeight gives.
std::array<TReportFont, ReportFontSlots + 1> TReportSettings::DesignFonts() {
    std::array<TReportFont, ReportFontSlots + 1> fonts;
    const QString times = QStringLiteral("Times New Roman");
    const QString arial = QStringLiteral("Arial");
    fonts[1] = {0, 10, rfItalic, times};          // page header, 13 pixels
    fonts[2] = {0, 28, rfBold, times};            // title, 37 pixels
    fonts[3] = {0, 11, rfBold | rfItalic, arial}; // column header, 15 pixels
    fonts[4] = {0, 11, 0, arial};                 // detail, 15 pixels
    fonts[5] = {0, 11, rfBold, arial};            // summary
    fonts[6] = {0, 10, rfItalic, times};          // page footer
    return fonts;
}

// Parts goes in bits 0-3, Portrait in bit 8 and Units in bits 9-10. For example, Parts 5, portrait
// and units 1 give 0x305.
uint32_t TReportSettings::SettingsBits() const {
    return (Parts & 0x0F) | (Portrait ? 0x100u : 0u) | (uint32_t(Units) << 9);
}

void TReportSettings::SetSettingsBits(uint32_t bits) {
    Parts = bits & 0x0F;
    Portrait = bits & 0x100;
    const int units = int((bits >> 9) & 3);
    // A units value of 3 has no meaning and falls back to millimetres.
    Units = units <= ruPixels ? TReportUnits(units) : ruMM;
}

// For example, 25.4 mm is 1 inch, or ReportPixelsPerInch pixels.
double FromMM(double mm, TReportUnits units) {
    switch (units) {
    case ruInches:
        return mm / 25.4;
    case ruPixels:
        return mm / 25.4 * ReportPixelsPerInch;
    default:
        return mm;
    }
}

double ToMM(double value, TReportUnits units) {
    switch (units) {
    case ruInches:
        return value * 25.4;
    case ruPixels:
        return value * 25.4 / ReportPixelsPerInch;
    default:
        return value;
    }
}

bool LoadReportSettings(TRegistryEx& registry, TReportSettings& settings) {
    if (!registry.OpenKey(QString::fromLatin1(ReportGenKey), true)) return false;
    // Settings is read first because its Units decide how the stored margins are converted.
    if (auto bits = registry.ReadBinary(QStringLiteral("Settings")); bits && bits->size() == 4)
        settings.SetSettingsBits(uint32_t(GetLE(*bits, 0, 4)));
    if (auto printer = registry.ReadString(QStringLiteral("Printer"))) settings.Printer = *printer;
    for (int i = 0; i < 4; ++i)
        if (auto bytes = registry.ReadBinary(QString::fromLatin1(MarginNames[i])))
            if (auto value = DecodeExtended(*bytes); value && *value >= 0 && *value < 1e6)
                settings.MarginsMM[size_t(i)] = ToMM(*value, settings.Units);
    if (auto paper = registry.ReadBinary(QStringLiteral("PaperSize")); paper && paper->size() == 1)
        if (int index = uint8_t(paper->at(0)); index < PaperTableSize) settings.PaperIndex = index;
    for (int slot = 1; slot <= ReportFontSlots; ++slot)
        if (auto bytes = registry.ReadBinary(QStringLiteral("ReportFont%1").arg(slot)))
            if (auto font = DecodeReportFont(*bytes)) settings.Fonts[size_t(slot)] = *font;
    return true;
}

bool SaveReportSettings(TRegistryEx& registry, const TReportSettings& settings) {
    if (!registry.OpenKey(QString::fromLatin1(ReportGenKey), true)) return false;
    QByteArray bits(4, '\0');
    PutLE(bits, 0, settings.SettingsBits(), 4);
    registry.WriteBinary(QStringLiteral("Settings"), bits);
    registry.WriteString(QStringLiteral("Printer"), settings.Printer);
    for (int i = 0; i < 4; ++i)
        registry.WriteBinary(QString::fromLatin1(MarginNames[i]),
                             EncodeExtended(FromMM(settings.MarginsMM[size_t(i)], settings.Units)));
    registry.WriteBinary(QStringLiteral("PaperSize"), QByteArray(1, char(settings.PaperIndex)));
    for (int slot = 1; slot <= ReportFontSlots; ++slot)
        registry.WriteBinary(QStringLiteral("ReportFont%1").arg(slot),
                             EncodeReportFont(settings.Fonts[size_t(slot)]));
    return registry.Flush();
}

// Uses 72 points per inch: a 10-point font at p pixels per inch is round(10p/72) pixels.
int FontPixelHeight(const TReportFont& font) {
    return int(std::lround(font.Size * ReportPixelsPerInch / 72.0));
}

// Gives three values per band slot, each being f times a factor, rounded half away from zero. For
// example, slot 5 with f 15 gives 35, 12 and 5. Slots 1 to 6 are the bands DesignFonts lists; any
// other slot gives a default layout.
TBandLayout BandLayout(int slot, int f) {
    auto r = [f](double factor) { return int(std::lround(f * factor)); };
    switch (slot) {
    case 1:
        return {r(1.3), 0, 0};
    case 2:
        return {r(2), r(0.65), 0};
    case 3:
        return {r(2), r(0.6), 0};
    case 4:
        return {r(1.35), r(0.17), 0};
    case 5:
        return {r(2.3), r(0.8), r(0.35)};
    case 6:
        return {r(1.3), r(0.2), 0};
    default:
        return {};
    }
}
