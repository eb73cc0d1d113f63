/*
 * Drives the setup wizard on a main window that has its settings windows installed, then checks
 * the shared settings store and the options dialog afterwards. ShowWizard binds a wizard to the
 * fixture's store and the options form, and makes the wizard's apply step call ApplySettings on
 * the window. ToLastPage walks the pages with Next, and a further Next on the last page acts as
 * Finish. Nested modal dialogs, such as the options page opened from the wizard or the first-start
 * wizard, are answered through SetDialogRunner. TearDown clears that runner again.
 */
#include "mainwindow/WizardForm.h"
#include "SettingsTestSupport.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QStackedWidget>

namespace {

class WizardFormTest : public TSettingsWindowTest {
protected:
    // The caller owns the wizard. The tests scope it in a block so that it is destroyed before the
    // settings are checked. The apply hook captures the form and the fixture by reference, so the
    // wizard must not outlive either.
    std::unique_ptr<TWizardForm> ShowWizard(TMainForm& form) {
        auto wizard = std::make_unique<TWizardForm>(*m_store, OptionsForm, &form);
        wizard->OnApplySettings = [&form, this] { ApplySettings(*m_store, &form); };
        wizard->FormShow();
        wizard->show();
        return wizard;
    }
    // Starts from page 1: with 11 pages it takes 10 clicks to reach the last one, and Finish is
    // left to the caller.
    static void ToLastPage(TWizardForm& w) {
        for (int i = 1; i < TWizardForm::PageCount; ++i)
            w.NextBtn->click();
    }
};

} // namespace

TEST_F(WizardFormTest, NavigationThroughTheElevenPages) {
    TMainForm& form = MakeSettingsForm();
    auto w = ShowWizard(form);
    EXPECT_EQ(w->PageCountLabel->text(), "Page 1 of 11");
    EXPECT_FALSE(w->BackBtn->isEnabled());
    EXPECT_EQ(w->NextBtn->text(), "&Next >");
    w->NextBtn->click();
    EXPECT_EQ(w->PageCountLabel->text(), "Page 2 of 11");
    EXPECT_TRUE(w->BackBtn->isEnabled());
    w->BackBtn->click();
    EXPECT_EQ(w->Notebook->currentIndex(), 0);
    ToLastPage(*w);
    EXPECT_EQ(w->PageCountLabel->text(), "Page 11 of 11");
    EXPECT_EQ(w->NextBtn->text(), "Finish");
    EXPECT_TRUE(w->isVisible());
    EXPECT_TRUE(w->IntroText->text().startsWith("This Wizard can help you"));
}

// The stored action is View File and backups are on, with Modified cleared so that a save by the
// wizard can be seen afterwards.
TEST_F(WizardFormTest, FinishCopiesTheChoicesAppliesAndSaves) {
    TMainForm& form = MakeSettingsForm();
    m_store->Edit().FileDoubleClickAction = fdcView;
    m_store->Edit().CreateBackupFiles = true;
    m_store->Modified = false;
    {
        auto w = ShowWizard(form);
        // View File has no radio button here, so Do nothing shows checked, yet fdcView survives
        // Finish because no choice was clicked.
        EXPECT_TRUE(w->ActionNothing->isChecked()); // "View File" has no choice here
        w->WizardBakCheck->setChecked(false);
        w->BrowseCompressedNo->setChecked(true);
        w->AlwaysLeave->setChecked(true);
        ToLastPage(*w);
        // Next on the last page is Finish, and the dialog's result 1 marks it as accepted.
        w->NextBtn->click();
        EXPECT_EQ(w->result(), 1);
        EXPECT_FALSE(w->isVisible());
    }
    EXPECT_FALSE(Settings().CreateBackupFiles);
    EXPECT_FALSE(Settings().BrowseInsideArchives);
    EXPECT_EQ(Settings().ExtractedFilesRemoval, efrLeave);
    EXPECT_EQ(Settings().FileDoubleClickAction, fdcView) << "kept unless the user changes it";
    EXPECT_FALSE(m_store->Modified) << "saved";

    // A choice made on that page replaces it; a missing catalog folder is
    // replaced with the message.
    auto w = ShowWizard(form);
    w->ActionLaunch->click();
    // This folder does not exist. The message it raises is answered with OK, and the catalog
    // folder falls back to the default path with a trailing slash.
    w->WizardCatDir->setText(m_dir.File("gone"));
    m_messages.Answer(mrOk);
    ToLastPage(*w);
    w->NextBtn->click();
    EXPECT_EQ(Settings().FileDoubleClickAction, fdcLaunch);
    ASSERT_EQ(m_messages.Shown().size(), 1u);
    EXPECT_EQ(m_messages.Shown()[0].Caption, "Invalid folder");
    EXPECT_EQ(Settings().CatalogFolder, QDir(DefaultCatalogFolder()).path() + "/");
}

