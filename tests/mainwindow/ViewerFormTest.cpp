#include "mainwindow/ViewerForm.h"

#include "platform/Registry.h"
#include "settings/Settings.h"
#include "settings/SettingsHooks.h"
#include "support/ScriptedMessages.h"
#include "support/TestFiles.h"

#include <QApplication>
#include <QLineEdit>
#include <QScrollBar>
#include <QTest>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextEdit>
#include <QTimer>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace {

class ViewerTest : public ::testing::Test {
protected:
    ViewerTest() { SetRegistryFile(dir.File("registry.conf")); }
    ~ViewerTest() override {
        SetRegistryFile({});
        TViewerForm::SizeLimit = qint64(64) << 20;
    }
    QString Shown(TViewerForm& viewer) const { return viewer.RichEdit->toPlainText(); }
    TTestDir dir;
    TScriptedMessages messages;
};

// The look of the character at the start of the first occurrence of text.
QTextCharFormat FormatAt(QTextDocument* document, const QString& text) {
    QTextCursor found = document->find(text);
    QTextCursor at(document);
    at.setPosition(found.selectionStart() + 1);
    return at.charFormat();
}

} // namespace

TEST_F(ViewerTest, RtfFilesAreShownFormattedWhateverTheCaseOfTheirExtension) {
    const QString rtf = dir.Write("letter.rtf", "{\\rtf1{\\fonttbl{\\f0 Arial;}}plain {\\b strong} "
                                                "caf\\'e9\\par second}");
    TViewerForm viewer;
    ASSERT_TRUE(viewer.ViewFile(rtf));
    EXPECT_EQ(Shown(viewer), QString::fromUtf8("plain strong café\nsecond"));
    EXPECT_EQ(FormatAt(viewer.RichEdit->document(), "strong").fontWeight(), QFont::Bold);
    EXPECT_NE(FormatAt(viewer.RichEdit->document(), "plain").fontWeight(), QFont::Bold);
    EXPECT_EQ(viewer.windowTitle(), "ASCII Viewer - " + rtf);

    // The same markup in a text file is shown as it stands.
    const QString txt = dir.Write("letter.txt", "{\\rtf1 {\\b strong}}");
    ASSERT_TRUE(viewer.ViewFile(txt));
    EXPECT_EQ(Shown(viewer), "{\\rtf1 {\\b strong}}");
}

TEST_F(ViewerTest, TextIsDecodedByItsKind) {
    TViewerForm viewer;
    // UTF-8 stays UTF-8; other bytes read as Windows-1252; NFO and DIZ as
    // code page 437; control bytes show as replacement characters.
    ASSERT_TRUE(viewer.ViewFile(dir.Write("utf8.txt", "gr\xc3\xbc\xc3\x9f")));
    EXPECT_EQ(Shown(viewer), QString::fromUtf8("grüß"));
    ASSERT_TRUE(viewer.ViewFile(dir.Write("ansi.txt", "caf\xe9 \x80")));
    EXPECT_EQ(Shown(viewer), QString::fromUtf8("café €"));
    ASSERT_TRUE(viewer.ViewFile(dir.Write("art.NFO", "\xdb\xb2\xb0 \x82")));
    EXPECT_EQ(Shown(viewer), QString::fromUtf8("█▓░ é"));
    ASSERT_TRUE(viewer.ViewFile(dir.Write("bin.dat", QByteArray("a\0b\x01\tc", 6))));
    EXPECT_EQ(Shown(viewer), QString::fromUtf8("a\uFFFDb\uFFFD\tc"));
    EXPECT_TRUE(messages.Shown().empty());
}

TEST_F(ViewerTest, AMissingFileIsReported) {
    TViewerForm viewer;
    messages.Answer(mrOk);
    EXPECT_FALSE(viewer.ViewFile(dir.File("gone.txt")));
    ASSERT_EQ(messages.Shown().size(), 1u);
    EXPECT_EQ(messages.Shown()[0].Caption, "File not found");
    EXPECT_EQ(messages.Shown()[0].Text, "Sorry, selected file does not exist any more on the "
                                        "media.\rPlease update data for this media.");
}

TEST_F(ViewerTest, LargeFilesLoadWholeUpToTheLimitAndInPartAfterAsking) {
    // 20 MB of lines is far below the limit: loaded whole, nothing asked.
    QByteArray line(99, 'x');
    line += '\n';
    QByteArray big;
    big.reserve(20 << 20);
    while (big.size() < (20 << 20))
        big += line;
    TViewerForm viewer;
    ASSERT_TRUE(viewer.ViewFile(dir.Write("big.txt", big)));
    EXPECT_EQ(viewer.RichEdit->document()->characterCount() - 1, big.size());
    EXPECT_TRUE(messages.Shown().empty());

    // Above the limit the user is asked; Yes shows the first part and says so.
    TViewerForm::SizeLimit = 1000;
    const QString file = dir.Write("huge.txt", QByteArray(5000, 'y'));
    messages.Answer(mrNo);
    EXPECT_FALSE(viewer.ViewFile(file));
    messages.Answer(mrYes);
    ASSERT_TRUE(viewer.ViewFile(file));
    const QString shown = Shown(viewer);
    EXPECT_TRUE(shown.startsWith(QString(1000, QLatin1Char('y')) + "\n[Only the first "))
        << shown.left(1100).toStdString();
    EXPECT_EQ(messages.Shown().size(), 2u);
}

