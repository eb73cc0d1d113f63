#include "components/Toolbars.h"
#include "components/ToolbarPositions.h"
#include "platform/Registry.h"
#include "platform/gui/WindowPlaces.h"
#include "support/TestFiles.h"
#include "support/WaitUntil.h"

#include <QApplication>
#include <QCursor>
#include <QMainWindow>
#include <QTest>
#include <QToolButton>
#include <QWindow>

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>
#include <set>

namespace {

const QString Base = QStringLiteral("\\SOFTWARE\\Test");

// A window with the four docks and one toolbar of buttons, shown.
struct TToolbarForm {
    std::unique_ptr<QMainWindow> form = std::make_unique<QMainWindow>();
    TDock97* docks[4] = {};
    TToolbar97* bar = nullptr;
    int changing = 0, changed = 0, closed = 0, visibleChanges = 0;

    explicit TToolbarForm(int buttons = 4) {
        const char* const names[4] = {"DocksTop", "DocksBottom", "DocksLeft", "DocksRight"};
        for (int i = 0; i < 4; ++i)
            docks[i] = new TDock97(form.get(), names[i], TDockPosition(i), i + 1);
        bar = new TToolbar97(form.get(), QStringLiteral("Toolbar"), docks[dpTop]);
        bar->SetCaption(QStringLiteral("Tools"));
        for (int i = 0; i < buttons; ++i) {
            auto* button = new QToolButton(bar);
            button->setText(QString::number(i));
            button->setFixedSize(25, 25);
            bar->addWidget(button);
            if (i == 1) bar->addWidget(new TToolbarSep97(bar));
        }
        bar->OnDockChanging = [this] { ++changing; };
        bar->OnDockChanged = [this] { ++changed; };
        bar->OnClose = [this] { ++closed; };
        bar->OnVisibleChanged = [this] { ++visibleChanges; };
        form->setCentralWidget(new QWidget);
        // Away from the screen's corner, where a misplaced window would go.
        form->setGeometry(100, 80, 600, 400);
        form->show();
        QApplication::processEvents();
    }
    // A point on the toolbar where no button is (past the last one).
    QPoint Empty() const {
        return bar->orientation() == Qt::Horizontal ? QPoint(bar->width() - 3, bar->height() / 2)
                                                    : QPoint(bar->width() / 2, bar->height() - 3);
    }
    // The grip of a docked toolbar.
    QPoint Grip() const {
        return bar->orientation() == Qt::Horizontal ? QPoint(3, bar->height() / 2)
                                                    : QPoint(bar->width() / 2, 3);
    }
    QPoint Global(int x, int y) const { return form->mapToGlobal(QPoint(x, y)); }
};

// Drags a toolbar from a point on it to a point on the screen, in steps as
// a hand does, and drops it there.
void Drag(QToolBar* bar, QPoint from, QPoint to, Qt::KeyboardModifiers keys = {}) {
    QTest::mousePress(bar, Qt::LeftButton, keys, from);
    const QPoint start = bar->mapToGlobal(from);
    for (int i = 1; i <= 4; ++i) {
        const QPoint at = start + (to - start) * i / 4;
        QTest::mouseEvent(QTest::MouseMove, bar, Qt::NoButton, keys, bar->mapFromGlobal(at));
        QApplication::processEvents();
    }
    QTest::mouseRelease(bar, Qt::LeftButton, keys, bar->mapFromGlobal(to));
    QApplication::processEvents();
}

bool OutlineShown() {
    for (QWidget* window : QApplication::topLevelWidgets())
        if (window->objectName() == QLatin1String("ToolbarDragOutline") && window->isVisible())
            return true;
    return false;
}

// Every control of a floating toolbar shows, whole, inside its window.
void ExpectAllControlsShown(const TToolbar97* bar) {
    const QRect client = bar->FloatParent()->rect();
    for (QAction* action : bar->actions()) {
        QWidget* control = bar->widgetForAction(action);
        if (qobject_cast<TToolbarSep97*>(control)) continue;
        EXPECT_TRUE(control->isVisible()) << control->x();
        EXPECT_TRUE(client.contains(control->geometry()))
            << control->x() << "," << control->y() << " in " << client.width() << "x"
            << client.height();
    }
    for (QToolButton* button : bar->findChildren<QToolButton*>()) {
        if (button->objectName() == QLatin1String("qt_toolbar_ext_button")) {
            EXPECT_FALSE(button->isVisible()) << "no overflow button";
        }
    }
}

struct TRegistryFixture : ::testing::Test {
    TTestDir dir;
    TRegistryFixture() { SetRegistryFile(dir.File("registry.conf")); }
    ~TRegistryFixture() override { SetRegistryFile({}); }
    void Write(const QString& section, const std::map<QString, QString>& values) {
        TRegistryEx reg;
        ASSERT_TRUE(reg.OpenKey(Base + "\\" + section, true));
        for (const auto& [name, value] : values)
            reg.WriteString(name, value);
        reg.Flush();
    }
    std::optional<QString> Read(const QString& section, const QString& name) {
        TRegistryEx reg;
        if (!reg.OpenKeyReadOnly(Base + "\\" + section)) return std::nullopt;
        return reg.ReadString(name);
    }
};

} // namespace

