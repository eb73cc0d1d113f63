/*
 * Tests TExtListView, a list whose cells come from callbacks: every text and image is requested
 * through OnVMGetItemInfo, and type-ahead searches go through OnVMFindItem. FakeWindow answers
 * those callbacks with texts built from row and column and records each row asked, so tests can
 * show that only painted rows are requested, even at a million items. The fixture attaches the
 * callbacks, sets four columns and shows the widget before each test, because painting, hit tests
 * and tooltips need an exposed window. The remaining tests cover count changes, range-based
 * selection, column order across view styles, header clicks, cache hints, tooltips and icon
 * layout.
 */
#include "components/ExtListView.h"

#include <QAbstractItemModelTester>
#include <QApplication>
#include <QHeaderView>
#include <QHelpEvent>
#include <QScrollBar>
#include <QTest>
#include <QToolTip>
#include <gtest/gtest.h>
#include <set>

namespace {

// A window's side of the contract: rows are numbers, texts are made on
// demand and every request is recorded.
struct FakeWindow {
    // Each row the view asked about, without repeats; its size and its smallest and largest
    // entries show how much of the list was read.
    std::set<int> askedRows;
    // Counts every info request, repeats included, so a test can prove that none was made.
    int requests = 0;
    // Every find request in order, so a test can check each prefix and its start row.
    std::vector<TVMFindInfo> finds;
    // The row every find reports; -1 means not found.
    int findAnswer = -1;

    void Attach(TExtListView& view) {
        view.OnVMGetItemInfo = [this](TExtListView*, int item, int subItem, int mask, int& image,
                                      int&, int&, int&, QString& text) {
            ++requests;
            askedRows.insert(item);
            // Text is filled only when the mask asks for it, and names row and column so a test
            // can tell which cell a string came from.
            if (mask & vmText) text = QStringLiteral("row %1 col %2").arg(item).arg(subItem);
            if (mask & vmImage) image = 0;
        };
        view.OnVMFindItem = [this](TExtListView*, const TVMFindInfo& info, int& found) {
            finds.push_back(info);
            found = findAnswer;
        };
    }
};

// Builds n columns of width 80 named C0, C1 and so on; only column 1 is right-aligned, which the
// alignment test relies on.
std::vector<TListColumn> Columns(int n) {
    std::vector<TListColumn> columns;
    for (int i = 0; i < n; ++i)
        columns.push_back(
            {QStringLiteral("C%1").arg(i), 80, i == 1 ? Qt::AlignRight : Qt::AlignLeft});
    return columns;
}

class ExtListViewTest : public ::testing::Test {
protected:
    void SetUp() override {
        fake.Attach(view);
        view.SetColumns(Columns(4));
        view.resize(400, 300);
        view.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    }
    // Repaints at once so the view asks for the rows now on screen, then runs any queued events.
    void Paint() {
        view.ActiveView()->viewport()->repaint();
        QApplication::processEvents();
    }
    FakeWindow fake;
    TExtListView view;
};

TEST_F(ExtListViewTest, ModelKeepsTheItemModelContract) {
    // The tester watches the model through growth, shrinkage and Clear, reporting any broken rule
    // as a warning.
    QAbstractItemModelTester tester(view.Model(),
                                    QAbstractItemModelTester::FailureReportingMode::Warning);
    view.SetItemCount(50);
    view.SetItemCountEx(80, icNoScroll);
    view.SetItemCountEx(10, 0);
    view.Clear();
    EXPECT_EQ(view.ItemCount(), 0);
}

TEST_F(ExtListViewTest, OnlyPaintedRowsAreAsked) {
    for (TViewStyle style : {vsReport, vsList, vsSmallIcon, vsIcon}) {
        // A fresh view and window per style, so rows asked by one style cannot count for another.
        FakeWindow window;
        TExtListView list;
        window.Attach(list);
        list.SetColumns(Columns(4));
        list.SetViewStyle(style);
        list.resize(400, 300);
        list.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&list));
        // With a million rows, fewer than 200 asked and all below 2000 shows the view asks only
        // for what it shows.
        list.SetItemCount(1000000);
        // Icon and list modes lay out on a grid after a queued relayout.
        for (int i = 0; i < 50 && window.askedRows.empty(); ++i)
            QTest::qWait(10);
        ASSERT_FALSE(window.askedRows.empty()) << style;
        EXPECT_LT(window.askedRows.size(), 200u) << style;
        EXPECT_LT(*window.askedRows.rbegin(), 2000) << style;
        // Scrolled to the end: the rows at the end, and only those.
        list.MakeVisible(999999);
        QApplication::processEvents();
        window.askedRows.clear();
        list.ActiveView()->viewport()->repaint();
        // Row 0 is read on every repaint as the sample for the uniform row size, so it is dropped
        // before checking that only rows near the end were asked.
        window.askedRows.erase(0); // the sample row of the uniform size
        ASSERT_FALSE(window.askedRows.empty()) << style;
        EXPECT_LT(window.askedRows.size(), 200u) << style;
        EXPECT_GT(*window.askedRows.begin(), 990000) << style;
    }
}