// Every choice the wizard stores shows in the options dialog after Finish,
// the wizard's own defaults on a fresh start among them ("Do nothing" for a
// double-click that no setting had chosen yet).
TEST_F(WizardFormTest, EveryStoredChoiceShowsInTheOptionsDialog) {
    TMainForm& form = MakeSettingsForm();
    const QString catalogs = m_dir.File(QStringLiteral("catalogs"));
    const QString extract = m_dir.File(QStringLiteral("extract"));
    ASSERT_TRUE(QDir().mkpath(catalogs) && QDir().mkpath(extract));
    using W = TWizardForm;
    using O = const TOptionsForm;
    // name labels the trace. choose is applied to a fresh wizard before Finish, and shown is
    // checked against the options dialog opened afterwards.
    struct Case {
        const char* name;
        std::function<void(W&)> choose;
        std::function<bool(O&)> shown;
    } cases[] = {
        {"fresh start", [](W&) {},
         [](O& o) { return o.FileDoubleClickCombo->currentIndex() == 0; }},
        {"properties", [](W& w) { w.ActionProperties->click(); },
         [](O& o) { return o.FileDoubleClickCombo->currentIndex() == fdcProperties; }},
        {"explorer", [](W& w) { w.ActionExplorer->click(); },
         [](O& o) { return o.FileDoubleClickCombo->currentIndex() == fdcExplorer; }},
        {"launch", [](W& w) { w.ActionLaunch->click(); },
         [](O& o) { return o.FileDoubleClickCombo->currentIndex() == fdcLaunch; }},
        {"nothing", [](W& w) { w.ActionNothing->click(); },
         [](O& o) { return o.FileDoubleClickCombo->currentIndex() == fdcNothing; }},
        {"catalog folder", [&](W& w) { w.WizardCatDir->setText(catalogs); },
         [&](O& o) { return QDir(o.CatalogPathEdit->text()) == QDir(catalogs); }},
        {"no backups", [](W& w) { w.WizardBakCheck->setChecked(false); },
         [](O& o) { return !o.CreateBakCheck->isChecked(); }},
        {"backups", [](W& w) { w.WizardBakCheck->setChecked(true); },
         [](O& o) { return o.CreateBakCheck->isChecked(); }},
        {"archives not browsed", [](W& w) { w.BrowseCompressedNo->setChecked(true); },
         [](O& o) { return !o.InsideZipCheck->isChecked(); }},
        {"archives browsed", [](W& w) { w.BrowseCompressedYes->setChecked(true); },
         [](O& o) { return o.InsideZipCheck->isChecked(); }},
        {"nothing skipped",
         [](W& w) {
             for (QCheckBox* c : {w.SkipHiddenFiles, w.SkipHiddenFolders, w.SkipRecycleBin})
                 c->setChecked(false);
         },
         [](O& o) {
             return !o.IgnoreFilesCheck->isChecked() && !o.IgnoreFoldersCheck->isChecked() &&
                    !o.IgnoreRecycleCheck->isChecked();
         }},
        {"hidden folders skipped", [](W& w) { w.SkipHiddenFolders->setChecked(true); },
         [](O& o) {
             return !o.IgnoreFilesCheck->isChecked() && o.IgnoreFoldersCheck->isChecked() &&
                    !o.IgnoreRecycleCheck->isChecked();
         }},
        {"no tips, old buttons",
         [](W& w) {
             w.ShowDescTooltips->setChecked(false);
             w.OldStyleButtons->setChecked(true);
         },
         [](O& o) { return !o.DescAsTipsCheck->isChecked() && o.OldButtonsCheck->isChecked(); }},
        {"tips, new buttons",
         [](W& w) {
             w.ShowDescTooltips->setChecked(true);
             w.NewStyleButtons->setChecked(true);
         },
         [](O& o) { return o.DescAsTipsCheck->isChecked() && !o.OldButtonsCheck->isChecked(); }},
        {"extract folder", [&](W& w) { w.WizardExtractDir->setText(extract); },
         [&](O& o) { return QDir(o.ExtractDir->text()) == QDir(extract); }},
        {"always remove", [](W& w) { w.AlwaysRemove->setChecked(true); },
         [](O& o) { return o.AlwaysRemoveTemp->isChecked(); }},
        {"always leave", [](W& w) { w.AlwaysLeave->setChecked(true); },
         [](O& o) { return o.AlwaysLeaveTemp->isChecked(); }},
        {"ask", [](W& w) { w.AskRemove->setChecked(true); },
         [](O& o) { return o.AskRemoveTemp->isChecked(); }},
    };
    // Nothing chosen for a double-click yet, as in a new home.
    m_store->Edit().FileDoubleClickAction = fdcNone;
    // The cases share one store and run in order, so each one starts from the last one's settings.
    // For example, "hidden folders skipped" follows "nothing skipped", which is why only the
    // folder check is expected to be on.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        {
            auto w = ShowWizard(form);
            c.choose(*w);
            ToLastPage(*w);
            w->NextBtn->click();
            ASSERT_EQ(w->result(), 1);
        }
        // FormShow is called directly so that the dialog's controls reflect the settings just
        // stored. reject then leaves it without applying anything.
        OptionsForm->FormShow();
        EXPECT_TRUE(c.shown(*OptionsForm));
        // The stored double-click action maps to an entry the combo can show, even on the fresh
        // start with fdcNone.
        EXPECT_NE(OptionsForm->FileDoubleClickCombo->currentText(), QString());
        OptionsForm->reject();
    }
    // Both folders were created up front, so no case raises the invalid-folder message.
    EXPECT_TRUE(m_messages.Shown().empty());
}

