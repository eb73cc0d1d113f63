// Context help in every window of the program: F1 opens the help of the
// control that has the focus; What's This (the main toolbar's help button,
// Help > What's This?, Shift+F1 in any window, or a window's own
// context-help button) turns the pointer into a question mark until the
// next click, which opens the help of the control clicked instead of doing
// what the control does. Controls carry their help context in the
// "HelpContext" property; the main toolbar's buttons have fixed contexts.
#pragma once

#include <QAbstractButton>
#include <QObject>
#include <QPointer>
#include <QString>

class QWidget;
class TMainForm;

// The help context of a toolbar button by its name, 0 for none.
int ToolbarButtonHelpContext(const QString& buttonName);
// The context of the innermost control at widget (walking up to the first
// with a non-zero "HelpContext", or a toolbar button); 0 for none.
int HelpContextOf(QWidget* widget);

// Answers F1 and What's This in every window while it lives; the help opens
// through the main window's ShowHelpContext hook.
class TContextHelp : public QObject {
    Q_OBJECT
public:
    explicit TContextHelp(QObject* parent = nullptr);
    ~TContextHelp() override;

    // ButtonHelpClick: the help cursor until the next click.
    void ButtonHelpClick();
    bool WhatsThisMode() const { return m_whatsThis; }
    // The click that ends the mode, on the innermost control under the
    // pointer (FormMouseDown); open: show its help.
    void EndWhatsThis(QWidget* target, bool open);
    // The button that stays down while the mode lasts.
    void SetHelpButton(QAbstractButton* button) { m_button = button; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool m_whatsThis = false;
    bool m_eatRelease = false; // the release of the press that ended the mode
    QPointer<QAbstractButton> m_button;
};

// Fills the window's help hooks (the help shows above a modal dialog too)
// and wires the help button and the Help menu's items.
TContextHelp* InstallContextHelp(TMainForm& form);