TEST(Toolbars, DocksToEachEdgeWithItsOrientationAndFiresOnlyOnAChange) {
    TToolbarForm f;
    const Qt::Orientation orientation[4] = {Qt::Horizontal, Qt::Horizontal, Qt::Vertical,
                                            Qt::Vertical};
    for (int i : {dpBottom, dpLeft, dpRight, dpTop}) {
        const int before = f.changed;
        f.bar->SetDockedTo(f.docks[i]);
        EXPECT_EQ(f.bar->DockedTo(), f.docks[i]);
        EXPECT_EQ(f.form->toolBarArea(f.bar), f.docks[i]->Area()) << i;
        EXPECT_EQ(f.bar->orientation(), orientation[i]) << i;
        EXPECT_TRUE(f.bar->isVisible());
        EXPECT_EQ(f.changed, before + 1);
        EXPECT_EQ(f.changing, f.changed);
    }
    // Writing the dock it already has changes nothing.
    f.bar->SetDockedTo(f.docks[dpTop]);
    EXPECT_EQ(f.changed, 4);
    EXPECT_EQ(f.changing, 4);
    EXPECT_EQ(f.visibleChanges, 0) << "moving between docks is no show or hide";
}

TEST(Toolbars, FloatsInItsOwnToolWindowAndDoubleClickToggles) {
    TToolbarForm f;
    const QPoint docked = f.bar->mapToGlobal(QPoint(0, 0));
    f.bar->SetDockedTo(nullptr);
    ASSERT_TRUE(f.bar->Floating());
    TFloatParent* window = f.bar->FloatParent();
    // It floats where it was docked, not in the screen's corner; the window
    // manager's frame and caption go above.
    EXPECT_TRUE(WaitUntil([&] { return window->geometry().topLeft() == docked; }, 2000))
        << window->geometry().x() << "," << window->geometry().y();
    EXPECT_EQ(f.bar->parentWidget(), window);
    EXPECT_TRUE(window->isVisible());
    EXPECT_TRUE(window->windowFlags() & Qt::Tool);
    EXPECT_TRUE(window->windowFlags() & Qt::WindowCloseButtonHint);
    EXPECT_EQ(window->windowTitle(), QStringLiteral("Tools"));
    EXPECT_EQ(f.bar->orientation(), Qt::Horizontal);
    EXPECT_FALSE(f.bar->isFloatable()) << "the toolkit's own floating stays off";
    EXPECT_EQ(f.changed, 1);
    // A window manager that offers to maximise or minimise it anyway: the
    // toolbar stays as it floats, neither one long line nor out of sight.
    const QRect floating = window->geometry();
    for (Qt::WindowState state : {Qt::WindowMaximized, Qt::WindowMinimized}) {
        window->setWindowState(state);
        QApplication::processEvents();
        EXPECT_EQ(window->windowState(), Qt::WindowNoState) << state;
        EXPECT_TRUE(WaitUntil([&] { return window->geometry() == floating; }, 2000)) << state;
        EXPECT_TRUE(window->isVisible()) << state;
    }

    // Double-click floating: back to the default dock at the front of row 0.
    QTest::mouseDClick(f.bar, Qt::LeftButton, {}, f.Empty());
    EXPECT_EQ(f.bar->DockedTo(), f.docks[dpTop]);
    EXPECT_EQ(f.bar->DockRow, 0);
    EXPECT_FALSE(window->isVisible());
    EXPECT_EQ(f.changed, 2);

    // Docked in the left dock: a double-click floats it.
    f.bar->SetDockedTo(f.docks[dpLeft]);
    QApplication::processEvents();
    QTest::mouseDClick(f.bar, Qt::LeftButton, {}, f.Empty());
    EXPECT_TRUE(f.bar->Floating());
    EXPECT_EQ(f.bar->orientation(), Qt::Horizontal);

    // Without a default dock it stays floating.
    f.bar->DefaultDock = nullptr;
    QTest::mouseDClick(f.bar, Qt::LeftButton, {}, f.Empty());
    EXPECT_TRUE(f.bar->Floating());

    // In a dock that allows no dragging nothing happens.
    f.docks[dpBottom]->AllowDrag = false;
    f.bar->SetDockedTo(f.docks[dpBottom]);
    EXPECT_FALSE(f.bar->isMovable());
    QTest::mouseDClick(f.bar, Qt::LeftButton, {}, f.Empty());
    EXPECT_EQ(f.bar->DockedTo(), f.docks[dpBottom]);
}

