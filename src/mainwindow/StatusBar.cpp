/*
 * Runs the main window's status bar and its description tooltips. TMainStatusBar rearranges the
 * window's three panels and adds a busy light. It fills the panels from the selected tree node or
 * the focused list item through GetItemSummary, shows the catalog as Empty, Modified or Loaded,
 * and keeps Save enabled in step. A click on the summary panel opens Properties. TDescriptionHints
 * watches every application event: over record views it shows descriptions as tooltips after a
 * delay set in the settings, and on tool buttons it adds the shortcut to the tip. Each class
 * records itself in a file-level pointer, which its destructor clears.
 */
#include "mainwindow/StatusBar.h"

#include "components/CatalogTreeModel.h"
#include "components/CatalogTreeView.h"
#include "components/ExtListView.h"
#include "components/ListSelection.h"
#include "components/WidgetUtils.h"
#include "core/CatalogFormat.h"
#include "core/CatalogReader.h"
#include "core/DescFiles.h"
#include "core/ItemRecords.h"
#include "core/Media.h"
#include "core/TreeNode.h"
#include "core/Utils.h"
#include "mainwindow/CatalogCommands.h"
#include "mainwindow/ItemCommands.h"
#include "mainwindow/MainForm.h"
#include "mainwindow/MainToolbar.h"
#include "mainwindow/MainWindowHooks.h"
#include "settings/Settings.h"

#include <QApplication>
#include <QDateTime>
#include <QHelpEvent>
#include <QLabel>
#include <QLocale>
#include <QMouseEvent>
#include <QPainter>
#include <QStatusBar>
#include <QTimer>
#include <QToolButton>
#include <QToolTip>

#include <cmath>
#include <limits>

namespace {

// Reached through MainStatusBar and DescriptionHints; nullptr while the object does not exist.
TMainStatusBar* StatusInstance = nullptr;
TDescriptionHints* HintsInstance = nullptr;

// Design widths of the panels.
constexpr int StateWidth = 75;
constexpr int LightWidth = 33;

// A null record has kind 0, which matches no case, so callers treat it as an unknown kind.
uint8_t KindOf(const TItemHeader* record) {
    return record ? ItemKind(record->KindFlags) : 0;
}

// For example, 1 gives "1 file", while 0 and 2 give "0 files" and "2 files".
QString Plural(int64_t n, const char* word) {
    return QString::number(n) + u' ' + QString::fromLatin1(word) + (n == 1 ? "" : "s");
}

// The three lights: a small lamp, green when idle, red when busy, amber
// while a search runs.
QPixmap MakeLed(const QColor& color) {
    // The pixmap is 14 by 14 logical pixels, scaled by the device pixel ratio so it stays sharp on
    // high-DPI screens.
    const qreal dpr = qApp ? qApp->devicePixelRatio() : 1.0;
    QPixmap pixmap(QSize(14, 14) * dpr);
    pixmap.setDevicePixelRatio(dpr);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    QRadialGradient glow(QPointF(5, 5), 8);
    glow.setColorAt(0, color.lighter(170));
    glow.setColorAt(1, color.darker(130));
    p.setBrush(glow);
    p.setPen(QPen(color.darker(200), 1));
    p.drawEllipse(QRectF(1.5, 1.5, 11, 11));
    return pixmap;
}

// False when the hook is not set.
bool SearchRuns() {
    const auto& running = MainWindowHooks().SearchRunning;
    return running && running();
}

} // namespace

// ---------------------------------------------------------------------------
// Texts

QString RecordDescription(const TItemHeader* record) {
    return QString::fromUtf8(ItemDescription(record));
}