TEST_F(ExtListViewTest, CellsCarryTextImageAndAlignment) {
    // Only column 0 shows the small image, and column 1 is right-aligned as set by Columns.
    view.SetSmallImages({QApplication::style()->standardIcon(QStyle::SP_FileIcon)});
    view.SetItemCount(5);
    const QModelIndex cell = view.Model()->index(3, 1);
    EXPECT_EQ(cell.data().toString(), QStringLiteral("row 3 col 1"));
    EXPECT_TRUE(view.Model()->index(3, 0).data(Qt::DecorationRole).isValid());
    EXPECT_FALSE(cell.data(Qt::DecorationRole).isValid()); // no sub-item images
    EXPECT_TRUE(cell.data(Qt::TextAlignmentRole).value<Qt::Alignment>() & Qt::AlignRight);
    // Beyond the count: nothing, and the window is not asked.
    fake.requests = 0;
    // Row 5 is one past a count of 5, so it gives an invalid value without calling the window.
    EXPECT_FALSE(view.Model()->index(5, 0).data().isValid());
    EXPECT_EQ(fake.requests, 0);
}

TEST_F(ExtListViewTest, AppendsKeepScrollPositionAndSelection) {
    view.SetItemCount(1000);
    view.MakeVisible(500);
    Paint();
    const int scroll = view.DetailsView()->verticalScrollBar()->value();
    ASSERT_GT(scroll, 0);
    // Rows 10 to 20 are 11 rows, plus row 600 makes the 12 expected after the count grows with
    // flags that keep scroll and selection.
    view.SelectRange(10, 20);
    view.SelectRange(600, 600);
    view.FocusItem(15, true);
    view.SetItemCountEx(2000, icNoInvalidateAll | icNoScroll);
    EXPECT_EQ(view.DetailsView()->verticalScrollBar()->value(), scroll);
    EXPECT_EQ(view.SelectedCount(), 12);
    EXPECT_EQ(view.GetFocusedIndex(), 15);
    EXPECT_TRUE(view.IsSelected(600));
    EXPECT_FALSE(view.IsSelected(1500));
    // Without "no scroll" the focused row is brought into view.
    view.SetItemCountEx(3000, 0);
    Paint();
    EXPECT_EQ(view.HitTest(view.DetailsView()->visualRect(view.Model()->index(15, 0)).center()),
              15);
}

TEST_F(ExtListViewTest, SelectionIsCountedByRanges) {
    view.SetItemCount(1000000);
    // Deselecting one row out of a million leaves 999999 selected in at most two ranges, so the
    // selection is held as ranges rather than per row.
    view.SelectRange(0, 999999);
    view.ClearItemState(500000);
    EXPECT_EQ(view.SelectedCount(), 999999);
    std::vector<std::pair<int, int>> ranges;
    view.ForEachSelectedRange([&](int first, int last) { ranges.emplace_back(first, last); });
    EXPECT_LE(ranges.size(), 2u);
    // The same selection in every style.
    view.SetViewStyle(vsIcon);
    EXPECT_EQ(view.SelectedCount(), 999999);
    EXPECT_FALSE(view.IsSelected(500000));
}

TEST_F(ExtListViewTest, TypeAheadGoesThroughTheFindCallback) {
    view.SetItemCount(100);
    view.FocusItem(4, false);
    view.ActiveView()->setFocus();
    fake.findAnswer = 42;
    fake.requests = 0;
    fake.askedRows.clear();
    // "a" then "ab" typed within the keyboard interval make two finds; each moves focus to the
    // answer and leaves it as the only selected row.
    QTest::keyClicks(view.ActiveView(), QStringLiteral("ab"));
    ASSERT_EQ(fake.finds.size(), 2u);
    EXPECT_EQ(fake.finds[0].Text, QStringLiteral("a"));
    EXPECT_EQ(fake.finds[0].Start, 5); // a new search starts after the focused row
    EXPECT_EQ(fake.finds[1].Text, QStringLiteral("ab"));
    EXPECT_EQ(fake.finds[1].Start, 42); // a longer prefix starts at the found row
    EXPECT_EQ(view.GetFocusedIndex(), 42);
    EXPECT_EQ(view.SelectedCount(), 1);
    // The search itself read no rows beyond those painted.
    EXPECT_LT(fake.askedRows.size(), 100u);
    // Not found: nothing moves.
    fake.findAnswer = -1;
    // Waiting past the keyboard input interval ends the search, so "z" starts a new one instead of
    // extending "ab".
    QTest::qWait(QApplication::keyboardInputInterval() + 50);
    QTest::keyClicks(view.ActiveView(), QStringLiteral("z"));
    EXPECT_EQ(fake.finds.back().Text, QStringLiteral("z"));
    EXPECT_EQ(view.GetFocusedIndex(), 42);
}