TEST(Toolbars, CloseBoxHidesOnceAndHiddenFormHidesTheWindowWithoutMovingIt) {
    TToolbarForm f;
    f.bar->FloatingRect = QRect(200, 150, 120, 30);
    f.bar->SetDockedTo(nullptr);
    TFloatParent* window = f.bar->FloatParent();
    ASSERT_TRUE(window->isVisible());

    // The form hidden or shown again: the window follows, keeps its place,
    // and the toolbar stays "visible" as the user left it.
    const QRect placed = f.bar->FloatingRect;
    f.form->hide();
    EXPECT_FALSE(window->isVisible());
    EXPECT_TRUE(f.bar->Visible());
    EXPECT_GE(window->x(), 0) << "hidden, not parked at a negative position";
    EXPECT_EQ(f.bar->FloatingRect, placed);
    f.form->show();
    QApplication::processEvents();
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(f.visibleChanges, 0);

    window->close();
    EXPECT_FALSE(window->isVisible());
    EXPECT_FALSE(f.bar->Visible());
    EXPECT_TRUE(f.bar->Floating()) << "the close box hides; the toolbar stays floating";
    EXPECT_EQ(f.closed, 1);
    EXPECT_EQ(f.visibleChanges, 1);

    f.bar->setVisible(true);
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(f.closed, 1);
}

TEST(Toolbars, ANarrowedFloatingToolbarWrapsItsControlsOntoMoreLines) {
    TToolbarForm f(30);
    f.bar->FloatingRect = QRect(150, 120, 10, 10);
    f.bar->SetDockedTo(nullptr);
    TFloatParent* window = f.bar->FloatParent();
    const QSize oneLine = window->size();
    EXPECT_EQ(f.bar->FloatRightX, 0);
    auto lines = [&] {
        std::set<int> tops;
        for (QToolButton* button : f.bar->findChildren<QToolButton*>())
            if (button->isVisible()) tops.insert(button->y());
        return tops.size();
    };
    EXPECT_EQ(lines(), 1u);

    // The user narrows the window: the controls take more lines and the
    // window grows to hold them; no overflow button hides any.
    window->resize(300, window->height());
    QApplication::processEvents();
    EXPECT_LE(window->width(), 300);
    EXPECT_GT(window->height(), oneLine.height());
    EXPECT_GE(lines(), 3u);
    EXPECT_EQ(f.bar->FloatRightX, window->width());
    ExpectAllControlsShown(f.bar);

    // Narrower than one button: one a line, still all shown.
    window->resize(10, window->height());
    QApplication::processEvents();
    EXPECT_EQ(lines(), 30u);
    ExpectAllControlsShown(f.bar);

    // Made lower by its bottom edge: fewer lines, as many as fit.
    window->resize(window->width(), 60);
    QApplication::processEvents();
    EXPECT_LE(window->height(), 60);
    EXPECT_GE(lines(), 2u);
    ExpectAllControlsShown(f.bar);

    // Widened again past one line: one line.
    window->resize(oneLine.width() + 200, window->height());
    QApplication::processEvents();
    EXPECT_EQ(window->size(), oneLine);
    EXPECT_EQ(f.bar->FloatRightX, 0);
    EXPECT_EQ(lines(), 1u);

    // Docked again, the toolkit lays it out on one line once more.
    f.bar->SetDockedTo(f.docks[dpTop]);
    QApplication::processEvents();
    const int line = f.bar->widgetForAction(f.bar->actions().first())->y();
    for (QAction* action : f.bar->actions()) {
        if (QWidget* control = f.bar->widgetForAction(action); control->isVisible()) {
            EXPECT_EQ(control->y(), line);
        }
    }
}

TEST(Toolbars, FloatingLinesFollowTheGroupsOfTheirSeparators) {
    // Three groups of two 20-pixel controls parted by 6-pixel separators.
    std::vector<TFloatItem> items;
    for (int group = 0; group < 3; ++group) {
        items.push_back({QSize(20, 20)});
        items.push_back({QSize(20, 20)});
        if (group < 2) items.push_back({QSize(6, 0), true, group == 1});
    }
    struct Case {
        int wrap;
        QSize size;
        std::vector<std::pair<int, bool>> separators;
    };
    const Case cases[] = {
        // One line: margins 4 + 40 + 6 + 40 + 6 + 40 + 4 across, 2 + 20 + 1 down.
        {0, QSize(140, 23), {}},
        // A group that does not fit starts a line 6 pixels further down; its
        // separator becomes the line between (blank: none drawn).
        {100, QSize(94, 49), {{28, true}}},
        {95, QSize(94, 49), {{28, false}}},
        {60, QSize(48, 75), {{28, false}, {54, true}}},
        // Narrower than a group: the group breaks inside, one control a
        // line, and the next group starts a line of its own.
        {30, QSize(28, 135), {{48, false}, {94, true}}},
    };
    for (const Case& c : cases) {
        const TFloatArrangement a = ArrangeFloatingItems(items, c.wrap);
        EXPECT_EQ(a.Size, c.size) << c.wrap;
        EXPECT_EQ(a.LineSeparators, c.separators) << c.wrap;
    }
    EXPECT_EQ(ArrangeFloatingItems({}, 0).Size, QSize(16, 11));
}

