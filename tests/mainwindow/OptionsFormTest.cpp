/*
 * Tests the options dialog built by MakeSettingsForm. ShowOptions turns a one-based page constant
 * into a tab index, runs FormShow and shows the form. Edits land in f.Edited, a working copy, and
 * reach the store only through Apply or OK; Cancel drops them. File, font and message dialogs are
 * answered in advance through m_messages, and SetDialogRunner stands in for modal runs. The tests
 * cover enable rules, mask cleaning and ordering, autoload limits, toolbar customising, fonts,
 * source priority, F1 help, menu routing to pages and tab pictures.
 */
#include "SettingsTestSupport.h"
#include "mainwindow/ContextHelp.h"
#include "resources/ProgramImages.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>

namespace {

class OptionsFormTest : public TSettingsWindowTest {
protected:
    TOptionsForm& ShowOptions(int page = opGeneral) {
        MakeSettingsForm();
        // Page constants start at 1 and tab indexes at 0, hence the minus one.
        OptionsForm->PageControl->setCurrentIndex(page - 1);
        OptionsForm->FormShow();
        OptionsForm->show();
        return *OptionsForm;
    }
    static QStringList Items(QListWidget* list) {
        QStringList items;
        for (int i = 0; i < list->count(); ++i)
            items << list->item(i)->text();
        return items;
    }
};

} // namespace

TEST_F(OptionsFormTest, ControlsFollowTheChecksThatEnableThem) {
    TOptionsForm& f = ShowOptions();
    // Each rule pairs a setter with the widgets that must be enabled exactly when the setter is
    // given true.
    struct Rule {
        std::function<void(bool)> set;
        std::vector<QWidget*> followers;
    } rules[] = {
        {[&](bool on) { f.DescAsTipsCheck->setChecked(on); },
         {static_cast<QWidget*>(f.DescWaitBar), f.DescHideBar, f.DescWaitLabel, f.DescHideLabel}},
        {[&](bool on) { (on ? f.ExternalViewerCheck : f.InternalViewerCheck)->setChecked(true); },
         {static_cast<QWidget*>(f.ViewerEdit), f.ShortFilenamesCheck}},
        {[&](bool on) { f.DescTruncCheck->setChecked(on); },
         {static_cast<QWidget*>(f.DescTruncEdit)}},
        {[&](bool on) { f.SetSerialCheck->setChecked(on); },
         {static_cast<QWidget*>(f.SerialAskCheck)}},
        {[&](bool on) { f.InsideZipCheck->setChecked(on); },
         {static_cast<QWidget*>(f.ArchiveChecks[0]), f.ArchiveChecks[13], f.ArchiveDescOnly,
          f.ArchiveQuickScan}},
        {[&](bool on) { f.DescAlwaysCheck->setChecked(on); },
         {static_cast<QWidget*>(f.DescMaxLevels)}},
        {[&](bool on) { f.AutoloadCheck->setChecked(on); },
         {static_cast<QWidget*>(f.AutoloadList), f.AutoloadLabel, f.AutoloadAddBtn,
          f.AutoloadRemoveBtn}},
    };
    for (size_t i = 0; i < std::size(rules); ++i)
        for (const bool on : {true, false, true}) {
            rules[i].set(on);
            for (QWidget* w : rules[i].followers)
                EXPECT_EQ(w->isEnabled(), on)
                    << "rule " << i << " " << w->objectName().toStdString();
        }
    // Always enabled.
    EXPECT_TRUE(f.TipsCheck->isEnabled());
    EXPECT_TRUE(f.AutoloadCheck->isEnabled());
    // The edits land in the copy, not yet in the store.
    f.DescTruncCheck->setChecked(!Settings().TruncateDescriptions);
    EXPECT_NE(f.Edited.TruncateDescriptions, Settings().TruncateDescriptions);
    // Masks: Add needs text, the others need entries.
    f.Edited.DescFileMasks.clear();
    f.DescList->clear();
    // SetupPages is run again after the masks are cleared, so the button states match the empty
    // list.
    f.SetupPages();
    EXPECT_FALSE(f.DescAddBtn->isEnabled());
    EXPECT_FALSE(f.DescDeleteBtn->isEnabled());
    f.DescEdit->setText("x");
    EXPECT_TRUE(f.DescAddBtn->isEnabled());
}

