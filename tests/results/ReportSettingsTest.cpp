/*
 * Tests the report settings: the 10-byte extended-float and 265-byte font record codecs, band
 * layouts derived from font pixel heights, and the settings dialog TRepSettingsForm as it loads,
 * converts, edits and stores settings. The fixture points the registry at a file in a fresh test
 * directory before each test and detaches it afterward, so a form built later in a test reads what
 * an earlier accept() or SaveReportSettings wrote, and nothing leaks between tests. Each fixture
 * test also holds an English (United States) default locale, which the expected margin and label
 * texts assume. Font and colour choices come from scripted TScriptedMessages answers, or in one
 * test from the real QFontDialog driven by a timer; the colour test ends by printing to PDF and
 * counting pixels on the rendered page.
 */
#include "results/ReportSettings.h"
#include "results/RepSettingsForm.h"

#include "ReportPrintSupport.h"
#include "ReportTestSupport.h"
#include "platform/Registry.h"
#include "platform/gui/WidgetMessages.h"
#include "support/ScriptedMessages.h"
#include "support/TestFiles.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFontDialog>
#include <QFontInfo>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScopeGuard>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

namespace {

class ReportSettingsTest : public ::testing::Test {
protected:
    // Members dir and locale are constructed before SetUp runs, so the registry file can be placed
    // inside this test's own directory.
    void SetUp() override { SetRegistryFile(dir.File(QStringLiteral("registry.conf"))); }
    // An empty name detaches the registry from this test's file before dir, a member, is destroyed
    // after TearDown.
    void TearDown() override { SetRegistryFile({}); }
    TTestDir dir;
    TEnglishLocale locale;
};

} // namespace

TEST(ReportSettingsCodec, ExtendedFloats) {
    // 10.0 = 1.25 x 2^3: mantissa 0xA000..., exponent 16383 + 3.
    EXPECT_EQ(EncodeExtended(10.0), QByteArray("\0\0\0\0\0\0\0\xA0\x02\x40", 10));
    EXPECT_EQ(EncodeExtended(0.0), QByteArray(10, '\0'));
    EXPECT_EQ(EncodeExtended(-1.0), QByteArray("\0\0\0\0\0\0\0\x80\xFF\xBF", 10));
    // EXPECT_EQ compares doubles exactly, so each value, fractions such as 0.393700787 included,
    // must come back bit for bit from its 10-byte form.
    for (double value : {10.0, 0.393700787, 25.4, 37.795275591, 1e-3, 1234.5678, -2.5})
        EXPECT_EQ(DecodeExtended(EncodeExtended(value)), value);
    // A buffer shorter than the 10-byte form decodes to no value, as does the encoding marked as
    // infinity below.
    EXPECT_FALSE(DecodeExtended(QByteArray(9, '\0')));
    EXPECT_FALSE(DecodeExtended(QByteArray("\0\0\0\0\0\0\0\x80\xFF\x7F", 10))); // infinity
}

TEST(ReportSettingsCodec, FontRecords) {
    const TReportFont font{0x00336699, 12, rfBold | rfUnderline, QStringLiteral("DejaVu Sans")};
    const QByteArray bytes = EncodeReportFont(font);
    // The record has a fixed size whatever the name's length.
    ASSERT_EQ(bytes.size(), 265);
    EXPECT_EQ(bytes.left(10), QByteArray("\x99\x66\x33\x00\x0C\x00\x00\x00\x05\x0B", 10));
    EXPECT_EQ(DecodeReportFont(bytes), font);
    // A name longer than 255 bytes is cut at a character boundary.
    const TReportFont longName{0, 10, 0, QString(200, QChar(0x00E9))};
    const auto decoded = DecodeReportFont(EncodeReportFont(longName));
    ASSERT_TRUE(decoded);
    // The expected 127 characters fit the 255-byte limit only at two bytes each: 127 × 2 = 254,
    // and a 128th character would need 256, so the cut falls before it rather than inside it.
    EXPECT_EQ(decoded->Name, QString(127, QChar(0x00E9)));
    // An all-zero record has no size and no name, and decoding it yields no value.
    EXPECT_FALSE(DecodeReportFont(QByteArray(265, '\0'))); // no size, no name
}

