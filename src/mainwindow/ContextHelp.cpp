/*
 * Runs F1 and What's This for the whole program through one application-wide event filter.
 * TContextHelp watches every key and mouse event. Shift+F1, the help button or EnterWhatsThisMode
 * starts a mode with a question-mark override cursor, and the next press or Escape ends it.
 * HelpContextOf turns a widget into a context number, and the number reaches the help window
 * through the ShowHelpContext hook, which InstallContextHelp points at TModalHelp::ShowAbove.
 * m_whatsThis and the override cursor go together: each set in ButtonHelpClick is undone once, by
 * EndWhatsThis or the destructor.
 */
#include "mainwindow/ContextHelp.h"

#include "mainwindow/CatalogCommands.h"
#include "mainwindow/MainForm.h"
#include "mainwindow/MainToolbar.h"
#include "mainwindow/MainWindowHooks.h"
#include "platform/gui/HelpWindow.h"

#include <QAction>
#include <QApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QToolButton>

#include <map>

// Several names share a context: all four view-style buttons give 5024 and all four sort buttons
// give 5022. A name missing from the table gives 0.
int ToolbarButtonHelpContext(const QString& name) {
    // Static, so the table is built once, on the first call.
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
        // A tool button named "Button…" without an entry returns 0 at once, so it never borrows
        // its window's context. Other tool buttons fall through to the property walk.
        if (context || button->objectName().startsWith(u"Button")) return context;
    }
    for (QWidget* w = widget; w; w = w->parentWidget()) {
        const int context = w->property("HelpContext").toInt();
        if (context != 0) return context;
        // The walk stops at the widget's own window, so a dialog never inherits the main window's
        // context. For example, a control with no property inside a window whose HelpContext is 1
        // gives 1.
        if (w->isWindow()) break;
    }
    return 0;
}

namespace {

void ShowContext(int context) {
    // Does nothing while the hook is empty, that is, before InstallContextHelp or after its
    // TContextHelp is gone.
    if (const auto& show = MainWindowHooks().ShowHelpContext) show(context);
}

// While a modal dialog runs, every other window is blocked: help asked for
// there shows as a modal window above the dialog until it is closed, and is
// an ordinary window again afterwards.
class TModalHelp final : public QObject {
public:
    static void ShowAbove(int context) {
        QWidget* modal = QApplication::activeModalWidget();
        ShowHelpContext(context);
        THelpWindow* help = HelpWindow();
        // The help becomes modal only when some other modal dialog is active.
        if (!help || !modal || modal == help) return;
        if (help->windowModality() != Qt::ApplicationModal) {
            // Qt applies a changed modality to a visible window only when it is shown again, hence
            // the hide before the change and the show after it.
            help->hide();
            help->setWindowModality(Qt::ApplicationModal);
            // The filter is parented to the help window, so it goes with that window. It is
            // installed after the hide, so that hide does not trigger it.
            help->installEventFilter(new TModalHelp(help));
            help->show();
        }
        help->raise();
        help->activateWindow();
    }

protected:
    explicit TModalHelp(QObject* parent) : QObject(parent) {}
    bool eventFilter(QObject* watched, QEvent* event) override {
        // On the first hide the filter removes itself, makes the window non-modal and deletes
        // itself, so the next modal case installs a fresh one.
        if (event->type() == QEvent::Hide) {
            auto* help = static_cast<QWidget*>(watched);
            help->removeEventFilter(this);
            help->setWindowModality(Qt::NonModal);
            deleteLater();
        }
        return false;
    }
};

// True when the object or any of its ancestors is a QMenu.
bool InMenu(const QObject* object) {
    for (; object; object = object->parent())
        if (qobject_cast<const QMenu*>(object)) return true;
    return false;
}

} // namespace

TContextHelp::TContextHelp(QObject* parent) : QObject(parent) {
    qApp->installEventFilter(this);
}

TContextHelp::~TContextHelp() {
    // Destroyed in the middle of the mode: pops the cursor pushed by ButtonHelpClick so the
    // override stack stays balanced.
    if (m_whatsThis) QApplication::restoreOverrideCursor();
    // qApp may already be gone at shutdown.
    if (qApp) qApp->removeEventFilter(this);
}