TEST_F(OptionsFormTest, MasksAreCleanedAndAddedInCapitals) {
    TOptionsForm& f = ShowOptions(opDescriptions);
    f.Edited.DescFileMasks.clear();
    f.DescList->clear();
    struct Case {
        const char* typed;
        const char* added; // nullptr: nothing added
    } cases[] = {
        {"file_id.diz,", "FILE_ID.DIZ"}, {"**.nfo", "*.NFO"}, {"*?.txt", "*.TXT"},
        {"read/me\\.1st", "README.1ST"}, {",/\\", nullptr},   {",", nullptr},
    };
    QStringList expected;
    for (const Case& c : cases) {
        f.DescEdit->setText(QString::fromLatin1(c.typed));
        f.DescAddClick();
        if (c.added) expected << QString::fromLatin1(c.added);
        EXPECT_EQ(Items(f.DescList), expected) << c.typed;
        // The edit is cleared after every Add, whether or not a mask was added.
        EXPECT_EQ(f.DescEdit->text(), "") << c.typed;
    }
    EXPECT_EQ(f.Edited.DescFileMasks, expected);

    // A selected block at the top keeps its order when moved up.
    f.DescList->item(0)->setSelected(true);
    f.DescList->item(1)->setSelected(true);
    f.DescMoveClick(-1);
    EXPECT_EQ(Items(f.DescList), expected);
    // Moving down shifts both rows one place, so *.TXT moves to the top and the block keeps its
    // selection at rows 1 and 2.
    f.DescMoveClick(+1);
    EXPECT_EQ(Items(f.DescList), (QStringList{"*.TXT", "FILE_ID.DIZ", "*.NFO", "README.1ST"}));
    EXPECT_TRUE(f.DescList->item(1)->isSelected());
    EXPECT_TRUE(f.DescList->item(2)->isSelected());
    // Deleting removes the two selected rows, leaving *.TXT and README.1ST in Edited.
    f.DescDeleteClick();
    EXPECT_EQ(f.Edited.DescFileMasks, (QStringList{"*.TXT", "README.1ST"}));
}

TEST_F(OptionsFormTest, AutoloadListRefusesDuplicatesAndStopsAtNinetyNine) {
    TOptionsForm& f = ShowOptions(opAutoload);
    f.AutoloadCheck->setChecked(true);
    const QString file = m_dir.Write("Cat.ctf", "x");
    // Queues the answer the next file dialog returns.
    m_messages.AnswerFile(file);
    f.AutoloadAddClick();
    EXPECT_EQ(Items(f.AutoloadList), QStringList{file});
    // The file dialog opens in the working copy's catalog folder.
    EXPECT_EQ(m_messages.Dialogs().at(0).InitialDir, f.Edited.CatalogFolder);

    // A path through "sub/.." leads to the same file, so it is refused with a Notice message,
    // answered with OK.
    m_messages.AnswerFile(m_dir.File("sub/../Cat.ctf"));
    m_messages.Answer(mrOk);
    f.AutoloadAddClick();
    ASSERT_EQ(m_messages.Shown().size(), 1u);
    EXPECT_EQ(m_messages.Shown()[0].Text, "Selected catalog is already listed for autoloading.");
    EXPECT_EQ(m_messages.Shown()[0].Caption, "Notice");
    EXPECT_EQ(f.AutoloadList->count(), 1);

    // Another file whose name differs only in case is another catalog here.
    const QString other = m_dir.Write("cat.ctf", "x");
    m_messages.AnswerFile(other);
    f.AutoloadAddClick();
    EXPECT_EQ(f.AutoloadList->count(), 2);

    // 2 entries plus 97 more make 99; the list widget is given the same extra names, and
    // SetupPages then disables Add.
    for (int i = 2; i < 99; ++i)
        f.Edited.AutoloadCatalogs << QStringLiteral("/c/%1.ctf").arg(i);
    f.AutoloadList->addItems(f.Edited.AutoloadCatalogs.mid(2));
    f.SetupPages();
    EXPECT_FALSE(f.AutoloadAddBtn->isEnabled());
    // Removing the last of the 99 rows enables Add again.
    f.AutoloadList->item(98)->setSelected(true);
    f.AutoloadRemoveClick();
    EXPECT_TRUE(f.AutoloadAddBtn->isEnabled());
}