TEST(Toolbars, ATooLongToolbarFloatsWrappedToTheScreen) {
    TToolbarForm f(60);
    f.bar->SetDockedTo(nullptr);
    const QRect screen = ScreenAreas().first();
    // Once the window manager has framed it, frame included.
    EXPECT_TRUE(
        WaitUntil([&] { return screen.contains(f.bar->FloatParent()->frameGeometry()); }, 2000))
        << f.bar->FloatParent()->frameGeometry().width();
    EXPECT_GT(f.bar->FloatParent()->height(), 2 * 25);
    ExpectAllControlsShown(f.bar);
}

TEST(Toolbars, DraggedOutOfItsDockItFloatsWhereDropped) {
    TToolbarForm f;
    const QPoint drop = f.Global(300, 250); // the middle of the window: no dock near
    QTest::mousePress(f.bar, Qt::LeftButton, {}, f.Grip());
    EXPECT_FALSE(f.bar->Dragging()) << "nothing moves before the pointer does";
    for (int i = 1; i <= 4; ++i)
        QTest::mouseMove(f.bar,
                         f.bar->mapFromGlobal(f.bar->mapToGlobal(f.Grip()) +
                                              (drop - f.bar->mapToGlobal(f.Grip())) * i / 4));
    EXPECT_TRUE(f.bar->Dragging());
    EXPECT_EQ(f.bar->DragTarget(), nullptr);
    EXPECT_TRUE(f.bar->DragOutline().contains(drop));
    EXPECT_TRUE(OutlineShown());
    EXPECT_EQ(f.bar->DockedTo(), f.docks[dpTop]) << "it moves only when dropped";
    QTest::mouseRelease(f.bar, Qt::LeftButton, {}, f.bar->mapFromGlobal(drop));
    QApplication::processEvents();

    ASSERT_TRUE(f.bar->Floating());
    EXPECT_FALSE(OutlineShown());
    EXPECT_EQ(f.changed, 1);
    // Once the window manager has framed it, the window is under the
    // pointer that dropped it.
    EXPECT_TRUE(WaitUntil([&] { return f.bar->FloatingWindowRect().contains(drop); }, 2000))
        << f.bar->FloatingWindowRect().x() << "," << f.bar->FloatingWindowRect().y();
    EXPECT_NE(f.bar->FloatingWindowRect().topLeft(), ScreenAreas().first().topLeft());

    // Dragged by a free spot, the floating toolbar goes where it is dropped.
    const QPoint again = f.Global(200, 150);
    Drag(f.bar, f.Empty(), again);
    EXPECT_TRUE(f.bar->Floating());
    EXPECT_TRUE(f.bar->FloatingWindowRect().contains(again));

    // A press and release without moving changes nothing.
    const QRect before = f.bar->FloatingWindowRect();
    QTest::mouseClick(f.bar, Qt::LeftButton, {}, f.Empty());
    EXPECT_EQ(f.bar->FloatingWindowRect(), before);
    EXPECT_EQ(f.changed, 1);
}

TEST(Toolbars, DraggedOntoEachDockItDocksThereAndOutAgainItFloats) {
    TToolbarForm f;
    const QPoint middle = f.Global(300, 250);
    Drag(f.bar, f.Grip(), middle);
    ASSERT_TRUE(f.bar->Floating());
    struct Case {
        int dock;
        QPoint at; // in the window, at the dock's edge
        Qt::Orientation orientation;
    };
    const Case cases[] = {{dpLeft, {3, 200}, Qt::Vertical},
                          {dpBottom, {300, 397}, Qt::Horizontal},
                          {dpRight, {599, 200}, Qt::Vertical},
                          {dpTop, {300, 2}, Qt::Horizontal}};
    for (const Case& c : cases) {
        Drag(f.bar, f.Empty(), f.Global(c.at.x(), c.at.y()));
        EXPECT_EQ(f.bar->DockedTo(), f.docks[c.dock]) << c.dock;
        EXPECT_EQ(f.form->toolBarArea(f.bar), f.docks[c.dock]->Area()) << c.dock;
        EXPECT_EQ(f.bar->orientation(), c.orientation) << c.dock;
        EXPECT_FALSE(f.bar->FloatParent()->isVisible()) << c.dock;
        EXPECT_TRUE(f.bar->isVisible()) << c.dock;
        Drag(f.bar, f.Grip(), middle);
        EXPECT_TRUE(f.bar->Floating()) << c.dock;
        EXPECT_TRUE(f.bar->FloatingWindowRect().contains(middle)) << c.dock;
    }
    EXPECT_EQ(f.changed, 9);
    EXPECT_EQ(f.changing, 9);

    // A toolbar that may not dock at the sides floats over them.
    f.bar->SetCanDockLeftRight(false);
    Drag(f.bar, f.Empty(), f.Global(3, 200));
    EXPECT_TRUE(f.bar->Floating());
}

