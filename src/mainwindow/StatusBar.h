// The main window's status bar: panel 0 the catalog state, panel 1 the item
// under the focus, panel 2 the list's selection, panel 3 the busy light;
// and the description hints over the record lists and the tree, with the
// user's delays, and the shortcut texts of the toolbar hints.
#pragma once

#include <QObject>
#include <QPixmap>
#include <QPointer>
#include <QString>

class QLabel;
class QTimer;
class TBusyLight;
class TExtListView;
class TMainForm;
struct TItemHeader;

// Panel 1's text for a record shown under name. mayLoad: a folder's
// subfolders may be read from the catalog to count them; without it the
// summary counts the subfolders already in memory.
QString GetItemSummary(const QString& name, TItemHeader* record, bool mayLoad = true);

// Hint timing in milliseconds; hide -1 never hides.
struct THintTiming {
    int Pause = 800;
    int ShortPause = 50;
    int Hide = 2500;
};
// The timing over a record list or the tree (descriptions), or elsewhere.
THintTiming HintTimingFor(bool overRecordList);

// A description as a hint: wrapped to 80 columns and cut after 15 lines,
// then "(more...)" on a line of its own. Empty for no description.
QString DescriptionHintText(const QString& description);
// The description of a record (file, folder, disk, catalog), as stored.
QString RecordDescription(const TItemHeader* record);

// The shortcut shown after a toolbar button's hint ("Ctrl+N"), empty when
// the button has none; inPreview: a button of the report preview.
QString ButtonShortcutText(const QString& buttonName, bool inPreview = false);

class TMainStatusBar : public QObject {
    Q_OBJECT
public:
    explicit TMainStatusBar(TMainForm& form);
    ~TMainStatusBar() override;

    // Panels 0 to 2 and the Save command (UpdateStatusBar).
    void Update();
    // The busy light after a change of the busy state.
    void UpdateLight();
    // Panel widths from the status bar's width (StatusBarResize).
    void Resize();
    // A click at x of the status bar (StatusBarClick).
    void Click(int x);

    QWidget* Light() const;
    // 0 idle, 1 busy, 2 searching: the picture shown.
    int LightState() const { return m_lightState; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    TMainForm& m;
    QPointer<QWidget> m_bar;
    TBusyLight* m_light = nullptr;
    QPixmap m_leds[3];
    int m_lightState = -1;
};

// Description hints over the record lists and the tree.
class TDescriptionHints : public QObject {
    Q_OBJECT
public:
    explicit TDescriptionHints(TMainForm& form);
    ~TDescriptionHints() override;

    // The pause the pending hint waits for (-1: none pending).
    int PendingDelay() const;
    // The hint text and hide time the pending hint will show with.
    QString PendingText() const { return m_text; }
    int PendingHide() const { return m_hide; }
    // Shows the pending hint now (the timer's work).
    void ShowPending();

    // Looks for a description under a point of a watched viewport and
    // arms the timer; false when there is none there.
    bool Arm(QWidget* viewport, const QPoint& pos);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool IsRecordView(QWidget* viewport, TExtListView** list) const;

    TMainForm& m;
    QTimer* m_timer;
    QPointer<QWidget> m_viewport;
    QPoint m_pos;
    QRect m_rect;
    QString m_text;
    int m_hide = -1;
    qint64 m_lastShown = 0;
    bool m_descriptionFont = false; // the tip font is the description font
};

// Installs the status bar (now) and the hint handlers (at the first idle
// pass, through the window's hook).
TMainStatusBar* InstallStatusBar(TMainForm& form);
TMainStatusBar* MainStatusBar();
TDescriptionHints* DescriptionHints();