// BandLayout maps a band slot and a font pixel height f to the band's height and the tops of its
// label and second line; the table pins all three for slots 1 to 6.
TEST(ReportSettingsCodec, BandLayoutFollowsTheFontHeight) {
    struct Case {
        int slot, f;
        TBandLayout layout;
    } cases[] = {{4, 20, {27, 3, 0}}, {1, 13, {17, 0, 0}},  {2, 37, {74, 24, 0}},
                 {3, 15, {30, 9, 0}}, {5, 15, {35, 12, 5}}, {6, 13, {17, 3, 0}}};
    for (const Case& c : cases) {
        const TBandLayout band = BandLayout(c.slot, c.f);
        // The slot is streamed on failure so the failing row can be told apart.
        EXPECT_EQ(band.Height, c.layout.Height) << c.slot;
        EXPECT_EQ(band.LabelTop, c.layout.LabelTop) << c.slot;
        EXPECT_EQ(band.SecondTop, c.layout.SecondTop) << c.slot;
    }
    // FontPixelHeight turns a point size into the pixel height that BandLayout takes: 11 points
    // gives 15, the f of the slot-3 and slot-5 rows, and 28 points gives 37, the f of the slot-2
    // row.
    EXPECT_EQ(FontPixelHeight({0, 11, 0, "Arial"}), 15);
    EXPECT_EQ(FontPixelHeight({0, 28, 0, "Times New Roman"}), 37);
}

// With an empty registry file the form falls back to its built-in settings.
TEST_F(ReportSettingsTest, FirstRunDefaults) {
    TRepSettingsForm form;
    const TReportSettings& s = form.Settings;
    EXPECT_EQ(s.SettingsBits(), 15u); // all four parts, landscape, mm
    EXPECT_EQ(form.PaperLayoutCombo->currentText(), QStringLiteral("Landscape"));
    EXPECT_EQ(form.UnitsCombo->currentText(), QStringLiteral("mm"));
    EXPECT_EQ(form.PaperSizeCombo->currentText(), QStringLiteral("Default"));
    for (QLineEdit* edit : form.MarginEdits)
        EXPECT_EQ(edit->text(), QStringLiteral("10"));
    EXPECT_FALSE(form.WidthEdit->isEnabled());
    EXPECT_EQ(form.FontLabels[3]->text(), QStringLiteral("Arial, 11 pt, Bold, Italic"));
    EXPECT_EQ(form.Band(4).Height, 20); // 15-pixel detail font
}

// The inner scope ends the writing registry object before a second one opens the key, so the
// checks read what was saved rather than state held by the writer.
TEST_F(ReportSettingsTest, SettingsRoundTripThroughTheRegistry) {
    TReportSettings saved;
    saved.Parts = rpTitle | rpFooter;
    saved.Portrait = true;
    saved.Units = ruInches;
    saved.MarginsMM = {25.4, 12.7, 5.0, 0.0};
    saved.PaperIndex = 9; // A4
    saved.Fonts[4] = {0x0000FF, 9, rfItalic, QStringLiteral("Liberation Serif")};
    {
        TRegistryEx registry;
        ASSERT_TRUE(SaveReportSettings(registry, saved));
    }
    TRegistryEx registry;
    ASSERT_TRUE(registry.OpenKey(QString::fromLatin1(ReportGenKey), false));
    EXPECT_EQ(registry.ReadBinary(QStringLiteral("Settings")), QByteArray("\x0A\x03\0\0", 4));
    // Margins are stored in the chosen units: 25.4 mm with inches selected is 25.4 / 25.4 = 1.0,
    // stored in the 10-byte extended form.
    EXPECT_EQ(registry.ReadBinary(QStringLiteral("TopMargin")), EncodeExtended(1.0));
    EXPECT_EQ(registry.ReadBinary(QStringLiteral("PaperSize")), QByteArray("\x09", 1));
    TReportSettings loaded;
    ASSERT_TRUE(LoadReportSettings(registry, loaded));
    EXPECT_EQ(loaded.SettingsBits(), saved.SettingsBits());
    // Margins are compared within 1e-9 because they are kept in millimetres but stored in inches,
    // so they pass through a conversion each way.
    for (int i = 0; i < 4; ++i)
        EXPECT_NEAR(loaded.MarginsMM[size_t(i)], saved.MarginsMM[size_t(i)], 1e-9);
    EXPECT_EQ(loaded.PaperIndex, 9);
    EXPECT_EQ(loaded.Fonts, saved.Fonts);

    // The dialog shows them: A4, portrait, inches.
    TRepSettingsForm form;
    EXPECT_EQ(form.PaperSizeCombo->currentData().toInt(), 9);
    EXPECT_EQ(form.PaperLayoutCombo->currentText(), QStringLiteral("Portrait"));
    // The second margin, 12.7 mm, shows as 12.7 / 25.4 = 0.5 inches.
    EXPECT_EQ(form.MarginEdits[0]->text(), QStringLiteral("1"));
    EXPECT_EQ(form.MarginEdits[1]->text(), QStringLiteral("0.5"));
    // Parts held only the title and footer, so the header box is unchecked.
    EXPECT_FALSE(form.HeaderCheck->isChecked());
    EXPECT_TRUE(form.TitleCheck->isChecked());
}