// Checks that Cancel drops an edit, Apply stores, applies and saves it, and OK stores it but
// leaves applying and saving to the caller.
TEST_F(OptionsFormTest, OkApplyAndCancel) {
    TOptionsForm& f = ShowOptions(opArchives);
    int applied = 0;
    // Runs when the dialog applies. It checks that the store already holds the dialog's value at
    // that moment.
    f.OnApplySettings = [&] {
        ++applied;
        EXPECT_EQ(Settings().RestoreArchiveFolders, f.RestoreDirCheck->isChecked());
    };
    EXPECT_TRUE(f.ApplyBtn->isEnabled()) << "OK always hands the settings over";
    const bool before = Settings().RestoreArchiveFolders;

    // Cancel drops the edit.
    f.RestoreDirCheck->setChecked(!before);
    f.reject();
    EXPECT_EQ(Settings().RestoreArchiveFolders, before);

    // Apply hands it over, applies and saves.
    f.FormShow();
    f.show();
    f.RestoreDirCheck->setChecked(!before);
    f.ApplyClick();
    EXPECT_EQ(applied, 1);
    EXPECT_EQ(Settings().RestoreArchiveFolders, !before);
    // Apply saves, so Modified is cleared and Apply is disabled; a second store reading the
    // registry file sees the new value.
    EXPECT_FALSE(m_store->Modified);
    EXPECT_FALSE(f.ApplyBtn->isEnabled());
    TSettingsStore reread(RegistryFile());
    reread.LoadSettings();
    EXPECT_EQ(reread.Current().RestoreArchiveFolders, !before);

    // OK hands it over and leaves applying to the caller.
    f.ArchiveChecks[8]->setChecked(false); // ZIP
    f.OKClick();
    EXPECT_EQ(f.result(), 1);
    EXPECT_FALSE(Settings().ArchiveKindEnabled(9));
    // After OK the store holds the change unsaved, and the apply callback has not run again.
    EXPECT_TRUE(m_store->Modified);
    EXPECT_EQ(applied, 1);
}

TEST_F(OptionsFormTest, EscapeWhileInsertingOnlyEndsInsertMode) {
    MakeSettingsForm();
    // Buttons 1 and 2, a divider, then button 3; rows after the divider are unused buttons.
    m_store->Edit().ToolbarEntries = {
        {tekButton, 1}, {tekButton, 2}, {tekDivider, 0}, {tekButton, 3}};
    TOptionsForm& f = *OptionsForm;
    f.PageControl->setCurrentIndex(opToolbar - 1);
    f.FormShow();
    f.show();
    f.OldButtonsCheck->setChecked(true); // an edit that must survive
    // Row 3 is button 3, past the divider, so the function button offers Add.
    f.ToolbarBox->setCurrentRow(3);
    EXPECT_EQ(f.ToolFunctionBtn->text(), "&Add");
    f.ToolbarFunctionClick();
    ASSERT_TRUE(f.Customiser.InsertMode());
    EXPECT_EQ(f.ToolbarHintLabel->text(),
              "Click with mouse or press SPACE button on place to insert the Save Catalog button "
              "(ESC to cancel).");
    EXPECT_TRUE(f.ToolUpBtn->isHidden());

    // Escape ends insert mode only; the dialog stays open, the earlier check edit survives and the
    // move buttons show again.
    QTest::keyClick(&f, Qt::Key_Escape);
    EXPECT_FALSE(f.Customiser.InsertMode());
    EXPECT_TRUE(f.isVisible());
    EXPECT_TRUE(f.Edited.OldStyleButtons);
    EXPECT_FALSE(f.ToolUpBtn->isHidden());

    // SPACE on a used place inserts the button there.
    f.ToolbarBox->setCurrentRow(3);
    f.ToolbarFunctionClick();
    f.ToolbarBox->setCurrentRow(0);
    f.Customiser.Selected = 0;
    // Space on row 0 inserts button 3 before button 1, giving the order 3, 1, 2 and then the
    // divider.
    QTest::keyClick(f.ToolbarBox, Qt::Key_Space);
    EXPECT_FALSE(f.Customiser.InsertMode());
    f.OKClick();
    EXPECT_EQ(Settings().ToolbarEntries,
              (std::vector<TToolbarEntry>{
                  {tekButton, 3}, {tekButton, 1}, {tekButton, 2}, {tekDivider, 0}}));
}

