#include "components/WaitForms.h"
#include "platform/MessageService.h"
#include "platform/gui/WidgetMessages.h"

#include <QApplication>
#include <QMainWindow>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QApplication::setOrganizationName(QStringLiteral("Vantorelle"));
    QApplication::setApplicationName(QStringLiteral("Cartovane?"));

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
