#include "settings/OptionsEditing.h"
#include "support/TestFiles.h"

#include <QFile>
#include <QString>

#include <gtest/gtest.h>

namespace {

// A layout in short form: "1 | 2 # 3": buttons by Tag, "|" a separator,
// "#" the divider.
std::vector<TToolbarEntry> Layout(const QString& text) {
    std::vector<TToolbarEntry> entries;
    for (const QString& word : text.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
        if (word == QLatin1String("|"))
            entries.push_back({tekSeparator, 0});
        else if (word == QLatin1String("#"))
            entries.push_back({tekDivider, 0});
        else
            entries.push_back({tekButton, uint8_t(word.toInt())});
    }
    return entries;
}

QString Text(const std::vector<TToolbarEntry>& entries) {
    QStringList words;
    for (const TToolbarEntry& e : entries)
        words << (e.Kind == tekSeparator ? QStringLiteral("|")
                  : e.Kind == tekDivider ? QStringLiteral("#")
                                         : QString::number(e.Tag));
    return words.join(QLatin1Char(' '));
}

std::vector<bool> Marks(const QString& marks) {
    std::vector<bool> selected;
    for (QChar c : marks)
        selected.push_back(c == u'x');
    return selected;
}

} // namespace

TEST(MoveSelectedTest, EntriesMoveOnePlaceAndBlocksKeepTheirOrder) {
    struct Case {
        const char* selected;
        int step;
        const char* items;
        const char* after;
    } cases[] = {
        {"..x..", -1, "ACBDE", ".x..."},
        {".x.x.", -1, "BADCE", "x.x.."},
        {"xx...", -1, "ABCDE", "xx..."}, // a block at the top stays as it is
        {"x.x..", -1, "ACBDE", "xx..."},
        {"...xx", +1, "ABCDE", "...xx"}, // a block at the bottom stays as it is
        {"..x.x", +1, "ABDCE", "...xx"},
        {".xx..", +1, "ADBCE", "..xx."},
        {".xx..", -1, "BCADE", "xx..."},
    };
    for (const Case& c : cases) {
        QStringList items{"A", "B", "C", "D", "E"};
        std::vector<bool> selected = Marks(QString::fromLatin1(c.selected));
        if (c.step < 0)
            MoveSelectedUp(items, selected);
        else
            MoveSelectedDown(items, selected);
        EXPECT_EQ(items.join(QString()), QString::fromLatin1(c.items)) << c.selected << c.step;
        EXPECT_EQ(selected, Marks(QString::fromLatin1(c.after))) << c.selected << c.step;
    }
}

TEST(ToolbarCustomiserTest, ButtonStatesFollowTheSelectedEntry) {
    // up, down, function (R remove, A add, - disabled), separator
    struct Case {
        int selected;
        bool up, down;
        char function;
        bool separator;
    } cases[] = {
        {0, false, true, 'R', false}, // the next entry is a separator
        {1, false, true, 'R', false}, // a separator second from the top cannot go up
        {2, true, true, 'R', true},    {3, true, false, 'R', false}, // just above the divider
        {4, false, false, '-', false},                               // the divider
        {5, false, false, 'A', false},                               // an unused button
    };
    for (const Case& c : cases) {
        TToolbarCustomiser t(Layout(QStringLiteral("1 | 2 3 # 4")));
        t.Selected = c.selected;
        EXPECT_EQ(t.CanMoveUp(), c.up) << c.selected;
        EXPECT_EQ(t.CanMoveDown(), c.down) << c.selected;
        EXPECT_EQ(!t.CanFunction() ? '-' : t.FunctionIsAdd() ? 'A' : 'R', c.function) << c.selected;
        EXPECT_EQ(t.CanAddSeparator(), c.separator) << c.selected;
    }
    // A separator just above the last used entry cannot go down past it.
    TToolbarCustomiser t(Layout(QStringLiteral("1 2 | 3 # 4")));
    t.Selected = 2;
    EXPECT_FALSE(t.CanMoveDown());
    EXPECT_TRUE(t.CanMoveUp());
}