// With mayLoad false, a folder's counts come only from the children already loaded.
QString GetItemSummary(const QString& name, TItemHeader* record, bool mayLoad) {
    switch (KindOf(record)) {
    case ikFile: {
        const auto* file = static_cast<const TFileRecord*>(record);
        QString text = name;
        if (file->KindFlags & kfArchive) text += QStringLiteral(" (compressed file)");
        text += QStringLiteral(", ") + FormatSize(file->FileSize());
        const QDateTime when = DosDateTimeToQDateTime(file->Modified);
        if (when.isValid())
            text += QStringLiteral(", ") + QLocale().toString(when, QLocale::ShortFormat);
        return text;
    }
    case ikFolder: {
        auto* folder = static_cast<TFolderRecord*>(record);
        if (record->Node && record->Node->Text() == "..")
            return QStringLiteral("Previous folder...");
        const bool archive = folder->KindFlags & kfArchive;
        QString text =
            name + QStringLiteral(" (") +
            (archive ? QStringLiteral("compressed archive file") : QStringLiteral("folder")) +
            QStringLiteral("), ") + FormatSize(double(folder->Size) / 10000);
        // Children marked kfArchive are counted as files, in addition to FileCount; negative
        // counts become 0. For example, FileCount 5 with three plain child folders and two archive
        // children gives "3 subfolders, 7 files".
        if (folder->Size != 0 && record->Node) {
            // Reading a level from the catalog is fine on a click; while the
            // user moves through the tree the loaded part is counted.
            if (mayLoad) {
                try {
                    // Any exception from reading the level is swallowed, so the summary still
                    // shows.
                    LoadSubfolders(record->Node, false, false);
                } catch (...) {
                    // The summary counts what could be read.
                }
            }
            int64_t real = 0, archives = 0;
            for (const TTreeNode* child : record->Node->Children())
                ((child->Data && (child->Data->KindFlags & kfArchive)) ? archives : real) += 1;
            text += archive ? QStringLiteral(" includes ") : QStringLiteral(" in ");
            text += Plural(real, "subfolder") + QStringLiteral(", ") +
                    Plural(int64_t(std::max(folder->FileCount, 0)) + archives, "file");
        }
        return text;
    }
    case ikDisk: {
        const auto* disk = static_cast<const TDiskRecord*>(record);
        return name + QStringLiteral(" (") + GetMediaTypeName(disk->MediaType, disk->KindFlags) +
               QStringLiteral("), ") + FormatSize(double(GetDiskSpace(disk, dsCapacity)) / 10000) +
               QStringLiteral(", free ") + FormatSize(double(GetDiskSpace(disk, dsFree)) / 10000);
    }
    case ikCatalog: {
        const auto* catalog = static_cast<const TCatalogRecord*>(record);
        // The number of disks is the node's child count, or 0 when the catalog has no node.
        const int disks = record->Node ? record->Node->Count() : 0;
        return name + QStringLiteral(" (") +
               (catalog->FileName.empty() ? QStringLiteral("no filename")
                                          : QString::fromStdString(catalog->FileName)) +
               QStringLiteral("), total disks: ") + QString::number(disks);
    }
    default:
        return name;
    }
}

// Away from record lists the THintTiming defaults apply. DescTipDelay counts tenths of a second,
// so a delay of 5 gives Pause 500 ms and ShortPause 335 ms. DescTipHideDelay is in seconds, and 0
// gives -1, meaning no hide delay.
THintTiming HintTimingFor(bool overRecordList) {
    THintTiming t;
    if (!overRecordList) return t;
    const TSettings& s = Settings();
    t.Pause = s.DescTipDelay * 100;
    t.ShortPause = int(std::lround(t.Pause * 0.67));
    t.Hide = s.DescTipHideDelay == 0 ? -1 : s.DescTipHideDelay * 1000;
    return t;
}

QString DescriptionHintText(const QString& description) {
    if (description.isEmpty()) return {};
    QString text = description;
    // WrapText reports whether it cut the text. The flag is combined with the line cap below, so
    // 20 lines become the first 15 plus "(more...)".
    bool cut = WrapText(text, 80, 15);
    // The tooltip breaks lines at LF only. Short lines at the end are not
    // counted by the wrap: the cut after 15 lines is made here too.
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    QStringList lines = text.split(u'\n');
    if (lines.size() > 15) {
        lines = lines.mid(0, 15);
        cut = true;
    }
    if (cut) lines << QStringLiteral("(more...)");
    return lines.join(u'\n');
}

