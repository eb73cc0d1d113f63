/*
 * Tests selection helpers over a list view whose rows stand for records: a back row at index 0,
 * six 512-byte files, then one folder. The fixture builds the records in SetUp and frees each of
 * them in TearDown. Its item-info callback notes which rows it was asked about and gives row 3 a
 * long text. The tests cover the selection summary, keeping a selection across a reorder, and
 * fitting a column to its visible texts.
 */
#include "components/ListSelection.h"

#include <QTest>
#include <algorithm>
#include <gtest/gtest.h>
#include <set>

namespace {

class ListSelectionTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Row 0 is the back record, which the summary leaves out.
        back = NewFolderRecord();
        list.push_back(back);
        for (int i = 0; i < 6; ++i) {
            TFileRecord* f = NewFileRecord(std::string("file") + char('a' + i));
            f->Size = 512;
            files.push_back(f);
            list.push_back(f);
        }
        folder = NewFolderRecord();
        folder->Size = int64_t(1024) * 10000;
        list.push_back(folder);
        // Notes every row the view asks about in asked; only row 3 gets a long text, which the
        // column-fitting test relies on.
        view.OnVMGetItemInfo = [this](TExtListView*, int item, int, int mask, int&, int&, int&,
                                      int&, QString& text) {
            asked.insert(item);
            if (mask & vmText)
                text = item == 3 ? QStringLiteral("a rather long text in row three")
                                 : QStringLiteral("x");
        };
        view.SetColumns({{QStringLiteral("Name"), 50, Qt::AlignLeft}});
        view.SetItemCount(int(list.size()));
    }
    void TearDown() override {
        for (TFileRecord* f : files)
            FreeFileRecord(f);
        FreeFolderRecord(folder);
        FreeFolderRecord(back);
    }
    TExtListView view;
    TFolderRecord* back = nullptr;
    TFolderRecord* folder = nullptr;
    std::vector<TFileRecord*> files;
    std::vector<TItemHeader*> list;
    std::set<int> asked;
};

TEST_F(ListSelectionTest, SummaryCountsSelectedRowsWithoutTheBackRow) {
    // With nothing selected, and then with only the back row selected, the summary is an empty
    // string.
    EXPECT_EQ(GetSelectionSummary(view, list, back), QString());
    view.SelectRange(0, 0);
    EXPECT_EQ(GetSelectionSummary(view, list, back), QString());
    view.SelectRange(1, 1);
    // One file row gives the singular "item" and its 512 bytes.
    EXPECT_EQ(GetSelectionSummary(view, list, back), QStringLiteral("Selected: 1 item, 512 B"));
    view.SelectRange(2, 2);
    view.SelectRange(7, 7);
    EXPECT_EQ(GetSelectionSummary(view, list, back), QStringLiteral("Selected: 3 items, 2 kB"));
}

TEST_F(ListSelectionTest, SelectionFollowsTheRecordsOverAReorder) {
    view.SelectRange(2, 3);
    view.SelectRange(6, 6);
    view.FocusItem(3, false);
    TListSelectionMemory memory;
    // The selection is kept as records rather than row numbers, so RestoreListSelection can find
    // them after the rows move.
    SaveListSelection(view, list, memory);
    // Reverses every row but the back row; rows 2, 3 and 6 held files[1], files[2] and files[5],
    // and focus was on files[2].
    std::reverse(list.begin() + 1, list.end());
    RestoreListSelection(view, list, memory);
    std::vector<TItemHeader*> selected;
    view.ForEachSelectedRange([&](int first, int last) {
        for (int row = first; row <= last; ++row)
            selected.push_back(list[size_t(row)]);
    });
    std::sort(selected.begin(), selected.end());
    std::vector<TItemHeader*> expected{files[1], files[2], files[5]};
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(selected, expected);
    EXPECT_EQ(list[size_t(view.GetFocusedIndex())], files[2]);
    // Restoring empties the memory: no selected records and no focused record remain.
    EXPECT_TRUE(memory.Selected.empty());
    EXPECT_EQ(memory.Focused, nullptr);
}

TEST_F(ListSelectionTest, SetupListColumnsFitsVisibleTexts) {
    view.resize(300, 400);
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    // Width -1 asks SetupListColumns to fit the column to the visible texts; row 3's long text
    // makes it wider than 100 pixels, and the right alignment reaches the model's header data.
    view.SetColumn(0, {QStringLiteral("Name"), -1, Qt::AlignRight});
    SetupListColumns(view);
    EXPECT_GT(view.ColumnWidth(0), 100);
    EXPECT_EQ(view.Columns()[0].Width, -1); // the fitting mode stays for the next time
    EXPECT_EQ(
        view.Model()->headerData(0, Qt::Horizontal, Qt::TextAlignmentRole).value<Qt::Alignment>() &
            Qt::AlignRight,
        Qt::AlignRight);
}

} // namespace