TEST_F(OptionsFormTest, ToolbarListShowsTheButtonsOwnGlyphs) {
    MakeSettingsForm();
    m_store->Edit().ToolbarEntries = {{tekButton, 1}, {tekButton, 6}, {tekDivider, 0}};
    TOptionsForm& f = *OptionsForm;
    f.PageControl->setCurrentIndex(opToolbar - 1);
    f.FormShow();
    f.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&f));
    // Selecting row 2 keeps the selection colour off rows 0 and 1, which are compared pixel by
    // pixel.
    f.ToolbarBox->setCurrentRow(2); // no selection colour over the rows looked at
    const QImage shot = f.ToolbarBox->viewport()->grab().toImage();
    for (const int row : {0, 1}) {
        const int tag = f.Customiser.Entries()[size_t(row)].Tag;
        const auto& items = MainToolbarItems();
        // Finds the toolbar item whose tag matches the row's entry, so its icon can be painted for
        // comparison.
        const auto item = std::find_if(items.begin(), items.end(),
                                       [tag](const TMainToolbarItem& i) { return i.Tag == tag; });
        ASSERT_NE(item, items.end());
        // The glyph sits in the 24-pixel button frame, 4 pixels in.
        const QRect cell = f.ToolbarBox->visualItemRect(f.ToolbarBox->item(row));
        // The glyph's 16 by 16 square starts 6 pixels into the cell.
        const QRect glyph(cell.left() + 6, cell.top() + 6, 16, 16);
        QImage expected(glyph.size(), shot.format());
        // The expected image is the button colour with the item's icon painted over it, and it
        // must match the screen grab exactly.
        expected.fill(f.ToolbarBox->palette().color(QPalette::Button));
        {
            QPainter p(&expected);
            MainToolbarIcon(*item).paint(&p, expected.rect());
        }
        EXPECT_EQ(shot.copy(glyph), expected) << item->Name;
    }
}

