/*
 * Checks the widget helpers: ApplyButtonSettings resizing and flattening buttons numbered by a
 * "Tag" property, BindButtonKeys shortcuts, FindControlAt hit testing, SetupStatusFont,
 * MakeMaskedBitmap colouring and CheckPrinterInstalled. Each test builds its own widgets with a
 * stack-owned parent, so every child created with new is deleted when that parent goes out of
 * scope.
 */
#include "components/WidgetUtils.h"

#include <QApplication>
#include <QFrame>
#include <QPainter>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>

namespace {
// Parents the button so it is freed with parent, and sets the dynamic "Tag" property that
// ApplyButtonSettings reads.
QToolButton* TaggedButton(QWidget* parent, int tag) {
    auto* b = new QToolButton(parent);
    b->setProperty("Tag", tag);
    return b;
}
} // namespace

TEST(ApplyButtonSettings, StopsAtTheFirstMissingNumber) {
    QWidget bar;
    QToolButton* b1 = TaggedButton(&bar, 101);
    QToolButton* b2 = TaggedButton(&bar, 102);
    QToolButton* b4 = TaggedButton(&bar, 104);
    QToolButton* untagged = new QToolButton(&bar);
    const QSize before = b4->size();
    // Tags 101 and 102 count as numbers 1 and 2; with no 3 the walk stops there, so the button
    // tagged 104 and the untagged one keep their size and stay raised.
    EXPECT_EQ(ApplyButtonSettings(&bar, 3, false), 2);
    EXPECT_EQ(b1->size(), QSize(27, 27));
    EXPECT_EQ(b2->size(), QSize(27, 27));
    EXPECT_TRUE(b1->autoRaise());
    EXPECT_EQ(b4->size(), before);
    EXPECT_FALSE(b4->autoRaise());
    EXPECT_FALSE(untagged->autoRaise());

    // A tagged separator fills the gap; old-style buttons are not flat.
    auto* separator = new QFrame(&bar);
    separator->setProperty("Tag", 3);
    auto* push = new QPushButton(&bar);
    push->setProperty("Tag", 5);
    // With the separator as 3, the walk reaches 4 and the push button tagged 5; the result is 4,
    // which leaves out the separator. The expected sizes are 27 for a second argument of 3 and 21
    // for 0, and a true third argument leaves buttons unflattened.
    EXPECT_EQ(ApplyButtonSettings(&bar, 0, true), 4);
    EXPECT_EQ(b4->size(), QSize(21, 21));
    EXPECT_FALSE(b4->autoRaise());
    EXPECT_EQ(push->size(), QSize(21, 21));
    EXPECT_FALSE(push->isFlat());
    EXPECT_EQ(ApplyButtonSettings(&bar, 0, false), 4);
    EXPECT_TRUE(push->isFlat());

    // Only the first button of a number; nested buttons do not count.
    QToolButton* again = TaggedButton(&bar, 201);
    QWidget* inner = new QWidget(&bar);
    QToolButton* nested = TaggedButton(inner, 6);
    // Tag 201 is a second button of number 1 and tag 6 sits inside a nested widget, so neither is
    // resized, and the count stays 4.
    EXPECT_EQ(ApplyButtonSettings(&bar, 10, false), 4);
    EXPECT_NE(again->size(), QSize(41, 41));
    EXPECT_NE(nested->size(), QSize(41, 41));
    // A null container is allowed and yields 0.
    EXPECT_EQ(ApplyButtonSettings(nullptr, 1, false), 0);
}

