// The small windows around the main window: the splash shown during
// start-up, the tip of the day, the about box with live system and memory
// figures, the link label it uses, and the notice shown while a program with
// much memory in use shuts down.
#pragma once

#include <QColor>
#include <QDialog>
#include <QLabel>
#include <QString>

class QCheckBox;
class QMenu;
class QTimer;

// A label that opens a link: its URL, or its caption when the URL is empty.
class TUrlLabel : public QLabel {
    Q_OBJECT
public:
    explicit TUrlLabel(QWidget* parent = nullptr);

    QString URL;
    QColor PressedColor = QColor(128, 0, 128);

    // What a click opens (the trimmed URL, else the trimmed caption).
    QString Target() const;
    // Opens the target through the shell; false when there is none or the
    // shell could not open it (which the user is told).
    bool OpenTarget();
    // "Copy": the caption to the clipboard.
    void CopyCaption();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    void SetTextColor(const QColor& color);
    QColor m_savedColor;
    QMenu* m_popup = nullptr;
    bool m_pressed = false;
};

// Shown before every other window; closes itself at the first timer tick
// after its message reads "Done.".
class TSplashForm : public QWidget {
    Q_OBJECT
public:
    TSplashForm();
    ~TSplashForm() override;

    QLabel* SplashImage = nullptr;
    QLabel* MessageImage = nullptr;
    QLabel* MessageLabel = nullptr;
    QTimer* SplashTimer = nullptr;

    // Writes a progress text and paints it at once.
    void SetMessage(const QString& text);
    void SplashTimerTimer();

    static constexpr int DefaultInterval = 3500;

protected:
    void mousePressEvent(QMouseEvent* event) override;
};
extern TSplashForm* SplashForm;

class TTipsDialog : public QDialog {
    Q_OBJECT
public:
    explicit TTipsDialog(QWidget* parent = nullptr);

    QLabel* TipLabel = nullptr;
    QCheckBox* ShowOnStartup = nullptr;
    int FirstTip = 1;
    int CurrentTip = 1;

    void NextTipClick();
    void PreviousTipClick();
    void ShowTip(int tip);

    static constexpr int TipCount = 10;
    static QString TipText(int tip);

protected:
    void showEvent(QShowEvent* event) override;
};

class TAboutDlg : public QDialog {
    Q_OBJECT
public:
    explicit TAboutDlg(QWidget* parent = nullptr);

    QLabel* ProgramLabel = nullptr;
    QLabel* OSName = nullptr;
    QLabel* OSVersion = nullptr;
    QLabel* FreePhysical = nullptr;
    QLabel* PageFile = nullptr;
    QLabel* MyUsage = nullptr;
    TUrlLabel* EMailLabel = nullptr;
    TUrlLabel* WebLabel = nullptr;
    QTimer* MemoryTimer = nullptr;

    void UpdateMemoryFigures();

protected:
    void showEvent(QShowEvent* event) override;
};

class TCloseAppForm : public QWidget {
    Q_OBJECT
public:
    TCloseAppForm();
};
extern TCloseAppForm* CloseAppForm;

// "Version 6.01.3": the minor number always with two digits.
QString FormatOsVersion(int major, int minor, const QString& build);
// The kernel's version as the about box shows it.
QString SystemVersionText();

// Memory figures of the system, read from /proc/meminfo (bytes; 0 when
// unknown).
struct TSystemMemory {
    double Total = 0;
    double Available = 0;
    double SwapTotal = 0;
    double SwapFree = 0;
};
TSystemMemory ReadSystemMemory(const QString& meminfoPath = QStringLiteral("/proc/meminfo"));

// Fills the main window's hooks for these windows.
void InstallAboutWindows();
// Creates and shows the splash (before any other window).
void ShowSplash();
// Frees the shutting-down notice (at exit).
void FreeCloseAppForm();