TEST(Toolbars, CtrlKeepsADraggedToolbarFloatingOverADock) {
    TToolbarForm f;
    Drag(f.bar, f.Grip(), f.Global(300, 250));
    ASSERT_TRUE(f.bar->Floating());
    const QPoint overTop = f.Global(300, 2);
    QTest::mousePress(f.bar, Qt::LeftButton, Qt::ControlModifier, f.Empty());
    QTest::mouseEvent(QTest::MouseMove, f.bar, Qt::NoButton, Qt::ControlModifier,
                      f.bar->mapFromGlobal(overTop));
    EXPECT_TRUE(f.bar->Dragging());
    EXPECT_EQ(f.bar->DragTarget(), nullptr);
    // Letting go of Ctrl during the drag switches at once, and back.
    QTest::keyRelease(f.form.get(), Qt::Key_Control);
    EXPECT_EQ(f.bar->DragTarget(), f.docks[dpTop]);
    QTest::keyPress(f.form.get(), Qt::Key_Control);
    EXPECT_EQ(f.bar->DragTarget(), nullptr);
    QTest::mouseRelease(f.bar, Qt::LeftButton, Qt::ControlModifier, f.bar->mapFromGlobal(overTop));
    EXPECT_TRUE(f.bar->Floating());

    // A second button during a drag ends it without a change.
    const QPoint overBottom = f.Global(300, 397);
    QTest::mousePress(f.bar, Qt::LeftButton, {}, f.Empty());
    QTest::mouseMove(f.bar, f.bar->mapFromGlobal(overBottom));
    EXPECT_EQ(f.bar->DragTarget(), f.docks[dpBottom]);
    QTest::mousePress(f.bar, Qt::RightButton, {}, f.bar->mapFromGlobal(overBottom));
    QTest::mouseRelease(f.bar, Qt::LeftButton, {}, f.bar->mapFromGlobal(overBottom));
    QTest::mouseRelease(f.bar, Qt::RightButton, {}, f.bar->mapFromGlobal(overBottom));
    EXPECT_TRUE(f.bar->Floating());
    EXPECT_FALSE(OutlineShown());
}

TEST(Toolbars, ADropTakesTheRowItFallsInOrMakesANewOne) {
    TToolbarForm f;
    auto* second = new TToolbar97(f.form.get(), QStringLiteral("Second"), f.docks[dpTop]);
    for (int i = 0; i < 3; ++i) {
        auto* button = new QToolButton(second);
        button->setFixedSize(25, 25);
        second->addWidget(button);
    }
    second->DockRow = 1;
    f.docks[dpTop]->ArrangeToolbars();
    QApplication::processEvents();
    const auto rows = f.docks[dpTop]->Rows();
    ASSERT_EQ(rows.size(), 2u);
    const int row = rows[0].second; // thickness of a row
    struct Case {
        int offset, row;
        bool newRow;
    };
    const Case cases[] = {{0, 0, true},           {5, 0, true},       {row / 2, 0, false},
                          {row - 5, 0, false},    {row - 3, 1, true}, {row + row / 2, 1, false},
                          {2 * row + 3, 2, true}, {1000, 2, true}};
    for (const Case& c : cases) {
        bool newRow = false;
        EXPECT_EQ(f.docks[dpTop]->RowOf(c.offset, &newRow), c.row) << c.offset;
        EXPECT_EQ(newRow, c.newRow) << c.offset;
    }

    // Dropped on the first row, right of the first toolbar's start: one row.
    const QPoint grip(3, second->height() / 2);
    const QRect first = f.bar->geometry();
    Drag(second, grip, f.Global(300, first.center().y()));
    QApplication::processEvents();
    EXPECT_EQ(second->DockRow, 0);
    EXPECT_EQ(second->y(), f.bar->y());
    EXPECT_GT(second->x(), f.bar->x());
    EXPECT_EQ(f.docks[dpTop]->Rows().size(), 1u);

    // Dropped on the row's leading edge: a new row before it.
    Drag(second, grip, f.Global(200, first.top() + 1));
    QApplication::processEvents();
    EXPECT_EQ(second->DockRow, 0);
    EXPECT_EQ(f.bar->DockRow, 1);
    EXPECT_LT(second->y(), f.bar->y());
}