// The keys every editor has move through the text, read-only as it is: on
// a text file of many lines and on a binary file of long lines, Ctrl+End
// goes to the end of the last line and shows it, Ctrl+Home back to the
// start; PageDown leaves the start.
TEST_F(ViewerTest, CtrlEndAndCtrlHomeGoToTheEndAndTheStart) {
    QByteArray text;
    for (int i = 1; i <= 5000; ++i)
        text += "line " + QByteArray::number(i) + '\n';
    QByteArray binary;
    for (int i = 0; i < 200000; ++i)
        binary += char((i * 7919) % 256);
    for (const auto& [name, bytes] : {std::pair{"many.txt", text}, std::pair{"prog.bin", binary}}) {
        SCOPED_TRACE(name);
        TViewerForm viewer;
        ASSERT_TRUE(viewer.ViewFile(dir.Write(name, bytes)));
        viewer.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&viewer));
        QTextEdit* edit = viewer.RichEdit;
        edit->setFocus();
        const int end = edit->document()->characterCount() - 1;
        auto shown = [edit] { return edit->viewport()->rect().contains(edit->cursorRect()); };

        QTest::keyClick(edit, Qt::Key_PageDown);
        EXPECT_GT(edit->verticalScrollBar()->value(), 0);
        QTest::keyClick(edit, Qt::Key_End, Qt::ControlModifier);
        EXPECT_EQ(edit->textCursor().position(), end);
        EXPECT_TRUE(shown()) << "the end is not in view";
        EXPECT_GT(edit->verticalScrollBar()->value(), 0);

        QTest::keyClick(edit, Qt::Key_Home, Qt::ControlModifier);
        EXPECT_EQ(edit->textCursor().position(), 0);
        EXPECT_TRUE(shown()) << "the start is not in view";
        EXPECT_EQ(edit->horizontalScrollBar()->value(), 0);
        EXPECT_TRUE(edit->isReadOnly());
        viewer.close();
    }
}

TEST_F(ViewerTest, AChangedFontPersists) {
    TViewerForm viewer;
    TFontDialogRequest chosen;
    chosen.Name = "DejaVu Sans Mono";
    chosen.Height = -17;
    chosen.Style = fsItalic;
    messages.AnswerFont(chosen);
    viewer.SetFontClick();
    const TFontSetting slot = Settings().FontSlots[fsViewerFont];
    EXPECT_EQ(slot.UseCustom, 1);
    EXPECT_EQ(slot.Name, "DejaVu Sans Mono");
    EXPECT_EQ(slot.Height, -17);
    EXPECT_EQ(GetFontSetting(fsViewerFont), slot);
    EXPECT_TRUE(viewer.RichEdit->font().italic());
    EXPECT_EQ(viewer.RichEdit->font().pixelSize(), 17);
    EXPECT_TRUE(SettingsStore().Modified);

    // Kept across a save and a load, and the next viewer takes it.
    ASSERT_TRUE(SettingsStore().SaveSettings());
    SettingsStore().Edit().FontSlots[fsViewerFont] = TFontSetting{};
    SettingsStore().LoadSettings();
    EXPECT_EQ(Settings().FontSlots[fsViewerFont], slot);
    TViewerForm next;
    EXPECT_EQ(next.RichEdit->font().pixelSize(), 17);

    // Cancelling the dialog changes nothing.
    viewer.SetFontClick();
    EXPECT_EQ(Settings().FontSlots[fsViewerFont], slot);
}

TEST_F(ViewerTest, WordWrapToggles) {
    TViewerForm viewer;
    EXPECT_EQ(viewer.RichEdit->lineWrapMode(), QTextEdit::NoWrap);
    viewer.WordWrapClick();
    EXPECT_EQ(viewer.RichEdit->lineWrapMode(), QTextEdit::WidgetWidth);
    EXPECT_TRUE(viewer.MenuWordWrap->isChecked());
    viewer.WordWrapClick();
    EXPECT_EQ(viewer.RichEdit->lineWrapMode(), QTextEdit::NoWrap);
    EXPECT_FALSE(viewer.MenuWordWrap->isChecked());
    EXPECT_TRUE(viewer.RichEdit->isReadOnly());
}

// Closing the viewer gives the focus back to the control that had it: keys
// typed next (Del) act on the list the user viewed from, not on the tree.
TEST_F(ViewerTest, ClosingGivesTheFocusBackWhereItWas) {
    const QString file = dir.Write("a.txt", "text");
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    auto* first = new QLineEdit(&window);
    auto* second = new QLineEdit(&window);
    layout->addWidget(first);
    layout->addWidget(second);
    window.show();
    QApplication::setActiveWindow(&window);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    second->setFocus();
    ASSERT_EQ(QApplication::focusWidget(), second);
    QTimer::singleShot(0, [] {
        ASSERT_TRUE(ViewerForm);
        QTest::keyClick(ViewerForm->RichEdit, Qt::Key_Escape);
    });
    ASSERT_TRUE(ShowTextViewer(file));
    QCoreApplication::processEvents();
    EXPECT_EQ(QApplication::focusWidget(), second);
}