void TContextHelp::ButtonHelpClick() {
    // A second call pushes no second override cursor.
    if (m_whatsThis) return;
    m_whatsThis = true;
    QApplication::setOverrideCursor(Qt::WhatsThisCursor);
    if (m_button) {
        // Made checkable so the button stays down while the mode lasts.
        m_button->setCheckable(true);
        m_button->setChecked(true);
    }
}

void TContextHelp::EndWhatsThis(QWidget* target, bool open) {
    // Harmless to call when the mode is off, so Escape and press handling can call it freely.
    if (!m_whatsThis) return;
    m_whatsThis = false;
    QApplication::restoreOverrideCursor();
    if (m_button) m_button->setChecked(false);
    // Escape and non-left presses only end the mode. A target with context 0 shows nothing here,
    // unlike F1, which falls back to 1.
    if (!open || !target) return;
    if (const int context = HelpContextOf(target)) ShowContext(context);
}

bool TContextHelp::eventFilter(QObject* watched, QEvent* event) {
    switch (event->type()) {
    case QEvent::KeyPress: {
        auto* key = static_cast<QKeyEvent*>(event);
        // A keypad flag alone does not count as a modifier.
        const Qt::KeyboardModifiers mods = key->modifiers() & ~Qt::KeypadModifier;
        if (m_whatsThis && key->key() == Qt::Key_Escape) {
            EndWhatsThis(nullptr, false);
            return true;
        }
        if (key->key() != Qt::Key_F1 || !watched->isWidgetType() || InMenu(watched)) break;
        if (mods == Qt::ShiftModifier) {
            ButtonHelpClick();
            return true;
        }
        // Other combinations, such as Ctrl+F1, go on to the control.
        if (mods != Qt::NoModifier) break;
        // The focused control's help, else its window's, else the contents.
        const int context = HelpContextOf(static_cast<QWidget*>(watched));
        // 1 is the fallback context, the same value the main form carries.
        ShowContext(context ? context : 1);
        return true;
    }
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
        // The first press, whichever window and control get it, ends the
        // mode; the control does nothing with it (nor with its release).
        if (!m_whatsThis) m_eatRelease = false;
        if (!m_whatsThis || !watched->isWidgetType()) break;
        EndWhatsThis(static_cast<QWidget*>(watched),
                     static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton);
        // The release that follows this press is swallowed too.
        m_eatRelease = true;
        return true;
    case QEvent::MouseButtonRelease:
        // Only one release is swallowed.
        if (m_eatRelease && watched->isWidgetType()) {
            m_eatRelease = false;
            return true;
        }
        break;
    case QEvent::EnterWhatsThisMode:
        // A window's own context-help button.
        if (watched == qApp) {
            ButtonHelpClick();
            return true;
        }
        break;
    default:
        break;
    }
    return false;
}

TContextHelp* InstallContextHelp(TMainForm& form) {
    // Parented to the form, so it dies with the form, and the destroyed handler then clears the
    // hooks.
    auto* help = new TContextHelp(&form);
    // The form's context 1 becomes the fallback for every control inside it.
    form.setProperty("HelpContext", 1);
    TMainWindowHooks& hooks = MainWindowHooks();
    hooks.ShowHelpContext = [](int context) { TModalHelp::ShowAbove(context); };
    hooks.QuitHelp = [] { QuitHelp(); };
    // Runs when the help object is destroyed: the hooks are emptied, the three help commands are
    // disabled and the help window is closed.
    QObject::connect(help, &QObject::destroyed, [] {
        MainWindowHooks().ShowHelpContext = nullptr;
        MainWindowHooks().QuitHelp = nullptr;
        for (const char* name : {"ButtonHelp", "MenuWhatIsHelp", "MenuHelpIndex"})
            SetCommandAvailable(name, false);
        QuitHelp();
    });
    for (const char* name : {"ButtonHelp", "MenuWhatIsHelp", "MenuHelpIndex"})
        SetCommandAvailable(name, true);
    if (QToolButton* button = MainToolbarButton(form, "ButtonHelp")) {
        help->SetHelpButton(button);
        // With help as the context object, the connection is dropped when help is destroyed.
        QObject::connect(button, &QToolButton::clicked, help, [help] { help->ButtonHelpClick(); });
        button->setEnabled(true);
    }
    return help;
}