TEST_F(ReportSettingsTest, UnitsConvertAndBoxesTakeOnlyNumbers) {
    TRepSettingsForm form;
    form.UnitsCombo->setCurrentIndex(ruInches);
    // The 10 mm margin shows as 10 / 25.4 = 0.3937..., rounded to three decimals.
    EXPECT_EQ(form.MarginEdits[0]->text(), QStringLiteral("0.394"));
    form.UnitsCombo->setCurrentIndex(ruPixels);
    // In pixels the same margin shows as a whole number.
    EXPECT_EQ(form.MarginEdits[0]->text(), QStringLiteral("38"));
    form.UnitsCombo->setCurrentIndex(ruMM);
    // A value shown rounded stays exact.
    EXPECT_EQ(form.Settings.MarginsMM[0], 10.0);

    QLineEdit* top = form.MarginEdits[0];
    top->selectAll();
    QTest::keyClicks(top, QStringLiteral("abc"));
    EXPECT_EQ(top->text(), QStringLiteral("10")); // letters are refused
    QTest::keyClick(top, Qt::Key_Backspace);
    EXPECT_EQ(top->text(), QString());
    form.ApplyToReport(); // no number: the margin keeps its value
    EXPECT_EQ(form.Settings.MarginsMM[0], 10.0);
    // The emptied box is refilled with the margin it kept.
    EXPECT_EQ(top->text(), QStringLiteral("10"));
    top->selectAll();
    QTest::keyClicks(top, QStringLiteral("12.5"));
    form.ApplyToReport();
    EXPECT_EQ(form.Settings.MarginsMM[0], 12.5);
}

TEST_F(ReportSettingsTest, CancelRestoresTheStoredFonts) {
    TScriptedMessages messages;
    TRepSettingsForm form;
    // This answer leads to the 15-point size and the Bold the label shows below.
    messages.AnswerFont({QStringLiteral("Font"), QStringLiteral("Courier"), -20, 1});
    form.FontClick(4);
    EXPECT_EQ(form.Settings.Fonts[4].Name, QStringLiteral("Courier"));
    EXPECT_EQ(form.Settings.Fonts[4].Size, 15);
    EXPECT_EQ(form.FontLabels[4]->text(), QStringLiteral("Courier, 15 pt, Bold"));
    // reject() puts back the fonts stored when the form opened, so slot 4 returns to Arial.
    form.reject();
    EXPECT_EQ(form.Settings.Fonts[4].Name, QStringLiteral("Arial"));

    messages.AnswerFont({QStringLiteral("Font"), QStringLiteral("Courier"), -20, 0});
    form.FontClick(4);
    // accept() stores the chosen font, so a new form built from the registry reads Courier back.
    form.accept();
    TRepSettingsForm again;
    EXPECT_EQ(again.Settings.Fonts[4].Name, QStringLiteral("Courier"));
    EXPECT_EQ(again.Band(4).Height, 27); // a 20-pixel detail font
    EXPECT_EQ(again.Band(4).LabelTop, 3);
}

