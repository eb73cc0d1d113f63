// The program's help: pages of the manual compiled into the program (the
// resource folder ":/help"), opened at a context id in a window of their
// own with back, forward and a contents button.
#pragma once

#include <QMainWindow>
#include <QString>

class QTextBrowser;

// The page (with its anchor) of a context id; the contents page for an id
// the manual does not know.
QString HelpPageFor(int context);

class THelpWindow final : public QMainWindow {
    Q_OBJECT
public:
    explicit THelpWindow(QWidget* parent = nullptr);

    // Shows the window at the context's page and brings it to the front.
    void ShowContext(int context);
    QTextBrowser* Browser() const { return m_browser; }
    // The page shown ("qrc:/help/items.html#launch").
    QString CurrentPage() const;

protected:
    // Esc closes the help, as it closes the program's other windows.
    void keyPressEvent(QKeyEvent* event) override;

private:
    QTextBrowser* m_browser;
};

// The help window of the program, made on first use; nullptr before.
THelpWindow* HelpWindow();
void ShowHelpContext(int context);
// Closes and frees the help window (the program ends).
void QuitHelp();
