// Context help in the main window: the help window's hooks, the "What's
// This" mode of the toolbar's help button (the next left click picks the
// control whose help opens), F1 for the control that has the focus, and
// the fixed help contexts of the toolbar buttons.
#pragma once

#include <QObject>
#include <QString>

class QWidget;
class TMainForm;

// The help context of a toolbar button by its name, 0 for none.
int ToolbarButtonHelpContext(const QString& buttonName);
// The context of the innermost control at widget (walking up to the first
// with a non-zero "HelpContext", or a toolbar button); 0 for none.
int HelpContextOf(QWidget* widget);

class TContextHelp : public QObject {
    Q_OBJECT
public:
    explicit TContextHelp(TMainForm& form);
    ~TContextHelp() override;

    // ButtonHelpClick: the help cursor until the next click.
    void ButtonHelpClick();
    bool WhatsThisMode() const { return m_whatsThis; }
    // The click that ends the mode, on the innermost control under the
    // pointer (FormMouseDown); open: show its help.
    void EndWhatsThis(QWidget* target, bool open);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    TMainForm& m;
    bool m_whatsThis = false;
};

// Fills the window's help hooks and wires the help button, F1 and the
// Help menu's items.
TContextHelp* InstallContextHelp(TMainForm& form);