QString ButtonShortcutText(const QString& name, bool inPreview) {
    // The report preview's buttons; their names mean other buttons elsewhere.
    static const std::map<QString, QString> preview = {
        {QStringLiteral("BtnClose"), QStringLiteral("Esc")},
        {QStringLiteral("BtnFirstPage"), QStringLiteral("Ctrl-PgUp")},
        {QStringLiteral("BtnLastPage"), QStringLiteral("Ctrl-PgDn")},
        {QStringLiteral("BtnPrevPage"), QStringLiteral("PgUp")},
        {QStringLiteral("BtnNextPage"), QStringLiteral("PgDn")},
        {QStringLiteral("BtnPrint"), QStringLiteral("Ctrl-P")},
    };
    // The main toolbar's buttons and those of the result windows.
    static const std::map<QString, QString> table = {
        {QStringLiteral("ButtonNew"), QStringLiteral("Ctrl+N")},
        {QStringLiteral("ButtonOpen"), QStringLiteral("Ctrl+O")},
        {QStringLiteral("ButtonSave"), QStringLiteral("Ctrl+S")},
        {QStringLiteral("ButtonPrint"), QStringLiteral("Ctrl+R")},
        {QStringLiteral("BtnReport"), QStringLiteral("Ctrl+R")},
        {QStringLiteral("ButtonAddDisk"), QStringLiteral("Ctrl+A")},
        {QStringLiteral("ButtonSearch"), QStringLiteral("Ctrl+F, F3")},
        {QStringLiteral("ButtonUserList"), QStringLiteral("Ctrl+U")},
        {QStringLiteral("ButtonBack"), QStringLiteral("Backspace")},
        {QStringLiteral("ButtonProperties"), QStringLiteral("Ctrl+P, Alt-Enter, F4")},
        {QStringLiteral("BtnProperties"), QStringLiteral("Ctrl+P, Alt-Enter, F4")},
        {QStringLiteral("ButtonEditDesc"), QStringLiteral("Ctrl+E")},
        {QStringLiteral("BtnEditDesc"), QStringLiteral("Ctrl+E")},
        {QStringLiteral("ButtonView"), QStringLiteral("Ctrl+I")},
        {QStringLiteral("BtnView"), QStringLiteral("Ctrl+I")},
        {QStringLiteral("ButtonAddList"), QStringLiteral("Ctrl+L")},
        {QStringLiteral("BtnAddList"), QStringLiteral("Ctrl+L")},
        // F1 opens the help of the control that has the focus; What's This
        // is Shift+F1 here, as in the Help menu.
        {QStringLiteral("ButtonHelp"), QStringLiteral("Shift+F1")},
        {QStringLiteral("BtnDelete"), QStringLiteral("Del")},
        {QStringLiteral("BtnClear"), QStringLiteral("Shift-Del")},
        {QStringLiteral("BtnTarget"), QStringLiteral("Ctrl-T")},
    };
    // The same name may appear in both tables, so inPreview picks the table. An unknown name gives
    // an empty string, which means no shortcut.
    const std::map<QString, QString>& map = inPreview ? preview : table;
    const auto it = map.find(name);
    return it == map.end() ? QString() : it->second;
}

// ---------------------------------------------------------------------------
// The status bar

// The busy light. A label would draw its picture greyed while the window is
// disabled, and the window is disabled behind the progress window of every
// long operation, exactly when the light must show red: this draws its
// picture as it is, enabled or not.
class TBusyLight final : public QWidget {
public:
    explicit TBusyLight(QWidget* parent) : QWidget(parent) {}
    void SetPicture(const QPixmap& picture) {
        m_picture = picture;
        update();
    }

protected:
    // Nothing is drawn until a picture has been set.
    void paintEvent(QPaintEvent*) override {
        if (m_picture.isNull()) return;
        QPainter painter(this);
        const QSizeF size = m_picture.deviceIndependentSize();
        // 5 pixels right of the panel's edge, centred vertically.
        painter.drawPixmap(QPointF(5, (height() - size.height()) / 2), m_picture);
    }

private:
    QPixmap m_picture;
};

// The three panels are removed and added again in the order 0, 1, 2 with sunken frames. The light
// goes to the permanent area on the right. The bar is filtered for resizes and clicks, and panel 1
// for clicks.
TMainStatusBar::TMainStatusBar(TMainForm& form) : QObject(&form), m(form) {
    StatusInstance = this;
    QStatusBar* bar = form.statusBar();
    m_bar = bar;
    m_leds[0] = MakeLed(QColor(40, 170, 60));
    m_leds[1] = MakeLed(QColor(210, 40, 30));
    m_leds[2] = MakeLed(QColor(230, 170, 20));
    for (int i = 0; i < 3; ++i) {
        bar->removeWidget(form.StatusPanels[i]);
        form.StatusPanels[i]->setFrameStyle(QFrame::Panel | QFrame::Sunken);
        form.StatusPanels[i]->setMinimumWidth(0);
        bar->addWidget(form.StatusPanels[i]);
        form.StatusPanels[i]->show();
    }
    form.StatusPanels[0]->setAlignment(Qt::AlignCenter);
    form.StatusPanels[0]->setFixedWidth(StateWidth);
    m_light = new TBusyLight(bar);
    m_light->setObjectName(QStringLiteral("BusyLight"));
    m_light->setFixedWidth(LightWidth);
    m_light->setMinimumHeight(int(std::ceil(m_leds[0].deviceIndependentSize().height())));
    bar->addPermanentWidget(m_light);
    bar->setSizeGripEnabled(false);
    bar->installEventFilter(this);
    form.StatusPanels[1]->installEventFilter(this);
    bar->setVisible(Settings().ShowStatusBar);
    Resize();
    UpdateLight();
}