TEST_F(OptionsFormTest, FontsPageShowsAndChangesTheSlotsFont) {
    TOptionsForm& f = ShowOptions(opFonts);
    // The viewer slot uses a custom font, shown as "Courier New, ..." ending in " pt", with Select
    // enabled.
    f.FontSettingsCombo->setCurrentIndex(fsViewerFont);
    EXPECT_TRUE(f.FontLabel->text().startsWith("Courier New, "))
        << f.FontLabel->text().toStdString();
    EXPECT_TRUE(f.FontLabel->text().endsWith(" pt"));
    EXPECT_TRUE(f.UseCustomFont->isChecked());
    EXPECT_TRUE(f.SelectFontBtn->isEnabled());
    EXPECT_EQ(f.FontHelp->text(),
              "Select font for viewing ASCII files in the internal ASCII viewer.");

    // The description-file slot uses the system font, so Select and the font label are disabled.
    f.FontSettingsCombo->setCurrentIndex(fsDescFileFont);
    EXPECT_TRUE(f.UseSystemFont->isChecked());
    EXPECT_FALSE(f.SelectFontBtn->isEnabled());
    EXPECT_FALSE(f.FontLabel->isEnabled());
    // Checking the custom font sets UseCustom to 1 in the working copy and enables Select.
    f.UseCustomFont->setChecked(true);
    EXPECT_EQ(f.Edited.FontSlots[fsDescFileFont].UseCustom, 1);
    EXPECT_TRUE(f.SelectFontBtn->isEnabled());

    // Queues the font dialog's answer. Name, height and style are stored as given, and the label
    // lists the size in points and then the styles.
    TFontDialogRequest answer;
    answer.Name = "DejaVu Sans";
    answer.Height = -20;
    answer.Style = fsBold | fsStrikeOut;
    m_messages.AnswerFont(answer);
    f.SelectFontClick();
    const TFontSetting& slot = f.Edited.FontSlots[fsDescFileFont];
    EXPECT_EQ(slot.Name, "DejaVu Sans");
    EXPECT_EQ(slot.Height, -20);
    EXPECT_EQ(slot.Style, fsBold | fsStrikeOut);
    EXPECT_TRUE(f.FontLabel->text().endsWith(" pt, Bold, Strike-out"))
        << f.FontLabel->text().toStdString();
}

TEST_F(OptionsFormTest, SourcePriorityMovesTextAndCheckTogether) {
    TOptionsForm& f = ShowOptions(opDiskImage);
    f.ImportDescList->setCurrentRow(0);
    f.ImportDescList->item(0)->setCheckState(Qt::Checked);
    f.ImportDescList->item(1)->setCheckState(Qt::Unchecked);
    const QString first = f.ImportDescList->item(0)->text();
    // Moving row 0 down swaps the text and the check state together, and the current row follows
    // the moved item.
    f.PriorityClick(+1);
    EXPECT_EQ(f.ImportDescList->item(1)->text(), first);
    EXPECT_EQ(f.ImportDescList->item(1)->checkState(), Qt::Checked);
    EXPECT_EQ(f.ImportDescList->item(0)->checkState(), Qt::Unchecked);
    EXPECT_EQ(f.ImportDescList->currentRow(), 1);
    EXPECT_EQ(f.Edited.ImportDescList[1].Id, dsFileIdDiz);
    f.ImportDescList->setCurrentRow(0);
    // Row 0 has nothing above it, so Edited keeps dsFileIdDiz at index 1.
    f.PriorityClick(-1); // nothing above the first
    EXPECT_EQ(f.Edited.ImportDescList[1].Id, dsFileIdDiz);
}

TEST_F(OptionsFormTest, F1OnTheListButtonsOpensTheirHelpAndTheWaitStopsAtItsField) {
    TOptionsForm& f = ShowOptions(opAutoload);
    std::vector<int> contexts;
    // Records each help context asked for instead of opening help; the TContextHelp instance turns
    // F1 on a focused widget into such a call.
    MainWindowHooks().ShowHelpContext = [&](int context) { contexts.push_back(context); };
    TContextHelp help;
    f.AutoloadCheck->setChecked(true);
    // With an entry added and SetupPages run again, the up and down buttons are enabled and can
    // take focus.
    f.AutoloadList->addItem("x");
    f.SetupPages();
    for (QPushButton* button : {f.AutoloadUpBtn, f.AutoloadDownBtn}) {
        button->setFocus();
        QTest::keyClick(button, Qt::Key_F1);
    }
    f.PageControl->setCurrentIndex(opDescriptions - 1);
    f.DescList->addItem("y");
    f.SetupPages();
    for (QPushButton* button : {f.DescUpBtn, f.DescDownBtn}) {
        button->setFocus();
        QTest::keyClick(button, Qt::Key_F1);
    }
    // One context per button, in the order the keys were pressed: autoload up and down, then
    // descriptions up and down.
    EXPECT_EQ(contexts, (std::vector<int>{10602, 10603, 10503, 10504}));

    // The wait before a description tip is kept in 4 bits.
    f.DescWaitBar->setValue(20);
    EXPECT_EQ(f.DescWaitBar->value(), MaxDescTipDelay);
    EXPECT_EQ(f.Edited.DescTipDelay, MaxDescTipDelay);
}

