#include "mainwindow/ContextHelp.h"

#include "mainwindow/CatalogCommands.h"
#include "mainwindow/MainForm.h"
#include "mainwindow/MainToolbar.h"
#include "mainwindow/MainWindowHooks.h"
#include "platform/gui/HelpWindow.h"

#include <QAction>
#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QShortcut>
#include <QToolButton>

#include <map>

int ToolbarButtonHelpContext(const QString& name) {
    static const std::map<QString, int> contexts = {
        {QStringLiteral("ButtonNew"), 5000},         {QStringLiteral("ButtonOpen"), 5001},
        {QStringLiteral("ButtonSave"), 5002},        {QStringLiteral("ButtonPrint"), 5006},
        {QStringLiteral("ButtonAddDisk"), 5028},     {QStringLiteral("ButtonCompare"), 5029},
        {QStringLiteral("ButtonSearch"), 5010},      {QStringLiteral("ButtonUserList"), 5012},
        {QStringLiteral("ButtonBack"), 5013},        {QStringLiteral("ButtonEditDesc"), 5020},
        {QStringLiteral("ButtonHelp"), 5037},        {QStringLiteral("ButtonProperties"), 5021},
        {QStringLiteral("ButtonSetCat"), 5019},      {QStringLiteral("ButtonExplorer"), 5014},
        {QStringLiteral("ButtonView"), 5015},        {QStringLiteral("ButtonLaunch"), 5016},
        {QStringLiteral("ButtonExtract"), 5017},     {QStringLiteral("ButtonAddList"), 5018},
        {QStringLiteral("ButtonLargeIcon"), 5024},   {QStringLiteral("ButtonSmallIcon"), 5024},
        {QStringLiteral("ButtonList"), 5024},        {QStringLiteral("ButtonDetails"), 5024},
        {QStringLiteral("ButtonSort1"), 5022},       {QStringLiteral("ButtonSort2"), 5022},
        {QStringLiteral("ButtonSort3"), 5022},       {QStringLiteral("ButtonSort4"), 5022},
        {QStringLiteral("ButtonReverseSort"), 5023},
    };
    const auto it = contexts.find(name);
    return it == contexts.end() ? 0 : it->second;
}

int HelpContextOf(QWidget* widget) {
    if (auto* button = qobject_cast<QToolButton*>(widget)) {
        // A toolbar button has its fixed context, or none.
        const int context = ToolbarButtonHelpContext(button->objectName());
        if (context || button->objectName().startsWith(u"Button")) return context;
    }
    for (QWidget* w = widget; w; w = w->parentWidget()) {
        const int context = w->property("HelpContext").toInt();
        if (context != 0) return context;
    }
    return 0;
}

TContextHelp::TContextHelp(TMainForm& form) : QObject(&form), m(form) {}

TContextHelp::~TContextHelp() {
    if (m_whatsThis) QApplication::restoreOverrideCursor();
    for (const char* name : {"ButtonHelp", "MenuWhatIsHelp", "MenuHelpIndex"})
        SetCommandAvailable(name, false);
    if (qApp) qApp->removeEventFilter(this);
}

void TContextHelp::ButtonHelpClick() {
    if (m_whatsThis) return;
    m_whatsThis = true;
    QApplication::setOverrideCursor(Qt::WhatsThisCursor);
    if (QToolButton* button = MainToolbarButton(m, "ButtonHelp")) {
        button->setCheckable(true);
        button->setChecked(true);
    }
    qApp->installEventFilter(this);
}

void TContextHelp::EndWhatsThis(QWidget* target, bool open) {
    if (!m_whatsThis) return;
    m_whatsThis = false;
    qApp->removeEventFilter(this);
    QApplication::restoreOverrideCursor();
    if (QToolButton* button = MainToolbarButton(m, "ButtonHelp")) button->setChecked(false);
    if (!open) return;
    if (!target || target->window() != &m) return;
    if (const int context = HelpContextOf(target))
        if (const auto& show = MainWindowHooks().ShowHelpContext) show(context);
}

bool TContextHelp::eventFilter(QObject* watched, QEvent* event) {
    if (!m_whatsThis) return false;
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick: {
        auto* mouse = static_cast<QMouseEvent*>(event);
        // Only the first press, whichever widget gets it, ends the mode.
        if (!watched->isWidgetType()) return false;
        EndWhatsThis(static_cast<QWidget*>(watched), mouse->button() == Qt::LeftButton);
        return true;
    }
    case QEvent::MouseButtonRelease:
        return watched->isWidgetType();
    case QEvent::KeyPress:
        if (static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) {
            EndWhatsThis(nullptr, false);
            return true;
        }
        break;
    default:
        break;
    }
    return false;
}

TContextHelp* InstallContextHelp(TMainForm& form) {
    auto* help = new TContextHelp(form);
    form.setProperty("HelpContext", 1);
    TMainWindowHooks& hooks = MainWindowHooks();
    hooks.ShowHelpContext = [](int context) { ShowHelpContext(context); };
    hooks.QuitHelp = [] { QuitHelp(); };
    QObject::connect(help, &QObject::destroyed, [] {
        MainWindowHooks().ShowHelpContext = nullptr;
        MainWindowHooks().QuitHelp = nullptr;
        QuitHelp();
    });
    for (const char* name : {"ButtonHelp", "MenuWhatIsHelp", "MenuHelpIndex"})
        SetCommandAvailable(name, true);
    if (QToolButton* button = MainToolbarButton(form, "ButtonHelp")) {
        QObject::connect(button, &QToolButton::clicked, help, [help] { help->ButtonHelpClick(); });
        button->setEnabled(true);
    }
    // F1: the help of the control with the focus.
    auto* f1 = new QShortcut(QKeySequence(Qt::Key_F1), &form);
    f1->setContext(Qt::WindowShortcut);
    QObject::connect(f1, &QShortcut::activated, help, [&form] {
        const int context = HelpContextOf(QApplication::focusWidget());
        ShowHelpContext(context ? context : 1);
        (void)form;
    });
    return help;
}