// The title's font, stored as a face that is not installed here, changed
// only in size in the real font dialog: the dialog opens on the bold face
// drawn for it at 28 points, and the slot keeps its face and Bold.
TEST_F(ReportSettingsTest, AFontChangedOnlyInSizeKeepsItsFaceAndStyle) {
    // The real widget dialogs take the place of scripted answers; the scope guard clears the
    // message service even when an ASSERT leaves the test early.
    TWidgetMessages dialogs;
    SetMessageService(&dialogs);
    const auto restore = qScopeGuard([] { SetMessageService(nullptr); });
    TRepSettingsForm form;
    ASSERT_EQ(form.FontLabels[2]->text(), QStringLiteral("Times New Roman, 28 pt, Bold"));
    QFont shown;
    // A zero-time single shot fires once the modal font dialog's event loop is running, inside the
    // mouse click below; it records the font the dialog opened on, changes only its point size to
    // 20 and accepts.
    QTimer::singleShot(0, [&shown] {
        for (QWidget* top : QApplication::topLevelWidgets())
            if (auto* dialog = qobject_cast<QFontDialog*>(top); dialog && dialog->isVisible()) {
                shown = dialog->currentFont();
                QFont font = shown;
                font.setPointSize(20);
                dialog->setCurrentFont(font);
                dialog->accept();
            }
    });
    QTest::mouseClick(form.FontButtons[2], Qt::LeftButton);
    EXPECT_EQ(shown.pointSize(), 28);
    EXPECT_TRUE(shown.bold()) << shown.toString().toStdString();
    // The family is compared with what Qt resolves Times New Roman to, since the dialog can only
    // show a face that exists here.
    EXPECT_EQ(shown.family(), QFontInfo(QFont(QStringLiteral("Times New Roman"))).family());
    EXPECT_EQ(form.FontLabels[2]->text(), QStringLiteral("Times New Roman, 20 pt, Bold"));
    // The stored slot keeps the name Times New Roman rather than the face shown, with Bold and
    // only the size changed.
    EXPECT_EQ(form.Settings.Fonts[2], (TReportFont{0, 20, rfBold, "Times New Roman"}));
}

// The colour chosen beside a font is kept in the settings and printed: the
// detail rows of the PDF come out in it, the other parts stay black.
TEST_F(ReportSettingsTest, FontColorIsKeptAndPrinted) {
    TScriptedMessages messages;
    const uint32_t stored = 0x1E1EC8; // 0x00BBGGRR: red 200, green 30, blue 30
    {
        TRepSettingsForm form;
        // The scripted answer is in 0x00RRGGBB order, red 200, green 30, blue 30; the settings
        // keep the same colour with red and blue swapped.
        messages.AnswerColor(0xC81E1E);
        form.ColorButtons[4]->click();
        ASSERT_EQ(messages.ColorDialogs().size(), 1u);
        EXPECT_EQ(messages.ColorDialogs()[0].Rgb, 0u); // the chooser starts at the font's black
        EXPECT_EQ(form.Settings.Fonts[4].Color, stored);
        EXPECT_EQ(form.FontSwatches[4]->palette().color(QPalette::Window), QColor(200, 30, 30));
        form.ColorButtons[4]->click(); // cancelled: nothing changes
        EXPECT_EQ(form.Settings.Fonts[4].Color, stored);
        form.accept();
    }
    TRepSettingsForm again;
    ASSERT_EQ(again.Settings.Fonts[4].Color, stored);
    // Slot 3 was not touched and keeps black.
    EXPECT_EQ(again.Settings.Fonts[3].Color, 0u);
    // Cancel takes back a colour chosen since.
    messages.AnswerColor(0x0000FF);
    again.ColorButtons[4]->click();
    again.reject();
    EXPECT_EQ(again.Settings.Fonts[4].Color, stored);

    // Pixels of the first page: reddish ones, and black ones.
    const QString pdf = dir.File(QStringLiteral("report.pdf"));
    // Prints a 20-row A4 portrait report with the given fonts through the scripted print dialog
    // into the PDF, renders page 1 at 100 dpi, then counts strongly red pixels and near-black
    // pixels.
    auto pixels = [&](const TReportSettings& settings) {
        TReportJob job = MakeReportJob(20);
        job.Settings.Fonts = settings.Fonts;
        const TPdfPrintDialog dialog(pdf);
        TQRForm report;
        report.SetJob(job);
        EXPECT_TRUE(report.PrintReport());
        const QImage page = PdfPageImage(pdf, 1, 100);
        EXPECT_FALSE(page.isNull());
        std::pair<int, int> count{0, 0};
        for (int y = 0; y < page.height(); ++y)
            for (int x = 0; x < page.width(); ++x) {
                const QColor c = page.pixelColor(x, y);
                // Red above 150 with green and blue below 90 takes in 200/30/30, but not black or
                // grey, whose channels are equal.
                if (c.red() > 150 && c.green() < 90 && c.blue() < 90) ++count.first;
                if (c.red() < 60 && c.green() < 60 && c.blue() < 60) ++count.second;
            }
        return count;
    };
    const auto plain = pixels(TReportSettings{});
    // With default settings every font is black, so no reddish pixel may appear.
    EXPECT_EQ(plain.first, 0);
    EXPECT_GT(plain.second, 1000);
    const auto colored = pixels(again.Settings);
    EXPECT_GT(colored.first, 1000);
    EXPECT_GT(colored.second, 500); // header, title, column captions and totals
}
