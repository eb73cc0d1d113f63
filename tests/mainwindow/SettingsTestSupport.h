// A main window with the options dialog and the settings hooks installed,
// for the tests of applying settings, the options dialog and the wizard.
#pragma once

#include "MainFormTestSupport.h"
#include "components/SmallControls.h"
#include "components/Toolbars.h"
#include "components/WidgetUtils.h"
#include "mainwindow/ApplySettings.h"
#include "mainwindow/MainToolbar.h"
#include "mainwindow/OptionsForm.h"
#include "mainwindow/SettingsWiring.h"
#include "scanner/DialogRunner.h"
#include "settings/SettingsHooks.h"

#include <QAction>
#include <QToolButton>

class TSettingsWindowTest : public TMainFormTest {
protected:
    void TearDown() override {
        SetDialogRunner({});
        ApplySettingsHooks() = TApplySettingsHooks{};
        TMainFormTest::TearDown();
    }

    // The window after its first start, with the settings windows.
    TMainForm& MakeSettingsForm(const QStringList& commandLine = {}) {
        WriteRevisionMarker();
        TMainForm& form = MakeForm(commandLine);
        InstallSettingsWindows(form);
        ApplySettings(*m_store, &form); // as the window's first showing does
        m_store->Modified = false;
        return form;
    }

    // The toolbar's shown items in order: button names, "|" for a separator.
    static QStringList Shown(TToolbar97* bar) {
        QStringList items;
        for (QAction* action : bar->actions()) {
            if (!action->isVisible()) continue;
            QWidget* widget = bar->widgetForAction(action);
            items << (qobject_cast<TToolbarSep97*>(widget) ? QStringLiteral("|")
                                                           : widget->objectName());
        }
        return items;
    }
};