TEST(Toolbars, MovingTheFloatingWindowByItsCaptionOverADockDocksIt) {
    TToolbarForm f;
    f.bar->FloatingRect = QRect(250, 200, 100, 30);
    f.bar->SetDockedTo(nullptr);
    TFloatParent* window = f.bar->FloatParent();
    const QPoint overLeft = f.Global(1, 200);
    // As the window manager moves it: the window follows the pointer, which
    // holds it by its caption (the top of its frame) near its left end.
    int step = 0;
    EXPECT_TRUE(WaitUntil(
        [&] {
            QCursor::setPos(overLeft);
            window->move(overLeft - QPoint(5 + step++ % 2, 1));
            return f.bar->DockedTo() == f.docks[dpLeft];
        },
        5000));
    EXPECT_FALSE(window->isVisible());
    // Its floating place stays where the move started, for the next float.
    EXPECT_EQ(f.bar->FloatingRect.topLeft(), QPoint(250, 200));

    // Moved while the pointer is elsewhere, or on the toolbar's controls
    // and not the caption: it stays floating.
    f.bar->SetDockedTo(nullptr);
    QApplication::processEvents();
    QCursor::setPos(f.Global(300, 250));
    window->move(overLeft - QPoint(5, 1));
    QApplication::processEvents();
    EXPECT_TRUE(f.bar->Floating());
    QCursor::setPos(overLeft);
    window->move(overLeft - QPoint(6, 12));
    QApplication::processEvents();
    EXPECT_TRUE(f.bar->Floating());
}

TEST(Toolbars, SeparatorLengthFollowsTheLineAndOrderIndexMovesControls) {
    TToolbarForm f;
    auto* separator = f.bar->findChild<TToolbarSep97*>();
    ASSERT_TRUE(separator);
    separator->SetSizeHorz(10);
    separator->SetSizeVert(4);
    EXPECT_EQ(separator->sizeHint().width(), 10);
    f.bar->SetDockedTo(f.docks[dpLeft]);
    EXPECT_TRUE(separator->VerticalLine());
    EXPECT_EQ(separator->sizeHint().height(), 4);

    QWidget* last = f.bar->widgetForAction(f.bar->actions().last());
    ASSERT_TRUE(f.bar->SetOrderIndex(last, 0));
    EXPECT_EQ(f.bar->widgetForAction(f.bar->actions().first()), last);
    ASSERT_TRUE(f.bar->SetOrderIndex(last, 99)); // limited to the end
    EXPECT_EQ(f.bar->widgetForAction(f.bar->actions().last()), last);
    QWidget stranger;
    EXPECT_FALSE(f.bar->SetOrderIndex(&stranger, 0));
}

TEST(Toolbars, MoveOnScreenBringsARectangleIntoTheArea) {
    const QList<QRect> areas = {QRect(0, 0, 1000, 700), QRect(1000, 0, 800, 600)};
    struct Case {
        QRect rect;
        bool onlyIfOff;
        QRect expected;
    };
    const Case cases[] = {
        {QRect(5000, 4000, 100, 30), false, QRect(900, 670, 100, 30)},
        {QRect(-900000, -50, 100, 30), false, QRect(0, 0, 100, 30)},
        {QRect(950, 690, 100, 30), false, QRect(900, 670, 100, 30)},
        {QRect(950, 690, 100, 30), true, QRect(950, 690, 100, 30)},
        {QRect(5000, 4000, 100, 30), true, QRect(900, 670, 100, 30)},
        {QRect(1500, 100, 100, 30), false, QRect(1500, 100, 100, 30)},
        {QRect(1750, 100, 100, 30), false, QRect(1700, 100, 100, 30)}, // the second screen
        {QRect(10, 10, 3000, 30), false, QRect(0, 10, 3000, 30)},      // wider than the area
    };
    for (const Case& c : cases)
        EXPECT_EQ(MoveRectOnScreen(c.rect, areas, c.onlyIfOff), c.expected) << c.rect.x();
}

using ToolbarPositions = TRegistryFixture;

