/*
 * Links the settings store to the running main window. InstallSettingsWindows creates the single
 * options dialog and fills the window's hooks with lambdas: one applies the settings, one opens
 * the options dialog, and one runs the setup wizard. It then builds the Settings menu and chains
 * the main toolbar's dock and visibility callbacks into ToolbarStateChanged. The lambdas capture
 * the form by reference, so the hooks are cleared when the options dialog is destroyed. Settings
 * flow back in two ways: an accepted options dialog applies the store when it was modified, and
 * toolbar moves write their state into the store.
 */
#include "mainwindow/SettingsWiring.h"

#include "components/Toolbars.h"
#include "mainwindow/ApplySettings.h"
#include "mainwindow/MainForm.h"
#include "mainwindow/MainToolbar.h"
#include "mainwindow/MainWindowHooks.h"
#include "mainwindow/OptionsForm.h"
#include "mainwindow/WizardForm.h"
#include "settings/Settings.h"

#include <QAction>
#include <QMenu>
#include <QMenuBar>

void MenuSettingsClick(TMainForm& form, int page) {
    if (!OptionsForm) return;
    // Any result other than 1, such as Cancel, leaves everything as it was.
    if (OptionsForm->Execute(page) != 1) return;
    if (SettingsStore().Modified) ApplySettings(SettingsStore(), &form);
    if (SettingsStore().RunWizardRequested) {
        // The request is cleared before the wizard runs, so the wizard starts once per request.
        SettingsStore().RunWizardRequested = false;
        form.MenuSetupWizardClick(OptionsForm);
    }
}

void ToolbarStateChanged(TMainForm& form) {
    TSettingsStore& store = SettingsStore();
    TToolbar97* bar = MainToolbar(form);
    // Applying moves the toolbar itself; a hidden window (closing, not yet
    // shown) takes its toolbar out of sight without the user asking.
    if (!bar || store.Applying || !form.isVisible()) return;
    TSettings s = store.Current();
    s.ToolbarVisible = bar->Visible();
    s.ToolbarFloating = bar->Floating();
    if (TDock97* dock = bar->DockedTo()) {
        const int tag = dock->property("Tag").toInt();
        // Dock tags 1 to 4 map to ToolbarDock 0 to 3; a dock with any other tag leaves the stored
        // dock unchanged.
        if (tag >= 1 && tag <= 4) s.ToolbarDock = tag - 1;
    }
    // The whole copy of the current settings is assigned back with only the toolbar fields
    // changed.
    store.Assign(s);
}

void InstallSettingsWindows(TMainForm& form) {
    // An options dialog that already exists is reused. Only the hooks and the menu are set up
    // again.
    if (!OptionsForm) OptionsForm = new TOptionsForm(SettingsStore(), &form);
    OptionsForm->OnApplySettings = [&form] { ApplySettings(SettingsStore(), &form, OptionsForm); };

    TMainWindowHooks& hooks = MainWindowHooks();
    hooks.ApplySettings = [&form] { ApplySettings(SettingsStore(), &form); };
    hooks.OpenSettings = [&form] { MenuSettingsClick(form, opGeneral); };
    // Returns the wizard's OpenNormalSettings flag to the caller of the hook.
    hooks.RunSetupWizard = [&form](bool startedByProgram) {
        TWizardForm wizard(SettingsStore(), OptionsForm, &form);
        wizard.FirstRun = startedByProgram;
        wizard.OnApplySettings = [&form] { ApplySettings(SettingsStore(), &form); };
        wizard.Execute();
        return wizard.OpenNormalSettings;
    };
    // The hooks capture the form, so they stop being callable once the dialog they rely on is
    // gone.
    QObject::connect(OptionsForm, &QObject::destroyed, [] {
        MainWindowHooks().ApplySettings = nullptr;
        MainWindowHooks().OpenSettings = nullptr;
        MainWindowHooks().RunSetupWizard = nullptr;
    });

    // The Settings menu, before Help.
    QMenu* help = nullptr;
    // Help is the last QMenu attached to MenuTips. With none, insertMenu gets nullptr and appends
    // the Settings menu at the end of the menu bar.
    if (form.MenuTips)
        for (QObject* object : form.MenuTips->associatedObjects())
            if (auto* menu = qobject_cast<QMenu*>(object)) help = menu;
    auto* settings = new QMenu(QStringLiteral("&Settings"), &form);
    settings->setObjectName(QStringLiteral("MenuSettingsGroup"));
    form.menuBar()->insertMenu(help ? help->menuAction() : nullptr, settings);
    struct TItem {
        const char* Name;
        const char* Caption;
        int Tag;
    };
    static const TItem items[] = {
        {"MenuSettings", "&Program Settings...", opGeneral},
        {"MenuSettingsInterface", "&User Interface...", opInterface},
        {"MenuSettingsToolbar", "&Toolbar...", opToolbar},
        {"MenuSettingsFonts", "Customize &Fonts...", opFonts},
        {"MenuSettingsImage", "&Disk Image Settings...", opDiskImage},
        {"MenuSettingsExtract", "&Archive Files...", opArchives},
        {"MenuSettingsDesc", "D&escriptions...", opDescriptions},
        {"MenuSettingsAutoload", "Auto &Load...", opAutoload},
    };
    // Each action's "Tag" property holds its options page, and the click passes that page to
    // MenuSettingsClick. A separator follows Program Settings only.
    for (const TItem& item : items) {
        QAction* action = settings->addAction(QString::fromLatin1(item.Caption));
        action->setObjectName(QString::fromLatin1(item.Name));
        action->setProperty("Tag", item.Tag);
        const int tag = item.Tag;
        QObject::connect(action, &QAction::triggered, &form,
                         [&form, tag] { MenuSettingsClick(form, tag); });
        if (item.Tag == opGeneral) settings->addSeparator();
    }
    settings->addSeparator();
    QAction* wizard = settings->addAction(QStringLiteral("Quick-Setup &Wizard..."));
    wizard->setObjectName(QStringLiteral("MenuSetupWizard"));
    QObject::connect(wizard, &QAction::triggered, &form,
                     [&form, wizard] { form.MenuSetupWizardClick(wizard); });

    // The toolbar's own changes reach the settings.
    if (TToolbar97* bar = MainToolbar(form)) {
        // Each wrapped handler runs the handler that was installed before it, then
        // ToolbarStateChanged, so earlier handlers keep working.
        auto chain = [&form](std::function<void()> previous) {
            return [&form, previous] {
                if (previous) previous();
                ToolbarStateChanged(form);
            };
        };
        bar->OnDockChanged = chain(bar->OnDockChanged);
        bar->OnVisibleChanged = chain(bar->OnVisibleChanged);
    }
}