TMainStatusBar::~TMainStatusBar() {
    if (StatusInstance == this) StatusInstance = nullptr;
}

void TMainStatusBar::Update() {
    // While the window closes its widgets may be going away, so nothing is read.
    if (m.Closing) return;
    TTreeNode* selected = m.SelectedNode();
    const QAbstractItemView* active = m.ListView->ActiveView();
    // The list speaks only when its active view has the focus and a focused row. Otherwise the
    // tree's selection fills panel 1 and panel 2 is cleared.
    const bool listFocused = active && active->hasFocus() && m.ListView->GetFocusedIndex() >= 0;
    // Loading a level for a summary waits while the user moves through the
    // tree (the refill timer runs or an update lock is held).
    const bool mayLoad = m.UpdatesAllowed() && !m.ListUpdateTimer->isActive();
    if (!listFocused) {
        m.StatusPanels[2]->clear();
        m.StatusPanels[1]->setText(
            selected
                ? GetItemSummary(QString::fromStdString(selected->Text()), selected->Data, mayLoad)
                : QString());
    } else {
        TItemHeader* record = GetListItemRecord(m.ListView, -1);
        const QString name = GetListItemCaption(m.ListView, -1);
        // The list's back entry is shown as "Previous folder..." instead of a summary.
        m.StatusPanels[1]->setText(record == m.BackRecord()
                                       ? QStringLiteral("Previous folder...")
                                       : GetItemSummary(name, record, mayLoad));
        m.StatusPanels[2]->setText(GetSelectionSummary(*m.ListView, m.ListItems, m.BackRecord()));
    }
    TTreeNode* catalog = CatalogNodeOf(selected);
    const bool modified = catalog && static_cast<TCatalogRecord*>(catalog->Data)->Modified;
    m.StatusPanels[0]->setText(!catalog   ? QStringLiteral("Empty")
                               : modified ? QStringLiteral("Modified")
                                          : QStringLiteral("Loaded"));
    // Save on the toolbar also needs the command to be available; the menu item follows the
    // modified flag alone.
    if (QToolButton* save = MainToolbarButton(m, "ButtonSave"))
        save->setEnabled(modified && CommandAvailable("ButtonSave"));
    m.MenuSave->setEnabled(modified);
    UpdateLight();
}

QWidget* TMainStatusBar::Light() const {
    return m_light;
}

void TMainStatusBar::UpdateLight() {
    // Busy takes precedence over a running search. The picture is set again only when the state
    // actually changes.
    const int state = !m.Idle ? 1 : SearchRuns() ? 2 : 0;
    if (state == m_lightState) return;
    m_lightState = state;
    m_light->SetPicture(m_leds[state]);
}

// Shares the rest 70 to 30 between panels 1 and 2. For example, a bar 614 pixels wide leaves 500,
// which gives 350 and 150.
void TMainStatusBar::Resize() {
    const int rest = m.statusBar()->width() - StateWidth - LightWidth - 6;
    const int first = std::max(0, rest * 70 / 100);
    m.StatusPanels[1]->setFixedWidth(first);
    m.StatusPanels[2]->setFixedWidth(std::max(0, rest - first));
}

// x is in bar coordinates. Only a click inside panel 1 opens Properties, and only when that
// command is available.
void TMainStatusBar::Click(int x) {
    const QWidget* panel = m.StatusPanels[1];
    const int left = panel->mapTo(m.statusBar(), QPoint(0, 0)).x();
    if (x < left || x >= left + panel->width()) return;
    if (TItemCommands* commands = ItemCommands())
        if (CommandAvailable("ButtonProperties"))
            commands->PropertiesClick(MainToolbarButton(m, "ButtonProperties"));
}

bool TMainStatusBar::eventFilter(QObject* watched, QEvent* event) {
    // Compared by pointer only: the bar may be coming apart.
    if (watched == m_bar && event->type() == QEvent::Resize) Resize();
    if (event->type() == QEvent::MouseButtonRelease && m_bar) {
        auto* mouse = static_cast<QMouseEvent*>(event);
        if (mouse->button() == Qt::LeftButton) {
            auto* widget = static_cast<QWidget*>(watched);
            // Clicks on the bar and on panel 1 are mapped into the bar's coordinates before Click
            // tests them.
            Click(widget->mapTo(m_bar, mouse->position().toPoint()).x());
        }
    }
    return QObject::eventFilter(watched, event);
}

