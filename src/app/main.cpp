#include "components/WaitForms.h"
#include "platform/MessageService.h"
#include "platform/SingleInstance.h"
#include "platform/gui/WidgetMessages.h"

#include <QApplication>
#include <QMainWindow>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QApplication::setOrganizationName(QStringLiteral("Vantorelle"));
    QApplication::setApplicationName(QStringLiteral("Cartovane?"));

    // A second start hands its catalogs to the running instance and shows nothing.
    TSingleInstance instance;
    if (instance.Start() == TSingleInstance::TRole::Second)
        return instance.HandOver(app.arguments().mid(1)) ? 0 : 1;

    TWidgetMessages messages;
    SetMessageService(&messages);
    TEventKeyState keys;
    SetKeyState(&keys);

    QMainWindow window;
    window.setWindowTitle(QStringLiteral("Cartovane?"));
    window.resize(800, 560);
    window.show();
    InstallWaitWindows();
    SetWaitMainWindow(&window);
    const int result = app.exec();
    SetWaitMainWindow(nullptr);
    SetWaitUI(nullptr);
    SetKeyState(nullptr);
    SetMessageService(nullptr);
    return result;
}