TEST_F(ToolbarPositions, RoundTripDockedAndFloating) {
    {
        TToolbarForm f;
        f.bar->SetDockedTo(f.docks[dpLeft]);
        RegSaveToolbarPositions(f.form.get(), Base);
    }
    EXPECT_EQ(Read("Toolbar", "DockedTo"), QStringLiteral("DocksLeft"));
    EXPECT_EQ(Read("Toolbar", "Visible"), QStringLiteral("1"));
    EXPECT_EQ(Read("Toolbar", "DockRow"), QStringLiteral("0"));
    QRect floating;
    {
        TToolbarForm f;
        RegLoadToolbarPositions(f.form.get(), Base);
        EXPECT_EQ(f.bar->DockedTo(), f.docks[dpLeft]);
        EXPECT_EQ(f.bar->orientation(), Qt::Vertical);

        f.bar->FloatingRect = QRect(300, 200, 140, 32);
        f.bar->SetDockedTo(nullptr);
        QApplication::processEvents();
        floating = f.bar->FloatingRect;
        RegSaveToolbarPositions(f.form.get(), Base);
    }
    EXPECT_EQ(Read("Toolbar", "DockedTo"), QStringLiteral("nil"));
    {
        TToolbarForm f;
        RegLoadToolbarPositions(f.form.get(), Base);
        ASSERT_TRUE(f.bar->Floating());
        EXPECT_EQ(f.bar->FloatingRect, floating);
        EXPECT_TRUE(f.bar->FloatParent()->isVisible());
    }
}

TEST_F(ToolbarPositions, StoredValuesAreCheckedAndLimited) {
    const QRect screen = ScreenAreas().first();
    struct Case {
        const char* label;
        std::map<QString, QString> values;
        int dock; // -1 floating
        bool visible;
        int dockRow;
    };
    const Case cases[] = {
        {"no DockedTo: the designed place, but Visible still counts",
         {{"Visible", "0"}},
         dpTop,
         false,
         0},
        {"a dock the form does not have",
         {{"DockedTo", "DocksNowhere"}, {"DockRow", "1"}},
         dpTop,
         true,
         0},
        {"malformed numbers read as the defaults",
         {{"DockedTo", "DocksBottom"}, {"DockRow", "abc"}, {"DockPos", "0x10"}, {"Visible", "x"}},
         dpBottom,
         true,
         0},
        {"a huge row closes up, a huge negative offset is limited",
         {{"DockedTo", "DocksRight"}, {"DockRow", "2147483647"}, {"DockPos", "-99999999"}},
         dpRight,
         true,
         0},
        {"out of the 32-bit range",
         {{"DockedTo", "DocksLeft"}, {"DockRow", "99999999999"}},
         dpLeft,
         true,
         0},
        {"huge",
         {{"DockedTo", "nil"},
          {"FloatLeft", "2000000000"},
          {"FloatTop", "2000000000"},
          {"FloatRight", "2147483647"},
          {"FloatBottom", "2147483647"},
          {"FloatRightX", "2147483647"}},
         -1,
         true,
         0},
        {"negative",
         {{"DockedTo", "nil"},
          {"FloatLeft", "-2147483648"},
          {"FloatTop", "-900000"},
          {"FloatRight", "-2147483000"},
          {"FloatBottom", "-899970"},
          {"FloatRightX", "-5"}},
         -1,
         true,
         0},
        {"off every screen",
         {{"DockedTo", "nil"},
          {"FloatLeft", "5000"},
          {"FloatTop", "4000"},
          {"FloatRight", "5120"},
          {"FloatBottom", "4030"}},
         -1,
         true,
         0},
        {"zero: no place to float at", {{"DockedTo", "nil"}}, dpTop, true, 0},
        {"zero size",
         {{"DockedTo", "nil"},
          {"FloatLeft", "300"},
          {"FloatTop", "200"},
          {"FloatRight", "300"},
          {"FloatBottom", "230"}},
         dpTop,
         true,
         0},
        {"negative size",
         {{"DockedTo", "nil"},
          {"FloatLeft", "300"},
          {"FloatTop", "200"},
          {"FloatRight", "100"},
          {"FloatBottom", "-5"}},
         dpTop,
         true,
         0},
    };
    for (const Case& c : cases) {
        {
            TRegistryEx reg;
            reg.DeleteKey(Base);
        }
        Write("Toolbar", c.values);
        TToolbarForm f;
        RegLoadToolbarPositions(f.form.get(), Base);
        QApplication::processEvents();
        EXPECT_EQ(f.bar->Visible(), c.visible) << c.label;
        if (c.dock < 0) {
            ASSERT_TRUE(f.bar->Floating()) << c.label;
            const QRect window = f.bar->FloatingWindowRect();
            EXPECT_TRUE(screen.contains(window))
                << c.label << ": " << window.x() << "," << window.y() << " " << window.width()
                << "x" << window.height();
            // Sized to its controls, whatever the stored size said.
            EXPECT_EQ(f.bar->FloatParent()->size(), f.bar->FloatingClientSize(0)) << c.label;
            ExpectAllControlsShown(f.bar);
        } else {
            EXPECT_EQ(f.bar->DockedTo(), f.docks[c.dock]) << c.label;
            EXPECT_EQ(f.bar->DockRow, c.dockRow) << c.label;
            EXPECT_GE(f.bar->DockPos, -8) << c.label;
            EXPECT_FALSE(f.bar->FloatParent()->isVisible()) << c.label;
        }
    }
}

