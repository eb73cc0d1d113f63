// The built-in text viewer: plain text, or rich text for ".RTF" files,
// read-only, with word wrap and its own font.
#pragma once

#include <QByteArray>
#include <QMainWindow>
#include <QString>

class QAction;
class QTextEdit;

class TViewerForm : public QMainWindow {
    Q_OBJECT
public:
    explicit TViewerForm(QWidget* parent = nullptr);
    ~TViewerForm() override;

    QTextEdit* RichEdit = nullptr;
    QAction* MenuWordWrap = nullptr;
    QAction* MenuSetFont = nullptr;
    QAction* MenuHelp = nullptr;

    // Loads the file; false when it does not exist any more (the user has
    // been told) or the user chose not to open a very large one.
    bool ViewFile(const QString& path);
    void ApplyViewerFont();
    void WordWrapClick();
    void SetFontClick();

    // Files above this size are shown in part, after asking.
    static qint64 SizeLimit;

signals:
    void Closed();

protected:
    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
};
extern TViewerForm* ViewerForm;

// The text a viewer shows for a file's bytes: UTF-8 where valid, else
// Windows-1252, or code page 437 for ".NFO" and ".DIZ" files; control bytes
// other than tab and line ends become replacement characters.
QString ViewerPlainText(const QByteArray& bytes, const QString& fileName);

// Creates the viewer, loads the file and shows it modally when that worked;
// frees it afterwards. False when nothing was shown.
bool ShowTextViewer(const QString& path);
