#include "components/Toolbars.h"
#include "components/ToolbarPositions.h"
#include "platform/Registry.h"
#include "support/TestFiles.h"

#include <QApplication>
#include <QMainWindow>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

#include <map>
#include <memory>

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
        form->resize(600, 400);
        form->show();
        QApplication::processEvents();
    }
    // A point on the toolbar where no button is (past the last one).
    QPoint Empty() const {
        return bar->orientation() == Qt::Horizontal ? QPoint(bar->width() - 3, bar->height() / 2)
                                                    : QPoint(bar->width() / 2, bar->height() - 3);
    }
};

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
    f.bar->SetDockedTo(nullptr);
    ASSERT_TRUE(f.bar->Floating());
    TFloatParent* window = f.bar->FloatParent();
    EXPECT_EQ(f.bar->parentWidget(), window);
    EXPECT_TRUE(window->isVisible());
    EXPECT_TRUE(window->windowFlags() & Qt::Tool);
    EXPECT_TRUE(window->windowFlags() & Qt::WindowCloseButtonHint);
    EXPECT_EQ(window->windowTitle(), QStringLiteral("Tools"));
    EXPECT_EQ(f.bar->orientation(), Qt::Horizontal);
    EXPECT_FALSE(f.bar->isFloatable()) << "the toolkit's own floating stays off";
    EXPECT_EQ(f.changed, 1);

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

TEST(Toolbars, ALongToolbarKeepsItsButtonsReachable) {
    TToolbarForm f(30);
    f.form->resize(200, 300);
    QApplication::processEvents();
    auto extension = [&] {
        for (QToolButton* button : f.bar->findChildren<QToolButton*>())
            if (button->objectName() == QLatin1String("qt_toolbar_ext_button"))
                return button->isVisible();
        return false;
    };
    EXPECT_TRUE(extension()) << "docked top in a narrow window";
    f.bar->FloatingRect = QRect(100, 100, 150, 30);
    f.bar->SetDockedTo(nullptr);
    QApplication::processEvents();
    EXPECT_TRUE(extension()) << "floating in a narrow window";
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
    const QRect screen = AvailableScreenAreas().first();
    struct Case {
        std::map<QString, QString> values;
        int dock; // -1 floating
        bool visible;
        int dockRow;
    };
    const Case cases[] = {
        // No DockedTo: the designed place, but Visible still counts.
        {{{"Visible", "0"}}, dpTop, false, 0},
        // A dock the form does not have: the toolbar stays.
        {{{"DockedTo", "DocksNowhere"}, {"DockRow", "1"}}, dpTop, true, 0},
        // Malformed numbers read as the defaults; hexadecimal is read.
        {{{"DockedTo", "DocksBottom"}, {"DockRow", "abc"}, {"DockPos", "0x10"}, {"Visible", "x"}},
         dpBottom,
         true,
         0},
        // A huge row is limited and closes up to row 0.
        {{{"DockedTo", "DocksRight"}, {"DockRow", "2147483647"}, {"DockPos", "-99999999"}},
         dpRight,
         true,
         0},
        // Out of the 32-bit range: the default.
        {{{"DockedTo", "DocksLeft"}, {"DockRow", "99999999999"}}, dpLeft, true, 0},
        // Floating far off every screen and huge: moved onto the screen.
        {{{"DockedTo", "nil"},
          {"FloatLeft", "-2000000000"},
          {"FloatTop", "2000000000"},
          {"FloatRight", "2147483647"},
          {"FloatBottom", "-5"}},
         -1,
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
        const QString label = c.values.begin()->second;
        EXPECT_EQ(f.bar->Visible(), c.visible) << label.toStdString();
        if (c.dock < 0) {
            ASSERT_TRUE(f.bar->Floating());
            const QRect window = f.bar->FloatParent()->frameGeometry();
            EXPECT_TRUE(screen.contains(window.topLeft())) << window.x() << "," << window.y();
            EXPECT_LE(window.width(), screen.width() + 20);
        } else {
            EXPECT_EQ(f.bar->DockedTo(), f.docks[c.dock]) << label.toStdString();
            EXPECT_EQ(f.bar->DockRow, c.dockRow) << label.toStdString();
            EXPECT_GE(f.bar->DockPos, -8);
        }
    }
}

TEST_F(ToolbarPositions, FloatingWithoutARectangleSitsTopLeftAndAFixedDockSavesOnlyVisible) {
    Write("Toolbar", {{"DockedTo", "nil"}});
    {
        TToolbarForm f;
        RegLoadToolbarPositions(f.form.get(), Base);
        ASSERT_TRUE(f.bar->Floating());
        const QRect area = AvailableScreenAreas().first();
        EXPECT_EQ(f.bar->FloatParent()->frameGeometry().topLeft(), area.topLeft());
        EXPECT_GE(f.bar->FloatParent()->width(), f.bar->sizeHint().width());
    }
    {
        TRegistryEx reg;
        reg.DeleteKey(Base);
    }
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