TEST_F(ExtListViewTest, ColumnOrderSurvivesAStyleSwitch) {
    view.SetExtendedStyles(lvxHeaderDragDrop | lvxFullRowSelect);
    EXPECT_TRUE(view.DetailsView()->header()->sectionsMovable());
    // The order {2, 0, 3, 1} and width 33 must come back unchanged after cycling through every
    // view style.
    const std::vector<int> order{2, 0, 3, 1};
    view.SetColumnOrder(order);
    EXPECT_EQ(view.GetColumnOrder(), order);
    view.SetColumnWidth(3, 33);
    for (TViewStyle style : {vsIcon, vsSmallIcon, vsList, vsReport})
        view.SetViewStyle(style);
    EXPECT_EQ(view.GetColumnOrder(), order);
    EXPECT_EQ(view.ColumnWidth(3), 33);
    // Width 0 hides a column; a width brings it back.
    view.SetColumnWidth(1, 0);
    EXPECT_TRUE(view.DetailsView()->header()->isSectionHidden(1));
    EXPECT_EQ(view.ColumnWidth(1), 0);
    view.SetColumnWidth(1, 40);
    EXPECT_EQ(view.ColumnWidth(1), 40);
    // A new column set starts in its own order.
    view.SetColumns(Columns(3));
    EXPECT_EQ(view.GetColumnOrder(), (std::vector<int>{0, 1, 2}));
}

TEST_F(ExtListViewTest, MousePressIntoAnUnfocusedListFocusesTheHitRowOnly) {
    QWidget other;
    other.setFocusPolicy(Qt::StrongFocus);
    other.show();
    // Another widget holds focus first, so the click on row 3 lands in an unfocused list: it sets
    // MouseSetFocus and replaces the six-row selection with row 3 alone.
    other.setFocus();
    view.SetItemCount(20);
    view.SelectRange(0, 5);
    Paint();
    const QRect rect = view.DetailsView()->visualRect(view.Model()->index(3, 0));
    QTest::mouseClick(view.DetailsView()->viewport(), Qt::LeftButton, {}, rect.center());
    EXPECT_TRUE(view.MouseSetFocus);
    EXPECT_EQ(view.GetFocusedIndex(), 3);
    EXPECT_EQ(view.SelectedCount(), 1);
    EXPECT_TRUE(view.IsSelected(3));
}

TEST_F(ExtListViewTest, HeaderClicksReportTheColumnOrNone) {
    std::vector<int> clicks;
    view.OnColumnClick = [&](TExtListView*, int column) { clicks.push_back(column); };
    QHeaderView* header = view.DetailsView()->header();
    QTest::mouseClick(header->viewport(), Qt::LeftButton, {},
                      QPoint(header->sectionViewportPosition(1) + 5, 5));
    // A click 10 pixels past the last section hits no column and is reported as -1.
    QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, QPoint(header->length() + 10, 5));
    EXPECT_EQ(clicks, (std::vector<int>{1, -1}));
}

TEST_F(ExtListViewTest, CacheHintNamesTheVisibleRows) {
    int from = -1, to = -1;
    view.OnVMCacheHint = [&](TExtListView*, int f, int t) { from = f, to = t; };
    view.SetItemCount(1000);
    Paint();
    // After the first paint of 1000 rows the hint starts at row 0 and ends within the first 100
    // rows, the part a 300-pixel view shows.
    EXPECT_EQ(from, 0);
    EXPECT_GT(to, 0);
    EXPECT_LT(to, 100);
}

} // namespace