TEST(BindButtonKeys, AKeyClicksItsButtonWhileItIsEnabled) {
    QWidget window;
    auto* report = new QPushButton(&window);
    auto* view = new QPushButton(&window);
    BindButtonKeys(&window, {{QKeySequence(Qt::CTRL | Qt::Key_R), report},
                             {QKeySequence(Qt::CTRL | Qt::Key_E), view}});
    window.show();
    QApplication::setActiveWindow(&window);
    // Shortcuts fire only in the active window, so the test waits for activation before sending
    // keys.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    QSignalSpy reports(report, &QPushButton::clicked), views(view, &QPushButton::clicked);

    // From whichever control has the focus.
    view->setFocus();
    QTest::keyClick(view, Qt::Key_R, Qt::ControlModifier);
    EXPECT_EQ(reports.count(), 1);
    EXPECT_EQ(views.count(), 0);
    report->setEnabled(false);
    // A disabled button is not clicked by its key.
    QTest::keyClick(view, Qt::Key_R, Qt::ControlModifier);
    EXPECT_EQ(reports.count(), 1);
    QTest::keyClick(view, Qt::Key_E, Qt::ControlModifier);
    EXPECT_EQ(views.count(), 1);
}

TEST(FindControlAt, InnermostChild) {
    QWidget window;
    window.setGeometry(100, 100, 200, 200);
    auto* panel = new QWidget(&window);
    panel->setGeometry(10, 10, 100, 100);
    auto* button = new QPushButton(panel);
    button->setGeometry(20, 20, 30, 30);
    window.show();
    // Window point (35,35) is (25,25) inside the panel at (10,10), which falls in the button
    // spanning 20..50; (15,15) is (5,5) in the panel, outside the button.
    EXPECT_EQ(FindControlAt(&window, window.mapToGlobal(QPoint(35, 35))), button);
    EXPECT_EQ(FindControlAt(&window, window.mapToGlobal(QPoint(15, 15))), panel);
    // A point inside the window but over no child returns the window; (250,50) lies beyond its
    // width of 200 and gives nullptr.
    EXPECT_EQ(FindControlAt(&window, window.mapToGlobal(QPoint(150, 150))), &window);
    EXPECT_EQ(FindControlAt(&window, window.mapToGlobal(QPoint(250, 50))), nullptr);
    button->hide();
    // Hidden children are skipped, so the panel is found again.
    EXPECT_EQ(FindControlAt(&window, window.mapToGlobal(QPoint(35, 35))), panel);
}

TEST(SetupStatusFont, TakesThePlatformsFont) {
    QFont font("Serif", 30);
    font.setItalic(true);
    SetupStatusFont(font);
    const QFont status = QApplication::font("QStatusBar");
    EXPECT_EQ(font.families(), status.families());
    EXPECT_EQ(font.italic(), status.italic());
    // Boldness is compared through weight, since the status font may carry a weight other than
    // exactly Bold.
    EXPECT_EQ(font.bold(), status.weight() > QFont::Medium);
    // pointSizeF is -1 when a font is sized in pixels, so sizes are compared only when a point
    // size exists.
    if (status.pointSizeF() > 0) {
        EXPECT_EQ(font.pointSizeF(), status.pointSizeF());
    }
}

TEST(MakeMaskedBitmap, PaintsNonWhitePixels) {
    // A 4x4 icon: left half black, right half white.
    QPixmap source(4, 4);
    source.fill(Qt::white);
    {
        QPainter p(&source);
        p.fillRect(0, 0, 2, 4, Qt::black);
    }
    // Black pixels must come out in the given colour and white ones fully transparent.
    const QImage out = MakeMaskedBitmap(QIcon(source), Qt::red, QSize(4, 4)).toImage();
    ASSERT_EQ(out.size(), QSize(4, 4));
    for (int y = 0; y < 4; ++y) {
        EXPECT_EQ(out.pixelColor(0, y), QColor(Qt::red));
        EXPECT_EQ(out.pixelColor(1, y), QColor(Qt::red));
        EXPECT_EQ(out.pixelColor(2, y).alpha(), 0);
        EXPECT_EQ(out.pixelColor(3, y).alpha(), 0);
    }
}

TEST(CheckPrinterInstalled, PdfOutputAlwaysCounts) {
    // Both argument values must report true, so the result does not depend on a real printer being
    // present.
    EXPECT_TRUE(CheckPrinterInstalled(true));
    EXPECT_TRUE(CheckPrinterInstalled(false));
}