TEST(ToolbarCustomiserTest, OperationsKeepTheToolbarWellFormed) {
    enum Op { Up, Down, Remove, Separator };
    struct Case {
        const char* layout;
        int selected;
        Op op;
        const char* after;
        int selectedAfter;
    } cases[] = {
        // Removing the first button takes the separator after it along.
        {"1 | 2 3 # 4", 0, Remove, "2 3 # 4 1", 0},
        // Removing the last used button leaves no separator before the divider.
        {"1 2 | 3 # 4", 3, Remove, "1 2 # 4 3", 1},
        // Removing between two separators leaves one.
        {"1 | 2 | 3 #", 2, Remove, "1 | 3 # 2", 2},
        {"1 | 2 3 #", 1, Remove, "1 2 3 #", 1},
        // Moving the last button up past its separator drops the separator.
        {"1 2 | 3 # 4", 3, Up, "1 2 3 # 4", 2},
        // Moving the first button down past a separator would start the bar with it.
        {"1 | 2 3 #", 0, Down, "1 2 3 #", 0},
        {"1 2 | 3 #", 1, Down, "1 | 2 3 #", 2},
        {"1 2 | 3 4 #", 3, Up, "1 2 3 | 4 #", 2},
        {"1 2 3 #", 1, Up, "2 1 3 #", 0},
        {"1 2 3 #", 1, Down, "1 3 2 #", 2},
        {"1 2 3 # 4", 0, Separator, "1 | 2 3 # 4", 0},
    };
    for (const Case& c : cases) {
        TToolbarCustomiser t(Layout(QString::fromLatin1(c.layout)));
        t.Selected = c.selected;
        switch (c.op) {
        case Up:
            t.Move(-1);
            break;
        case Down:
            t.Move(+1);
            break;
        case Remove:
            t.Function();
            break;
        case Separator:
            t.AddSeparator();
            break;
        }
        EXPECT_EQ(Text(t.Entries()), QString::fromLatin1(c.after)) << c.layout << " op " << c.op;
        EXPECT_EQ(t.Selected, c.selectedAfter) << c.layout << " op " << c.op;
        EXPECT_EQ(t.Entries()[size_t(t.DividerIndex())].Kind, tekDivider) << c.layout;
    }
}

TEST(ToolbarCustomiserTest, AnUnusedButtonIsInsertedWhereTheUserPoints) {
    TToolbarCustomiser t(Layout(QStringLiteral("1 2 # 3 4")));
    t.Selected = 4;
    t.Function();
    ASSERT_TRUE(t.InsertMode());
    EXPECT_EQ(t.InsertSource(), 4);
    EXPECT_EQ(t.Selected, 2); // after the last used entry
    t.Selected = 3;           // below the divider: no place
    EXPECT_FALSE(t.InsertAtSelected());
    EXPECT_TRUE(t.InsertMode());
    t.Selected = 1;
    EXPECT_TRUE(t.InsertAtSelected());
    EXPECT_FALSE(t.InsertMode());
    EXPECT_EQ(Text(t.Entries()), QStringLiteral("1 4 2 # 3"));
    EXPECT_EQ(t.DividerIndex(), 3);

    // Leaving insert mode changes nothing.
    t.Selected = 4;
    t.BeginInsert();
    t.Selected = 1;
    t.CancelInsert();
    EXPECT_FALSE(t.InsertMode());
    EXPECT_EQ(t.Selected, 4);
    EXPECT_EQ(Text(t.Entries()), QStringLiteral("1 4 2 # 3"));
}

TEST(AutoloadListedTest, SameRealPathCountsWithCase) {
    TTestDir dir;
    const QString file = dir.File(QStringLiteral("Cat.ctf"));
    QFile(file).open(QIODevice::WriteOnly);
    const QString link = dir.File(QStringLiteral("Link.ctf"));
    QFile::link(file, link);
    const QStringList list{file};
    EXPECT_TRUE(AutoloadListed(list, file));
    EXPECT_TRUE(AutoloadListed(list, dir.File(QStringLiteral("sub/../Cat.ctf"))));
    EXPECT_TRUE(AutoloadListed(list, link));
    EXPECT_FALSE(AutoloadListed(list, dir.File(QStringLiteral("cat.ctf"))));
    EXPECT_FALSE(AutoloadListed(list, dir.File(QStringLiteral("Other.ctf"))));
}
