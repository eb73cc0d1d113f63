// Start-up: a second start hands its command line to the running instance
// and exits before it shows anything; a first start creates the main window
// and the long-lived windows in their fixed order and runs the event loop.
#include "app/ProgramApplication.h"
#include "app/ProgramWindows.h"
#include "components/WaitForms.h"
#include "core/ArchiveKinds.h"
#include "mainwindow/AboutForms.h"
#include "mainwindow/ApplySettings.h"
#include "mainwindow/MainForm.h"
#include "platform/MessageService.h"
#include "platform/Shell.h"
#include "platform/SingleInstance.h"
#include "platform/gui/DesktopShell.h"
#include "platform/gui/WidgetMessages.h"
#include "platform/gui/WindowPlaces.h"
#include "resources/ProgramImages.h"
#include "settings/Settings.h"

#include <QApplication>
#include <QFileInfo>
#include <QIcon>

#include <csignal>

int main(int argc, char** argv) {
    // A save past the file-size limit fails with an ordinary write error
    // (EFBIG) and keeps the old catalog, instead of killing the program.
    std::signal(SIGXFSZ, SIG_IGN);
    TProgramApplication app(argc, argv);
    SetProgramIdentity();

    // A second start hands its catalogs to the running instance and shows
    // nothing. Relative names are made absolute here, where they were meant.
    TSingleInstance instance;
    if (instance.Start() == TSingleInstance::TRole::Second)
        return instance.HandOver(app.arguments().mid(1)) ? 0 : 1;

    // Windows without a place of their own open centred on the window they
    // belong to, whole on the screen.
    TWindowPlacer placer;
    // The splash comes before every other window.
    ShowSplash();

    TWidgetMessages messages;
    SetMessageService(&messages);
    TDesktopShell shell;
    SetShellService(&shell);
    TEventKeyState keys;
    SetKeyState(&keys);
    InstallWaitWindows();
    QApplication::setWindowIcon(QIcon(QString::fromLatin1(ProgramIconResource)));
    InstallAboutWindows();
    // Before anything reads a font slot, so that none is ever empty.
    InstallDefaultFontProvider();

    // The main window first: it checks the settings revision before the
    // settings store reads the settings.
    // Catalog names are kept as given for the recent list: make them
    // absolute while the folder they were meant in is still known.
    QStringList catalogs;
    for (const QString& name : app.arguments().mid(1))
        if (!name.isEmpty()) catalogs << QFileInfo(name).absoluteFilePath();
    auto* form = new TMainForm(catalogs);
    form->ReadHandover = [&instance](int n) { return instance.ReadHandover(n); };
    QObject::connect(&instance, &TSingleInstance::HandoverReceived, form, [form](int n) {
        // Restore and bring to the front, then open what was handed over
        // once the window is free (the first start may still be opening its
        // own catalogs, or show a dialog).
        if (form->isMinimized()) form->showNormal();
        form->raise();
        form->activateWindow();
        if (n > 0) form->QueueOpenParams(n);
    });
    InstallProgramWindows(*form);

    form->show();
    const int result = app.exec();
    delete form; // saves the window position
    CleanupExtractedFiles();
    if (SettingsStore().Modified) SettingsStore().SaveSettings();
    SetShellService(nullptr);
    SetWaitUI(nullptr);
    SetKeyState(nullptr);
    SetMessageService(nullptr);
    // The shutting-down notice is the last of the program's windows to go.
    FreeCloseAppForm();
    return result;
}
