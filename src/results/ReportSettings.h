// The report's page, parts and fonts as the report settings keep them in the
// "ReportGen" key, and the band layout that follows from the fonts. The
// printed report (and its preview) reads them from here.
//
// Stored values (beside the report dialog's own):
//   "Settings"     4 bytes: bit 0 header, 1 title, 2 summary, 3 footer;
//                  bit 8 portrait (clear: landscape); bits 9-10 units
//   "Printer"      string
//   "TopMargin" .. "RightMargin"
//                  10 bytes each: the margin in the chosen units as an
//                  80-bit extended float (sign, 15-bit exponent, 64-bit
//                  mantissa with its explicit integer bit), little-endian,
//                  encoded field by field so any machine reads it back
//   "PaperSize"    1 byte: index into the paper table
//   "ReportFont1".."ReportFont6"
//                  265 bytes each: colour (4), size in points (4), style
//                  (1), name length (1), name (255, UTF-8)
#pragma once

#include <QByteArray>
#include <QColor>
#include <QSizeF>
#include <QString>

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

class TRegistryEx;

inline constexpr const char* ReportGenKey = "\\SOFTWARE\\Vantorelle\\Cartovane?\\ReportGen";

enum TReportUnits : int { ruMM = 0, ruInches = 1, ruPixels = 2 };
// The report's pixels are screen pixels of 96 per inch.
inline constexpr double ReportPixelsPerInch = 96.0;

// Report parts (bits of "Settings").
inline constexpr uint32_t rpHeader = 1, rpTitle = 2, rpSummary = 4, rpFooter = 8;

// Style bits of a report font.
inline constexpr uint8_t rfBold = 1, rfItalic = 2, rfUnderline = 4, rfStrikeOut = 8;

struct TReportFont {
    uint32_t Color = 0; // 0x00BBGGRR
    int32_t Size = 10;  // points
    uint8_t Style = 0;
    QString Name;
    bool operator==(const TReportFont&) const = default;
};
inline constexpr int ReportFontRecordBytes = 265;
// A font record's colour as the toolkit's, and back.
QColor ReportFontColor(uint32_t stored);
uint32_t StoredReportColor(const QColor& color);
QByteArray EncodeReportFont(const TReportFont& font);
std::optional<TReportFont> DecodeReportFont(const QByteArray& bytes);

// The 80-bit extended float of a stored margin.
QByteArray EncodeExtended(double value);
std::optional<double> DecodeExtended(const QByteArray& bytes);

// Font slots: 1 page header, 2 title, 3 column header, 4 detail, 5 summary,
// 6 page footer (index 0 unused).
inline constexpr int ReportFontSlots = 6;

// The paper table: 0 "Default", 1..26 the paper codes 1 (Letter) to 26,
// 27 a custom size.
inline constexpr int PaperDefault = 0;
inline constexpr int PaperCustom = 27;
inline constexpr int PaperTableSize = 28;
// The paper's name, or empty when the page sizes know no such paper.
QString PaperName(int tableIndex);
// The size in millimetres (portrait); empty for Default and Custom.
QSizeF PaperSizeMM(int tableIndex);

struct TReportSettings {
    uint32_t Parts = rpHeader | rpTitle | rpSummary | rpFooter;
    bool Portrait = false;
    TReportUnits Units = ruMM;
    // Margins top, bottom, left, right and the custom paper size, kept in
    // millimetres whatever the units shown.
    std::array<double, 4> MarginsMM{10, 10, 10, 10};
    int PaperIndex = PaperDefault;
    QSizeF CustomSizeMM{210, 297};
    QString Printer; // empty: the current printer stays
    std::array<TReportFont, ReportFontSlots + 1> Fonts = DesignFonts();

    static std::array<TReportFont, ReportFontSlots + 1> DesignFonts();
    uint32_t SettingsBits() const;
    void SetSettingsBits(uint32_t bits);
    bool operator==(const TReportSettings&) const = default;
};

// Millimetres to and from the units shown.
double FromMM(double mm, TReportUnits units);
double ToMM(double value, TReportUnits units);

// Reads every stored value over the defaults in settings (a missing or
// malformed value keeps its default); false when the key cannot be opened.
bool LoadReportSettings(TRegistryEx& registry, TReportSettings& settings);
bool SaveReportSettings(TRegistryEx& registry, const TReportSettings& settings);

// A font's height in pixels (the report's 96 per inch), rounded.
int FontPixelHeight(const TReportFont& font);

// A band's height and the tops of its labels, from its font's pixel height.
struct TBandLayout {
    int Height = 0;
    int LabelTop = 0;  // name, title, header, detail, summary-label or page-number label
    int SecondTop = 0; // page header: the date label; summary: the line
};
TBandLayout BandLayout(int slot, int fontPixelHeight);