// ---------------------------------------------------------------------------
// Description hints

TDescriptionHints::TDescriptionHints(TMainForm& form) : QObject(&form), m(form) {
    HintsInstance = this;
    m_timer = new QTimer(this);
    m_timer->setSingleShot(true);
    connect(m_timer, &QTimer::timeout, this, [this] { ShowPending(); });
    // An application-wide filter, so tooltip, mouse and key events of every widget pass through
    // eventFilter.
    qApp->installEventFilter(this);
}

TDescriptionHints::~TDescriptionHints() {
    if (qApp) qApp->removeEventFilter(this);
    if (HintsInstance == this) HintsInstance = nullptr;
}

// -1 when no tip is waiting; otherwise the delay that was started.
int TDescriptionHints::PendingDelay() const {
    return m_timer->isActive() ? m_timer->interval() : -1;
}

// The tree's viewport counts with *list left null. Otherwise the nearest TExtListView ancestor
// decides: if it is a record list, only its details or icon viewport counts. Any other list
// ancestor ends the search with false.
bool TDescriptionHints::IsRecordView(QWidget* viewport, TExtListView** list) const {
    *list = nullptr;
    if (!viewport) return false;
    if (viewport == m.DBTree->viewport()) return true;
    for (QWidget* w = viewport->parentWidget(); w; w = w->parentWidget())
        if (auto* view = qobject_cast<TExtListView*>(w)) {
            // A record list: the main list or one registered with the window.
            if (view == m.ListView || GetListItemRecord(view, 0) || view->ItemCount() == 0) {
                *list = view;
                return view->DetailsView()->viewport() == viewport ||
                       view->IconView()->viewport() == viewport;
            }
            return false;
        }
    return false;
}

bool TDescriptionHints::Arm(QWidget* viewport, const QPoint& pos) {
    // Stopped and cleared first, so a failed attempt leaves no tip waiting.
    m_timer->stop();
    m_text.clear();
    TExtListView* list = nullptr;
    if (!Settings().ShowDescriptionTips || !IsRecordView(viewport, &list)) return false;
    TItemHeader* record = nullptr;
    if (list) {
        const int row = list->HitTest(pos);
        if (row < 0) return false;
        record = GetListItemRecord(list, row);
        // Catalogs in lists and files in the tree get no description tip.
        if (KindOf(record) == ikCatalog) return false;
        QAbstractItemView* view = list->ActiveView();
        const QModelIndex index = view->indexAt(pos);
        m_rect = view->visualRect(index.siblingAtColumn(0));
        if (view == list->DetailsView()) {
            // In the details view the hot area spans the viewport's whole width, so the tip stays
            // while the pointer moves along the row.
            m_rect.setLeft(0);
            m_rect.setRight(viewport->width());
        }
    } else {
        // Only the label and the icon of a node count, not the row beside it.
        const QModelIndex index = m.DBTree->indexAt(pos);
        TTreeNode* node = m.DBTree->TreeModel()->NodeOf(index);
        if (!node) return false;
        const QRect item = m.DBTree->visualRect(index);
        // Icon width plus 8 pixels plus the text width, which approximates the node's label.
        const int width =
            m.DBTree->iconSize().width() + 8 +
            m.DBTree->fontMetrics().horizontalAdvance(QString::fromStdString(node->Text()));
        m_rect = QRect(item.left(), item.top(), width, item.height());
        if (!m_rect.contains(pos)) return false;
        record = node->Data;
        if (KindOf(record) == ikFile) return false;
    }
    m_text = DescriptionHintText(RecordDescription(record));
    if (m_text.isEmpty()) return false;
    const THintTiming timing = HintTimingFor(true);
    m_hide = timing.Hide;
    m_viewport = viewport;
    m_pos = pos;
    // A tip shown a moment ago: the next one follows sooner.
    const bool recent = QDateTime::currentMSecsSinceEpoch() - m_lastShown < 500;
    m_timer->start(recent ? timing.ShortPause : timing.Pause);
    return true;
}