TEST_F(ToolbarPositions, AFixedDockSavesOnlyVisibleAndTakesNoStoredToolbar) {
    TToolbarForm f;
    f.docks[dpTop]->AllowDrag = false;
    f.bar->setVisible(false);
    RegSaveToolbarPositions(f.form.get(), Base);
    EXPECT_EQ(Read("Toolbar", "Visible"), QStringLiteral("0"));
    EXPECT_FALSE(Read("Toolbar", "DockedTo"));
    // A stored position cannot move a toolbar into a fixed dock either.
    Write("Toolbar", {{"DockedTo", "DocksTop"}});
    f.bar->SetDockedTo(f.docks[dpLeft]);
    RegLoadToolbarPositions(f.form.get(), Base);
    EXPECT_EQ(f.bar->DockedTo(), f.docks[dpLeft]);
}

TEST(ToolbarPositionsParse, NumbersAsTheStoreWritesThem) {
    EXPECT_EQ(ParseStoredInt("42", 7), 42);
    EXPECT_EQ(ParseStoredInt("-8", 7), -8);
    EXPECT_EQ(ParseStoredInt("0x1F", 7), 31);
    EXPECT_EQ(ParseStoredInt("", 7), 7);
    EXPECT_EQ(ParseStoredInt("12abc", 7), 7);
    EXPECT_EQ(ParseStoredInt("4294967296", 7), 7);
}

TEST(Toolbars, AHiddenFloatingToolbarStaysHiddenWhenTheFormComesBack) {
    TToolbarForm f;
    f.bar->FloatingRect = QRect(200, 150, 120, 30);
    f.bar->SetDockedTo(nullptr);
    f.bar->setVisible(false);
    f.form->showMinimized();
    QApplication::processEvents();
    f.form->showNormal();
    QApplication::processEvents();
    EXPECT_FALSE(f.bar->Visible());
    EXPECT_FALSE(f.bar->FloatParent()->isVisible());
    f.bar->setVisible(true);
    EXPECT_TRUE(f.bar->FloatParent()->isVisible());
}

TEST(Toolbars, ADragByTheGripIsReadBackAsDockRowAndEvents) {
    TToolbarForm f;
    auto* second = new TToolbar97(f.form.get(), QStringLiteral("Second"), f.docks[dpTop]);
    second->addWidget(new QToolButton(second));
    // Rows 0 and 3 close up to 0 and 1, one line each.
    f.bar->DockRow = 3;
    second->DockRow = 0;
    f.docks[dpTop]->ArrangeToolbars();
    QApplication::processEvents();
    EXPECT_EQ(f.bar->DockRow, 1);
    EXPECT_TRUE(f.form->toolBarBreak(f.bar));
    EXPECT_GT(f.bar->y(), second->y());

    // What the toolkit's drag does: the toolbar lands in another area.
    f.form->addToolBar(Qt::RightToolBarArea, f.bar);
    QApplication::processEvents();
    f.bar->SyncFromLayout();
    EXPECT_EQ(f.bar->DockedTo(), f.docks[dpRight]);
    EXPECT_EQ(f.bar->DockRow, 0);
    EXPECT_EQ(f.changing, 1);
    EXPECT_EQ(f.changed, 1);
    f.bar->SyncFromLayout(); // nothing new: no events
    EXPECT_EQ(f.changed, 1);
}

// Calls a function as a watched widget is about to show.
class TShowWatcher final : public QObject {
public:
    std::function<void()> OnShow;

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Show && OnShow) OnShow();
        return false;
    }
};

// The window manager keeps a tool window above the window it belongs to only
// when that window is already up as the tool window maps: the floating
// toolbar maps once its form's window is exposed, and is transient for it.
TEST(Toolbars, AFloatingToolbarMapsAfterItsFormAndBelongsToIt) {
    TToolbarForm f;
    f.bar->FloatingRect = QRect(200, 150, 120, 30);
    f.bar->SetDockedTo(nullptr);
    TFloatParent* window = f.bar->FloatParent();
    ASSERT_TRUE(window->isVisible());
    f.form->hide();
    QApplication::processEvents();
    ASSERT_FALSE(window->isVisible());

    int shows = 0;
    bool formExposed = false;
    TShowWatcher watcher;
    watcher.OnShow = [&] {
        ++shows;
        formExposed = f.form->windowHandle() && f.form->windowHandle()->isExposed();
    };
    window->installEventFilter(&watcher);
    f.form->show();
    ASSERT_TRUE(WaitUntil([&] { return window->isVisible(); }, 2000));
    EXPECT_EQ(shows, 1);
    EXPECT_TRUE(formExposed) << "mapped before its form";
    ASSERT_TRUE(window->windowHandle());
    EXPECT_EQ(window->windowHandle()->transientParent(), f.form->windowHandle());
    window->removeEventFilter(&watcher);
}
