#include "platform/gui/WindowPlaces.h"
#include "platform/gui/HelpWindow.h"
#include "support/WaitUntil.h"

#include <QApplication>
#include <QDialog>
#include <QGuiApplication>
#include <QLabel>
#include <QScreen>
#include <QTest>
#include <QTextBrowser>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <climits>

namespace {

const QList<QRect> TwoScreens = {QRect(0, 0, 1920, 1080), QRect(1920, 0, 1280, 1024)};
const QMargins Frame(1, 20, 1, 5);

QRect Available() {
    return QGuiApplication::primaryScreen()->availableGeometry();
}

// The window with its frame lies wholly on the screen.
bool Whole(const QWidget& window) {
    const QMargins frame = WindowFrame(&window);
    const QRect outer(window.pos(), window.size().grownBy(frame));
    return Available().contains(outer);
}

} // namespace

TEST(WindowPlaces, StoredBoundsAreFittedToTheScreens) {
    struct TCase {
        const char* Name;
        TStoredBounds Stored;
        std::optional<QRect> Expected;
    };
    const TCase cases[] = {
        {"on a screen: kept", {100, 50, 800, 600}, QRect(100, 50, 800, 600)},
        {"on the second screen: kept", {2000, 100, 800, 600}, QRect(2000, 100, 800, 600)},
        {"huge", {0, 0, 32767, 32767}, QRect(0, 0, 1918, 1055)},
        {"huge further in", {100, 100, 20000, 20000}, QRect(0, 0, 1918, 1055)},
        {"the whole 32-bit range", {INT_MIN, INT_MIN, INT_MAX, INT_MAX}, QRect(0, 0, 1918, 1055)},
        {"past the 32-bit range", {INT_MAX, INT_MAX, INT_MAX, INT_MAX}, QRect(0, 0, 1918, 1055)},
        {"negative place, partly on", {-100, -50, 800, 600}, QRect(0, 0, 800, 600)},
        {"over the right edge", {3000, 100, 400, 300}, QRect(2798, 100, 400, 300)},
        {"off every screen: the default place",
         {5000, 3000, 800, 600},
         QRect((1920 - 802) / 2, (1080 - 625) / 2, 800, 600)},
        {"off every screen and huge", {-90000, -90000, 30000, 300}, QRect(0, 377, 1918, 300)},
        {"zero", {0, 0, 0, 0}, std::nullopt},
        {"zero height", {10, 10, 640, 0}, std::nullopt},
        {"negative size", {10, 10, -640, 480}, std::nullopt},
        {"the smallest 32-bit size", {10, 10, INT_MIN, INT_MIN}, std::nullopt},
    };
    for (const TCase& c : cases) {
        const std::optional<QRect> fitted = FitStoredBounds(c.Stored, TwoScreens, Frame);
        EXPECT_EQ(fitted, c.Expected) << c.Name;
        if (!fitted) continue;
        // Every usable place shows the window whole on one screen.
        const QRect outer(fitted->topLeft(), fitted->size().grownBy(Frame));
        EXPECT_TRUE(TwoScreens[0].contains(outer) || TwoScreens[1].contains(outer)) << c.Name;
    }
    EXPECT_EQ(FitStoredBounds({0, 0, 800, 600}, {}), std::nullopt) << "no screen";
}

TEST(WindowPlaces, FirstPlaceIsCentredOnTheAnchorAndWholeOnTheScreen) {
    const QRect area(0, 0, 1600, 1000);
    // Centred on the window it belongs to.
    EXPECT_EQ(CentredPlace(QSize(200, 100), {}, {}, QRect(100, 100, 400, 300), area),
              QRect(200, 200, 200, 100));
    // Centred on the screen without one; the frame counts.
    EXPECT_EQ(CentredPlace(QSize(598, 375), {}, Frame, {}, area), QRect(500, 300, 598, 375));
    // An anchor at the screen's corner: the window stays on the screen.
    EXPECT_EQ(CentredPlace(QSize(400, 300), {}, {}, QRect(1500, 900, 100, 100), area),
              QRect(1200, 700, 400, 300));
    // Larger than the screen: shrunk to it, but never below its minimum.
    EXPECT_EQ(CentredPlace(QSize(3000, 2000), {}, Frame, {}, area), QRect(0, 0, 1598, 975));
    EXPECT_EQ(CentredPlace(QSize(3000, 200), QSize(1700, 0), {}, {}, area).size(),
              QSize(1700, 200));
}

TEST(WindowPlaces, WindowsWithoutAPlaceOpenCentredOnTheActiveWindow) {
    TWindowPlacer placer;
    // The main window away from the screen's middle: a window centred on
    // the screen instead would not be centred on it.
    QWidget anchor;
    anchor.move(Available().topLeft() + QPoint(20, 30));
    anchor.resize(420, 300);
    anchor.show();
    anchor.activateWindow();
    ASSERT_TRUE(WaitUntil([&] { return QApplication::activeWindow() == &anchor; }, 5000));

    THelpWindow help;
    help.resize(300, 200);
    help.ShowContext(1);
    EXPECT_TRUE(help.isVisible());
    EXPECT_LE((help.frameGeometry().center() - anchor.frameGeometry().center()).manhattanLength(),
              2);
    EXPECT_TRUE(Whole(help));

    // A window larger than the screen is shrunk to it.
    QWidget large(nullptr, Qt::Window);
    large.resize(Available().size() * 2);
    large.show();
    EXPECT_TRUE(Whole(large));

    // A window with a place of its own keeps it; dialogs are the toolkit's.
    QWidget placed(nullptr, Qt::Window);
    placed.move(Available().topLeft() + QPoint(5, 6));
    placed.resize(100, 80);
    placed.show();
    EXPECT_EQ(placed.pos(), Available().topLeft() + QPoint(5, 6));
}

TEST(WindowPlaces, EscClosesTheHelp) {
    THelpWindow help;
    help.ShowContext(1);
    ASSERT_TRUE(help.isVisible());
    help.Browser()->setFocus();
    QTest::keyClick(help.Browser(), Qt::Key_Escape);
    EXPECT_FALSE(help.isVisible());
}

TEST(WindowPlaces, FixedSizeDialogsFollowTheirLayout) {
    QDialog dialog;
    auto* layout = new QVBoxLayout(&dialog);
    auto* label = new QLabel(QStringLiteral("A line of text"), &dialog);
    layout->addWidget(label);
    MakeFixedSize(&dialog);
    dialog.show();
    EXPECT_EQ(dialog.minimumSize(), dialog.maximumSize());
    EXPECT_FALSE(dialog.windowFlags() & Qt::WindowMaximizeButtonHint);
    EXPECT_FALSE(dialog.windowFlags() & Qt::WindowMinimizeButtonHint);
    // Longer contents make it larger, never cut.
    label->setText(QStringLiteral("A much longer line of text than the first one was"));
    QApplication::processEvents();
    EXPECT_GE(dialog.width(), label->sizeHint().width());
    EXPECT_EQ(dialog.minimumSize(), dialog.maximumSize());
}