TEST_F(WizardFormTest, CancelPutsBackEverySettingAsItWasAtTheStart) {
    TMainForm& form = MakeSettingsForm();
    const TSettings before = Settings();
    auto w = ShowWizard(form);
    w->SkipHiddenFiles->setChecked(!before.SkipHiddenFiles);

    // The options page opened from the wizard shows only itself; what is
    // changed there is live until the wizard ends.
    bool restricted = false;
    // Returns 2 for any dialog that is not the options form. The options form is checked and
    // changed, then applied and closed with OK, and its own result is returned.
    SetDialogRunner([&](QDialog& dialog) {
        auto* options = qobject_cast<TOptionsForm*>(&dialog);
        if (!options) return 2;
        // Restricted means the Wizard button is hidden and the first tab is hidden, while the
        // autoload tab (opAutoload - 1 as a zero-based index) is both visible and current.
        restricted = options->WizardBtn->isHidden() && !options->PageControl->isTabVisible(0) &&
                     options->PageControl->isTabVisible(opAutoload - 1) &&
                     options->PageControl->currentIndex() == opAutoload - 1;
        options->AutoloadCheck->setChecked(!before.AutoloadOnStartup);
        options->ApplyClick(); // applied and saved, still undone by Cancel
        options->OKClick();
        return options->result();
    });
    w->AutoloadSetupBtn->click();
    EXPECT_TRUE(restricted);
    // Once the nested dialog ends, the options form again shows all its tabs and its Wizard
    // button.
    EXPECT_TRUE(OptionsForm->PageControl->isTabVisible(0));
    EXPECT_FALSE(OptionsForm->WizardBtn->isHidden());
    EXPECT_EQ(Settings().AutoloadOnStartup, !before.AutoloadOnStartup);

    // Answering No to the confirmation keeps the wizard open with its changes.
    m_messages.Answer(mrNo);
    w->CancelBtn->click();
    EXPECT_TRUE(w->isVisible());
    ASSERT_EQ(m_messages.Shown().size(), 1u);
    EXPECT_EQ(m_messages.Shown()[0].Text,
              "Would you like to close Setup Wizard and discard all changes?");
    EXPECT_EQ(m_messages.Shown()[0].Caption, "Exit Setup Wizard");

    // Yes closes the wizard and restores every setting, including the autoload change that the
    // options page had already applied and saved. Modified stays set, so the next save writes the
    // restored values.
    m_messages.Answer(mrYes);
    w->CancelBtn->click();
    EXPECT_FALSE(w->isVisible());
    EXPECT_TRUE(Settings() == before);
    EXPECT_TRUE(m_store->Modified) << "the saved change is undone at the next save point";
}

TEST_F(WizardFormTest, FirstStartRunsTheWizardAndNormalConfigurationOpensTheSettings) {
    // No revision marker: the first idle pass starts the wizard.
    MakeForm({}, false);
    InstallSettingsWindows(*m_form);
    QString intro;
    int optionsPage = 0;
    // Any dialog that is not the options form is taken to be the wizard. NormalConfigBtn closes
    // it, and its result is returned.
    SetDialogRunner([&](QDialog& dialog) {
        if (auto* options = qobject_cast<TOptionsForm*>(&dialog)) {
            // The zero-based tab index plus one gives the page number that is compared with
            // opGeneral.
            optionsPage = options->PageControl->currentIndex() + 1;
            return 2;
        }
        auto& wizard = static_cast<TWizardForm&>(dialog);
        intro = wizard.IntroText->text();
        wizard.SkipRecycleBin->setChecked(!Settings().SkipRecycleBin);
        wizard.NormalConfigBtn->click();
        return wizard.result();
    });
    const TSettings before = Settings();
    // The first idle pass starts the wizard. Normal configuration then opens the options dialog at
    // its General page.
    m_form->AppIdle();
    EXPECT_TRUE(intro.startsWith("This seems to be the first time"));
    EXPECT_EQ(optionsPage, opGeneral);
    // The recycle-bin change made in the wizard is not copied when normal configuration is chosen.
    EXPECT_TRUE(Settings() == before) << "nothing is copied";
    EXPECT_TRUE(m_messages.Shown().empty());
}