TEST_F(OptionsFormTest, SettingsMenuOpensThePageOfItsTagAndTheWizardWhenAsked) {
    TMainForm& form = MakeSettingsForm();
    const char* const items[8] = {"MenuSettingsInterface", "MenuSettings",
                                  "MenuSettingsToolbar",   "MenuSettingsFonts",
                                  "MenuSettingsImage",     "MenuSettingsExtract",
                                  "MenuSettingsDesc",      "MenuSettingsAutoload"};
    int shownPage = 0;
    bool pressWizard = false, wizardRan = false;
    // Replaces modal runs. The options dialog records its page and then either presses the wizard
    // button or cancels. Any other dialog counts as the wizard and ends with 2.
    SetDialogRunner([&](QDialog& dialog) {
        if (auto* options = qobject_cast<TOptionsForm*>(&dialog)) {
            shownPage = options->PageControl->currentIndex() + 1;
            if (pressWizard)
                options->WizardBtn->click();
            else
                options->reject();
            return options->result();
        }
        wizardRan = true;
        dialog.done(2);
        return 2;
    });
    // Each settings item's Tag equals the page it opens, and all eight are checked without the
    // wizard running.
    for (int tag = 1; tag <= 8; ++tag) {
        QAction* item = form.findChild<QAction*>(QString::fromLatin1(items[tag - 1]));
        ASSERT_TRUE(item) << items[tag - 1];
        EXPECT_EQ(item->property("Tag").toInt(), tag);
        item->trigger();
        EXPECT_EQ(shownPage, tag) << items[tag - 1];
    }
    EXPECT_FALSE(wizardRan);

    // "Run Setup Wizard" applies, closes with OK and the wizard follows.
    pressWizard = true;
    // Pressing the wizard button in the dialog runs the wizard afterwards, and RunWizardRequested
    // is cleared once it has run.
    form.findChild<QAction*>("MenuSettings")->trigger();
    EXPECT_TRUE(wizardRan);
    EXPECT_FALSE(m_store->RunWizardRequested);
    wizardRan = false;
    form.findChild<QAction*>("MenuSetupWizard")->trigger();
    EXPECT_TRUE(wizardRan);
}

// Each page tab shows its own picture from the program's images, also on a
// machine without an icon theme.
TEST_F(OptionsFormTest, EachPageTabShowsItsPicture) {
    // Compares each of the eight tab icons with its TabPictureResource at 16 by 16. Each must
    // match it, have at least one non-transparent pixel and differ from every earlier tab's
    // picture.
    TOptionsForm& f = ShowOptions();
    ASSERT_EQ(f.PageControl->count(), 8);
    QList<QImage> seen;
    for (int i = 0; i < 8; ++i) {
        SCOPED_TRACE(i + 1);
        const QImage shown = f.PageControl->tabIcon(i).pixmap(16, 16).toImage();
        ASSERT_FALSE(shown.isNull());
        const QImage own = QIcon(TabPictureResource(i + 1))
                               .pixmap(16, 16)
                               .toImage()
                               .convertToFormat(shown.format());
        EXPECT_EQ(shown, own);
        bool painted = false;
        for (int y = 0; y < shown.height() && !painted; ++y)
            for (int x = 0; x < shown.width() && !painted; ++x)
                painted = qAlpha(shown.pixel(x, y)) > 0;
        EXPECT_TRUE(painted);
        EXPECT_FALSE(seen.contains(shown)) << "the same picture as another page";
        seen << shown;
    }
}