// The font change is recorded, so the next ordinary tip restores the default tooltip font.
void TDescriptionHints::ShowPending() {
    m_timer->stop();
    if (!m_viewport || m_text.isEmpty()) return;
    QToolTip::setFont(FontFromSetting(Settings().FontSlots[fsDescTipFont]));
    m_descriptionFont = true;
    // The tip stays while the pointer is on the row, for the hide delay or,
    // with no delay, until the pointer leaves.
    const int hide = m_hide < 0 ? std::numeric_limits<int>::max() : m_hide;
    QToolTip::showText(m_viewport->mapToGlobal(m_pos), m_text, m_viewport, m_rect, hide);
    m_lastShown = QDateTime::currentMSecsSinceEpoch();
}

bool TDescriptionHints::eventFilter(QObject* watched, QEvent* event) {
    // Nothing happens before the window's first idle pass. The filter returns true only to swallow
    // tooltip events: in record views, and for tool buttons whose tips it shows itself.
    if (m.FirstIdle || !watched->isWidgetType()) return false;
    auto* widget = static_cast<QWidget*>(watched);
    TExtListView* list = nullptr;
    switch (event->type()) {
    case QEvent::ToolTip: {
        if (IsRecordView(widget, &list)) return true; // our own timer shows these
        // Other tips keep the ordinary font (the description font is set
        // only for description tips).
        if (m_descriptionFont) {
            QToolTip::setFont(QApplication::font("QTipLabel"));
            m_descriptionFont = false;
        }
        auto* help = static_cast<QHelpEvent*>(event);
        auto* button = qobject_cast<QToolButton*>(widget);
        const QString shortcut =
            button && Settings().ShowShortcutsInTooltips
                ? ButtonShortcutText(button->objectName(),
                                     button->window()->inherits("TPreviewForm"))
                : QString();
        // The shortcut is appended to the button's own tip, for example "Open (Ctrl+O)". With
        // either part empty, Qt shows the tip as usual.
        if (shortcut.isEmpty() || button->toolTip().isEmpty()) return false;
        QToolTip::showText(help->globalPos(),
                           button->toolTip() + QStringLiteral(" (") + shortcut + u')', button,
                           QRect(), HintTimingFor(false).Hide);
        return true;
    }
    case QEvent::MouseMove:
        if (IsRecordView(widget, &list)) {
            const QPoint pos = static_cast<QMouseEvent*>(event)->position().toPoint();
            // Within the same hot area, a tip that is waiting or already shown is left alone. Any
            // other move re-arms the tip, and a failed arm hides a visible tip of this viewport.
            if (m_timer->isActive() && m_viewport == widget && m_rect.contains(pos)) break;
            if (QToolTip::isVisible() && m_viewport == widget && m_rect.contains(pos)) break;
            if (!Arm(widget, pos) && QToolTip::isVisible() && m_viewport == widget)
                QToolTip::hideText();
        }
        break;
    case QEvent::MouseButtonPress:
    case QEvent::ContextMenu:
    case QEvent::KeyPress:
    case QEvent::Wheel:
        // A click, a key or a popup ends the tip.
        if (m_viewport && (m_timer->isActive() || QToolTip::isVisible()) &&
            QToolTip::text() == m_text) {
            m_timer->stop();
            QToolTip::hideText();
        }
        m_timer->stop();
        break;
    case QEvent::Leave:
        if (widget == m_viewport) {
            m_timer->stop();
            QToolTip::hideText();
        }
        break;
    default:
        break;
    }
    return false;
}

// ---------------------------------------------------------------------------

TMainStatusBar* InstallStatusBar(TMainForm& form) {
    auto* bar = new TMainStatusBar(form);
    TMainWindowHooks& hooks = MainWindowHooks();
    hooks.UpdateStatusBar = [bar] { bar->Update(); };
    hooks.UpdateBusyLight = [bar] { bar->UpdateLight(); };
    auto previous = hooks.InstallHintHandlers;
    hooks.InstallHintHandlers = [&form, previous] {
        if (previous) previous();
        if (!HintsInstance) new TDescriptionHints(form);
    };
    QObject::connect(bar, &QObject::destroyed, [] {
        MainWindowHooks().UpdateStatusBar = nullptr;
        MainWindowHooks().UpdateBusyLight = nullptr;
    });
    // Installed after the first idle pass (tests): the hints come at once.
    if (!form.FirstIdle && !HintsInstance) new TDescriptionHints(form);
    // The first fill, so the panels do not start blank.
    bar->Update();
    return bar;
}

TMainStatusBar* MainStatusBar() {
    return StatusInstance;
}

TDescriptionHints* DescriptionHints() {
    return HintsInstance;
}