TEST_F(ExtListViewTest, UserWidthsStayAndCutCellsShowTheirWholeText) {
    view.SetItemCount(3);
    QHeaderView* header = view.DetailsView()->header();
    // resizeSection acts like a drag of the divider, and the stored column width follows it.
    header->resizeSection(0, 37); // as the user drags the divider
    EXPECT_EQ(view.Columns()[0].Width, 37);
    // Re-applying the columns (a refill) keeps the user's width.
    for (int i = 0; i < view.ColumnCount(); ++i)
        view.SetColumn(i, view.Columns()[size_t(i)]);
    EXPECT_EQ(view.ColumnWidth(0), 37);

    // Sends a tooltip help event at a cell's centre and returns the shown text, or empty if the
    // view did not accept it; hiding any earlier tip first keeps one call's text from leaking into
    // the next.
    auto tipAt = [&](int row, int column) {
        QToolTip::hideText();
        QApplication::processEvents();
        QWidget* viewport = view.DetailsView()->viewport();
        const QRect cell = view.DetailsView()->visualRect(view.Model()->index(row, column));
        QHelpEvent help(QEvent::ToolTip, cell.center(), viewport->mapToGlobal(cell.center()));
        QApplication::sendEvent(viewport, &help);
        return help.isAccepted() ? QToolTip::text() : QString();
    };
    EXPECT_EQ(tipAt(1, 0), "row 1 col 0"); // 37 pixels cut "row 1 col 0"
    header->resizeSection(0, 300);
    EXPECT_EQ(tipAt(1, 0), QString()); // whole: no tooltip
}

// Renders two icon items and measures pixels: each red 32x32 icon and the caption sit within a
// pixel or two of their cell's centre, and the focused ".." item's highlight box is at least
// icon-wide and one text line tall.
TEST_F(ExtListViewTest, LargeIconCaptionsAreCentredUnderTheirIcons) {
    // Column 0 is left-aligned in the details; the icons show it centred.
    QPixmap red(32, 32);
    red.fill(Qt::red);
    view.SetLargeImages({QIcon(red)});
    view.OnVMGetItemInfo = [](TExtListView*, int item, int, int mask, int& image, int&, int&, int&,
                              QString& text) {
        if (mask & vmText) text = item == 0 ? QStringLiteral("..") : QStringLiteral("readme.txt");
        if (mask & vmImage) image = 0;
    };
    view.SetViewStyle(vsIcon);
    view.SetItemCount(2);
    view.FocusItem(0, false); // ".." selected: its caption box shows
    QListView* icons = view.IconView();
    icons->doItemsLayout();
    const QImage shot = icons->viewport()->grab().toImage();
    const QColor highlight = icons->palette().color(QPalette::Active, QPalette::Highlight);

    // Bounds of the pixels inside a row's cell that pass a test.
    auto bounds = [&](int row, auto&& wanted) {
        // Scans every pixel of the row's visual rect, clipped to the screenshot, and unites the
        // matching pixels into their bounding rect.
        const QRect cell = icons->visualRect(view.Model()->index(row, 0));
        QRect found;
        for (int y = cell.top(); y <= cell.bottom(); ++y)
            for (int x = cell.left(); x <= cell.right(); ++x)
                if (shot.rect().contains(x, y) && wanted(shot.pixelColor(x, y)))
                    found |= QRect(x, y, 1, 1);
        return std::pair(cell, found);
    };
    // The selected icon is drawn tinted: red is what is mostly red.
    auto isRed = [](const QColor& c) {
        // Red must exceed 150 and be more than twice green and twice blue, so a tinted icon still
        // counts while grey text and the highlight do not.
        return c.red() > 150 && c.red() > 2 * c.green() && c.red() > 2 * c.blue();
    };
    // Dark pixels are taken as caption text.
    auto isText = [](const QColor& c) { return c.lightness() < 100; };
    // The box is the highlight, shaded a little by the style.
    auto isBox = [&](const QColor& c) {
        // A pixel counts as box when the summed channel differences from the active highlight
        // colour are under 60.
        return std::abs(c.red() - highlight.red()) + std::abs(c.green() - highlight.green()) +
                   std::abs(c.blue() - highlight.blue()) <
               60;
    };
    for (int row : {0, 1}) {
        const auto [cell, icon] = bounds(row, isRed);
        ASSERT_FALSE(icon.isEmpty()) << row;
        EXPECT_EQ(icon.size(), QSize(32, 32)) << row;
        EXPECT_LE(std::abs(icon.center().x() - cell.center().x()), 1) << row;
    }
    const auto [cell, caption] = bounds(1, isText);
    ASSERT_FALSE(caption.isEmpty());
    EXPECT_LE(std::abs(caption.center().x() - cell.center().x()), 2);
    // The ".." caption box is a box of the icon's width at least, not a dot.
    const auto [backCell, box] = bounds(0, isBox);
    ASSERT_FALSE(box.isEmpty());
    EXPECT_GE(box.width(), 32);
    EXPECT_GE(box.height(), view.fontMetrics().height());
    EXPECT_LE(std::abs(box.center().x() - backCell.center().x()), 2);
}
