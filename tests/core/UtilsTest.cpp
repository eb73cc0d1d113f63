/*
 * Exercises the core utility functions through table-driven cases that print the failing input
 * with each check. Small scoped helpers set up shared state and undo it on destruction:
 * TLocaleScope swaps the default QLocale, and TScriptedKeys registers itself as the key state
 * polled during the cancellable sort. Support helpers script message-box answers, fix the clock,
 * make a temporary folder and set the time zone. The ItemPathTest fixture builds a catalog tree
 * whose nodes and records point at each other, so the path and name functions can walk it. Several
 * tests call a function twice, or through two overloads, and check that both give one answer.
 */
#include "core/Utils.h"

#include "core/TreeNode.h"
#include "platform/Seams.h"
#include "support/FixedClock.h"
#include "support/ScriptedMessages.h"
#include "support/TestFiles.h"
#include "support/TimeZoneScope.h"

#include <QFileInfo>
#include <QLocale>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <ctime>
#include <optional>
#include <random>
#include <sys/stat.h>

namespace {

// Sets the default locale for one test.
class TLocaleScope {
public:
    // m_old is default-constructed before this body runs, and a default QLocale is the current
    // default locale, so the old default is captured before it is replaced.
    explicit TLocaleScope(const QLocale& locale) { QLocale::setDefault(locale); }
    // Runs when the test body leaves, including after a failed assertion, so later tests see the
    // default that was in place before.
    ~TLocaleScope() { QLocale::setDefault(m_old); }

private:
    QLocale m_old;
};

} // namespace

TEST(FormatSize, Table) {
    // The C locale makes '.' the decimal separator in the expected texts. The table shows the
    // rule: values below 1024 are whole bytes. Larger values are divided by 1024 per unit up to TB
    // and keep three significant digits, cut rather than rounded, with no fraction only when it is
    // zero. For example 1127 / 1024 = 1.1005... gives "1.10 kB", and 2047 gives "1.99 kB".
    TLocaleScope c(QLocale::c());
    const struct {
        double value;
        const char* text;
    } cases[] = {
        {0, "0 B"},
        {1, "1 B"},
        {1023, "1023 B"},
        {1024, "1 kB"}, // no decimals when the fraction is 0
        {1536, "1.5 kB"},
        {1127, "1.10 kB"}, // 1.1005859375: cut, not rounded
        {2047, "1.99 kB"}, // 1.999..., not 2.00
        {12.5 * 1024, "12.5 kB"},
        {99.99 * 1024, "99.9 kB"},
        {100.5 * 1024, "100 kB"}, // three digits: no fraction
        {10485760, "10 MB"},
        {1073741824.0 * 3.25, "3.25 GB"},
        {1099511627776.0, "1 TB"},
        {1099511627776.0 * 2048, "2048 TB"}, // no unit beyond TB
    };
    for (const auto& t : cases)
        EXPECT_EQ(FormatSize(t.value), QString::fromLatin1(t.text)) << t.value;
}

TEST(FormatSize, UsesTheLocalesDecimalSeparator) {
    // Only the separator follows the locale; the digits and the unit texts stay the same.
    TLocaleScope german(QLocale(QLocale::German, QLocale::Germany));
    EXPECT_EQ(FormatSize(1536), "1,5 kB");
    EXPECT_EQ(FormatSize(1127), "1,10 kB");
}

// A catalog with one disk and folders A/B, A/ARC.ZIP/SUB as records on nodes.
class ItemPathTest : public ::testing::Test {
public:
    // Builds Catalog > Disk 1 > A > {B, ARC.ZIP > SUB} plus Disk 1 > TOP.ZIP. The catalog and disk
    // records are only attached as node data, while AddFolder also points each folder record back
    // at its node.
    void SetUp() override {
        catalog = NewCatalogRecord();
        disk = NewDiskRecord();
        catalogNode = tree.AddChild(nullptr, "Catalog", catalog);
        diskNode = tree.AddChild(catalogNode, "Disk 1", disk);
        a = AddFolder(diskNode, "A");
        b = AddFolder(a, "B");
        arc = AddFolder(a, "ARC.ZIP", kfArchive);
        sub = AddFolder(arc, "SUB", kfArchive);
        topArc = AddFolder(diskNode, "TOP.ZIP", kfArchive);
        // The file record gets no node of its own; its Node is folder B.
        file = NewFileRecord("F.TXT");
        file->Node = b;
    }
    // Frees every record made in SetUp exactly once; the nodes stay with the tree member.
    void TearDown() override {
        FreeFileRecord(file);
        for (auto* f : folders)
            FreeFolderRecord(f);
        FreeDiskRecord(disk);
        FreeCatalogRecord(catalog);
    }
    TTreeNode* AddFolder(TTreeNode* parent, const char* name, uint8_t flags = 0) {
        // The flags are ORed onto what NewFolderRecord set, and the record is kept in folders for
        // TearDown. Record and node are linked both ways, so path code can get from either one to
        // the other.
        TFolderRecord* r = NewFolderRecord();
        r->KindFlags |= flags;
        folders.push_back(r);
        TTreeNode* node = tree.AddChild(parent, name, r);
        r->Node = node;
        return node;
    }
    // Valid only for nodes whose Data is a TFolderRecord, as AddFolder makes them; the catalog and
    // disk nodes hold other record types.
    static TFolderRecord* Folder(TTreeNode* node) {
        return static_cast<TFolderRecord*>(node->Data);
    }

    TTreeNodes tree;
    TCatalogRecord* catalog;
    TDiskRecord* disk;
    TFileRecord* file;
    std::vector<TFolderRecord*> folders;
    TTreeNode *catalogNode, *diskNode, *a, *b, *arc, *sub, *topArc;
};

TEST_F(ItemPathTest, Paths) {
    // The table stores pointers to fixture members because the node pointers exist only after
    // SetUp; each case reads its node through this->*node. The catalog node yields an empty path
    // and the disk node "/". With includeArchive false, an archive node's own name is left out, so
    // SUB gives "/A/ARC.ZIP" and TOP.ZIP gives "/".
    const struct {
        TTreeNode* ItemPathTest::*node;
        bool includeArchive;
        const char* path;
    } cases[] = {
        {&ItemPathTest::catalogNode, true, ""},
        {&ItemPathTest::diskNode, true, "/"},
        {&ItemPathTest::a, true, "/A"},
        {&ItemPathTest::b, false, "/A/B"},
        {&ItemPathTest::arc, true, "/A/ARC.ZIP"},
        {&ItemPathTest::arc, false, "/A"},
        {&ItemPathTest::sub, true, "/A/ARC.ZIP/SUB"},
        {&ItemPathTest::sub, false, "/A/ARC.ZIP"},
        {&ItemPathTest::topArc, false, "/"},
    };
    // Twice: the second round answers from CachedPath.
    for (int round = 0; round < 2; ++round)
        for (const auto& t : cases)
            EXPECT_EQ(GetItemPath(this->*t.node, t.includeArchive, true), t.path)
                << (this->*t.node)->Text() << " round " << round;
    // After both rounds the cache holds the full path with archive names, even though the last
    // request for SUB left its own name out.
    EXPECT_STREQ(Folder(sub)->CachedPath, "/A/ARC.ZIP/SUB");
    EXPECT_STREQ(Folder(arc)->CachedPath, "/A/ARC.ZIP");
    // A null node yields an empty path rather than failing.
    EXPECT_EQ(GetItemPath(nullptr, true, true), "");
    // ItemName works on a file record and on a folder record alike.
    EXPECT_EQ(ItemName(file), "F.TXT");
    EXPECT_EQ(ItemName(Folder(b)), "B");
}

TEST_F(ItemPathTest, VirtualDiskStartsAtItsRoot) {
    // With kfVirtual set and the third argument true, VirtualRoot goes in front of the
    // disk-relative path. A trailing slash on the root is not doubled, so "/Data/" and "/Data"
    // both give "/Data/A/B".
    disk->KindFlags |= kfVirtual;
    for (const char* root : {"/Data/", "/Data"}) {
        SetRecordText(disk->VirtualRoot, root);
        EXPECT_EQ(GetItemPath(b, true, true), "/Data/A/B") << root;
        EXPECT_EQ(GetItemPath(diskNode, true, true), "/Data") << root;
        // With the third argument false, the root is left out even on a virtual disk.
        EXPECT_EQ(GetItemPath(b, true, false), "/A/B") << root;
        EXPECT_EQ(GetItemPath(topArc, false, true), "/Data") << root;
    }
    // A root of "/" adds nothing, so paths look as they do on a plain disk.
    SetRecordText(disk->VirtualRoot, "/");
    EXPECT_EQ(GetItemPath(diskNode, true, true), "/");
    EXPECT_EQ(GetItemPath(b, true, true), "/A/B");
    // Without the virtual flag the root is not used.
    SetRecordText(disk->VirtualRoot, "/Data/");
    // The cast keeps the inverted mask in eight bits for the uint8_t field.
    disk->KindFlags &= uint8_t(~kfVirtual);
    EXPECT_EQ(GetItemPath(b, true, true), "/A/B");
}

// ---------------------------------------------------------------------------
// The cancellable sort

namespace {

// Key is all the comparison sees, and Order keeps the creation index. The tests compare pointer
// order, so items with equal keys show whether the sort kept them stable.
struct TItem {
    int Key;
    int Order;
};

// Gives -1, 0 or 1 by comparing rather than subtracting, so no int keys can overflow; keys 3 and 5
// give 0 - 1 = -1.
int CompareKeys(const TItem* a, const TItem* b) {
    return (a->Key > b->Key) - (a->Key < b->Key);
}

std::vector<TItem*> MakeItems(std::vector<TItem>& storage, int count, int distinctKeys) {
    // A fixed seed makes every run produce the same keys.
    std::mt19937 random(42);
    // Storage is sized once before any pointer is taken, because growing it later would move the
    // items under the pointers. distinctKeys must be at least 1, since it is used as a modulus.
    storage.resize(size_t(count));
    std::vector<TItem*> list;
    for (int i = 0; i < count; ++i) {
        storage[size_t(i)] = {int(random() % unsigned(distinctKeys)), i};
        list.push_back(&storage[size_t(i)]);
    }
    return list;
}

// Esc is down at the downAt-th look at the key, and up otherwise.
class TScriptedKeys final : public TKeyState {
public:
    // Registers itself through SetKeyState for its lifetime and clears the registration on
    // destruction.
    explicit TScriptedKeys(int downAt) : m_downAt(downAt) { SetKeyState(this); }
    ~TScriptedKeys() override { SetKeyState(nullptr); }
    // Calls counts every poll. Esc reads as down on exactly the downAt-th poll, so the sort sees
    // one press and then a released key.
    bool EscapeDown() override { return ++Calls == m_downAt; }
    int Calls = 0;

private:
    int m_downAt;
};

} // namespace

TEST(SortListCancellable, SameOrderAsStableSort) {
    // The sizes include 0 and 1, the values on each side of 16, and a large list.
    for (int count : {0, 1, 2, 15, 16, 17, 100, 4097, 1'000'000}) {
        std::vector<TItem> storage;
        // With count / 50 distinct keys, 100 items get 2 keys of about 50 items each. Equal keys
        // are common, so any unstable step changes the order.
        std::vector<TItem*> list = MakeItems(storage, count, std::max(1, count / 50));
        std::vector<TItem*> expected = list;
        std::stable_sort(expected.begin(), expected.end(),
                         [](const TItem* a, const TItem* b) { return CompareKeys(a, b) < 0; });
        int prepared = 0;
        // The prepare callback must run exactly once per call, even for an empty list, and the
        // call returns true when it is not cancelled.
        EXPECT_TRUE(SortListCancellable(list, CompareKeys, [&] { ++prepared; }));
        EXPECT_EQ(prepared, 1);
        EXPECT_TRUE(list == expected) << count;
    }
}

TEST(SortListCancellable, PresortedAndReversedInput) {
    std::vector<TItem> storage(5000);
    std::vector<TItem*> list;
    for (int i = 0; i < 5000; ++i) {
        // Keys fall as i rises, in runs of three equal keys (i = 0, 1, 2 give 1666; i = 3 gives
        // 1665). The input is reversed, yet stable sorting must keep each run in its original
        // order.
        storage[size_t(i)] = {(5000 - i) / 3, i};
        list.push_back(&storage[size_t(i)]);
    }
    std::vector<TItem*> expected = list;
    std::stable_sort(expected.begin(), expected.end(),
                     [](const TItem* a, const TItem* b) { return a->Key < b->Key; });
    ASSERT_TRUE(SortListCancellable(list, CompareKeys));
    EXPECT_TRUE(list == expected);
    // Sorting the already sorted result again must leave it unchanged.
    ASSERT_TRUE(SortListCancellable(list, CompareKeys));
    EXPECT_TRUE(list == expected);
}

TEST(SortListCancellable, EscAndYesLeaveASortedPrefixAndTheRestAsItWas) {
    // Each downAt makes Esc show up at a different poll, so the cancellation lands at a different
    // point of the sort.
    for (int downAt : {2, 5, 12}) {
        std::vector<TItem> storage;
        std::vector<TItem*> list = MakeItems(storage, 10'000, 300);
        const std::vector<TItem*> original = list;
        TScriptedKeys keys(downAt);
        TScriptedMessages messages;
        // mrYes agrees to cancel, so the call returns false and keeps the partial result.
        messages.Answer(mrYes);
        EXPECT_FALSE(SortListCancellable(list, CompareKeys));

        ASSERT_EQ(messages.Shown().size(), 1u);
        const TMessageRequest& box = messages.Shown()[0];
        EXPECT_EQ(box.Text, "Sorting was temporarily halted by user.\rWould you like to cancel "
                            "sort and proceed with partial results?");
        EXPECT_EQ(box.Caption, "Cancel sort");
        EXPECT_EQ(box.Icon, TMsgIcon::Question);
        EXPECT_EQ(box.Buttons, unsigned(mbYesNo));

        // The list is the first p entries of the old order, sorted stably,
        // then the others untouched, for some p short of the whole list.
        size_t untouchedFrom = list.size();
        // untouchedFrom is where the tail that still equals the original begins; scanning back
        // from the end stops at the first entry that moved.
        while (untouchedFrom > 0 && list[untouchedFrom - 1] == original[untouchedFrom - 1])
            --untouchedFrom;
        // sortedTo is the length of the longest sorted prefix.
        const size_t sortedTo = size_t(
            std::is_sorted_until(list.begin(), list.end(),
                                 [](const TItem* a, const TItem* b) { return a->Key < b->Key; }) -
            list.begin());
        bool found = false;
        // A valid split p needs an untouched tail and a sorted head, so only p from untouchedFrom
        // to sortedTo has to be tried. Keeping p below list.size() requires the sort to have
        // stopped short. For example, if the last 9000 of 10000 entries are untouched and the
        // first 1200 are sorted, only p in 1000..1200 is tried.
        for (size_t p = untouchedFrom; p <= sortedTo && p < list.size() && !found; ++p) {
            std::vector<TItem*> prefix(original.begin(), original.begin() + long(p));
            std::stable_sort(prefix.begin(), prefix.end(),
                             [](const TItem* a, const TItem* b) { return a->Key < b->Key; });
            found = std::equal(prefix.begin(), prefix.end(), list.begin());
            if (found) {
                // A matching split must cover at least 16 entries.
                EXPECT_GE(p, 16u) << downAt;
            }
        }
        EXPECT_TRUE(found) << "downAt " << downAt << " untouched from " << untouchedFrom
                           << " sorted to " << sortedTo;
    }
}

TEST(SortListCancellable, EscAndNoSortsToTheEnd) {
    std::vector<TItem> storage;
    std::vector<TItem*> list = MakeItems(storage, 50'000, 1000);
    std::vector<TItem*> expected = list;
    std::stable_sort(expected.begin(), expected.end(),
                     [](const TItem* a, const TItem* b) { return a->Key < b->Key; });
    // Esc comes on the fourth poll, and then mrNo declines to cancel. The sort therefore runs on
    // and must return true with the full stable order.
    TScriptedKeys keys(4);
    TScriptedMessages messages;
    messages.Answer(mrNo);
    EXPECT_TRUE(SortListCancellable(list, CompareKeys));
    EXPECT_EQ(messages.Shown().size(), 1u);
    EXPECT_GT(keys.Calls, 10); // it kept looking at the key afterwards
    EXPECT_TRUE(list == expected);
}

TEST(ReverseList, KeepsTheBackEntryFirst) {
    std::vector<int> list{0, 1, 2, 3};
    // The front entry 0 matches the predicate and stays in place while the rest is reversed;
    // ReverseList without a predicate then reverses all four.
    ReverseList<int>(list, [](const int& v) { return v == 0; });
    EXPECT_EQ(list, (std::vector<int>{0, 3, 2, 1}));
    ReverseList(list);
    EXPECT_EQ(list, (std::vector<int>{1, 2, 3, 0}));
    std::vector<int> empty;
    ReverseList<int>(empty, [](const int&) { return true; });
    EXPECT_TRUE(empty.empty());
}

// ---------------------------------------------------------------------------
// Masks and names

TEST(MatchesWildcard, Table) {
    // Each case runs through both the std::string_view and the QString overload, which must agree.
    // The name is upper-cased before matching but the mask is not, so a lower-case mask letter
    // never matches. A name without a dot matches a "*." part as though it ended in a dot, which
    // is why "README" matches both "*." and "*.*".
    const struct {
        const char* name;
        const char* mask;
        bool match;
    } cases[] = {
        {"README", "*.*", true}, // no extension matches "*.*"
        {"README", "*.", true},
        {"README.TXT", "*.", false},
        {"README", "*.TXT", false},
        {"readme.txt", "*.TXT", true},  // the name is compared in upper case
        {"readme.txt", "*.txt", false}, // the mask is not
        {"A.B.TXT", "*.TXT", true},     // needs backtracking
        {"A.B.TXT", "*.B.*", true},
        {"FILE1.ZIP", "FILE?.ZIP", true},
        {"FILE.ZIP", "FILE?.ZIP", false},
        {"FILE12.ZIP", "FILE?.ZIP", false},
        {"ABC", "*", true},
        {"", "*", true},
        {"", "*.*", true},
        {"", "?", false},
        {"", "", true},
        {"A", "", false},
        {"ABC", "A*C", true},
        {"ABCC", "A*C", true},
        {"ABCD", "A*C", false},
        {"AXBXC", "*X*X*", true},
        {"AXB", "*X*X*", false},
        {"MISSISSIPPI", "M*ISS*PI", true},
        {"MISSISSIPPI", "M*ISS*PPP", false},
        {"ABC", "?*", true},
        {"ABC", "???", true},
        {"ABC", "????", false},
        {"AB", "AB.*", false}, // no "*" before the dot: no added dot
        {"ÄPFEL.TXT", "Ä*.TXT", true},
        {"äpfel", "?PFEL", true},
        {"äpfel", "ÄPFEL.*", false},
        {"äpfel", "ÄPFEL*.*", true},
    };
    for (const auto& t : cases) {
        EXPECT_EQ(MatchesWildcard(std::string_view(t.name), std::string_view(t.mask)), t.match)
            << t.name << " " << t.mask;
        EXPECT_EQ(MatchesWildcard(QString::fromUtf8(t.name), QString::fromUtf8(t.mask)), t.match)
            << t.name << " " << t.mask;
    }
}

TEST(MatchesWildcard, NoBlowUpOnManyStars) {
    // The mask has sixteen stars and the 2000-letter name has no B. Retrying every length for each
    // star would take far too long, so the test only finishes if the matcher avoids such retries.
    // Adding the B must still give a match.
    const std::string name(2000, 'A');
    const std::string mask = "*A*A*A*A*A*A*A*A*A*A*A*A*A*A*A*A*B";
    EXPECT_FALSE(MatchesWildcard(std::string_view(name), std::string_view(mask)));
    EXPECT_TRUE(MatchesWildcard(std::string_view(name + "B"), std::string_view(mask)));
}

namespace {

// Plain recursive reference for short texts: "*" any run, "?" any one.
bool ReferenceMatch(std::string_view name, std::string_view mask) {
    // An empty mask matches only an empty name. A star either matches nothing or consumes one name
    // character and stays; this is exponential, but names here have at most seven characters.
    if (mask.empty()) return name.empty();
    if (mask[0] == '*')
        return ReferenceMatch(name, mask.substr(1)) ||
               (!name.empty() && ReferenceMatch(name.substr(1), mask));
    return !name.empty() && (mask[0] == '?' || mask[0] == name[0]) &&
           ReferenceMatch(name.substr(1), mask.substr(1));
}

} // namespace

TEST(MatchesWildcard, AgreesWithAReferenceOnRandomMasks) {
    std::mt19937 random(3);
    // Only upper-case letters appear, so the matcher's upper-casing of the name changes nothing
    // and the plain reference stays comparable.
    const char nameChars[] = "AB.";
    const char maskChars[] = "AB.*?";
    for (int i = 0; i < 20000; ++i) {
        std::string name, mask;
        // random() % 8 gives names of 0 to 7 characters; masks get 0 to 6.
        for (unsigned n = random() % 8; n > 0; --n)
            name += nameChars[random() % 3];
        for (unsigned n = random() % 7; n > 0; --n)
            mask += maskChars[random() % 5];
        // A name without "." ends in "." for masks with "*." in them.
        std::string reference = name;
        if (name.find('.') == std::string::npos && mask.find("*.") != std::string::npos)
            reference += '.';
        // ASSERT stops at the first disagreement, so a single failing pair is printed.
        ASSERT_EQ(MatchesWildcard(std::string_view(name), std::string_view(mask)),
                  ReferenceMatch(reference, mask))
            << name << " " << mask;
    }
}

TEST(CleanMask, Table) {
    // The table shows the rules: ',', '/' and '\' are removed, and a run of stars becomes one
    // star. A '?' right after a star is dropped, but one before it stays, and the result is false
    // when nothing is left. "*,*" loses the comma, and then its stars merge into "*".
    const struct {
        const char* in;
        const char* out;
        bool ok;
    } cases[] = {
        {"*.TXT", "*.TXT", true},   {"**.TXT", "*.TXT", true},
        {"*?X", "*X", true},        {"***?", "*", true},
        {"A,B/C\\D", "ABCD", true}, {"*,*", "*", true},
        {",/\\", "", false},        {"", "", false},
        {"?*", "?*", true},
    };
    for (const auto& t : cases) {
        QString mask = QString::fromLatin1(t.in);
        EXPECT_EQ(CleanMask(mask), t.ok) << t.in;
        EXPECT_EQ(mask, QString::fromLatin1(t.out)) << t.in;
    }
}

TEST(MakeUniqueDiskName, NumbersClashingNames) {
    // "Photos" under another root node does not clash with the catalog's names.
    TTreeNodes tree;
    TTreeNode* catalog = tree.AddChild(nullptr, "Catalog");
    TTreeNode* backup = tree.AddChild(catalog, "Backup");
    tree.AddChild(catalog, "Backup (2)");
    tree.AddChild(catalog, "My Photos");
    tree.AddChild(tree.AddChild(nullptr, "Other"), "Photos");

    // The node is either the catalog, for a new name, or an existing disk, which is left out of
    // the clash check. A numeric " (n)" suffix above 1 is stripped first, so "Backup (7)" becomes
    // "Backup". That clashes with Backup and Backup (2), so it gets the first free number, 3.
    // Renaming the "Backup (2)" disk to "Backup" gives "Backup (2)", because only its sibling
    // clashes.
    const struct {
        const TTreeNode* node;
        const char* name;
        const char* result;
    } cases[] = {
        {catalog, "Backup", "Backup (3)"},
        {catalog, "Backup (2)", "Backup (3)"}, // the suffix is stripped first
        {catalog, "Backup (7)", "Backup (3)"},
        {catalog, "Backup (1)", "Backup (1)"}, // 1 is no suffix
        {catalog, "Photos", "Photos"},         // whole names: "My Photos" is no clash
        {catalog, "Backup (x)", "Backup (x)"},
        {backup, "Backup", "Backup"}, // the disk itself does not clash
        {backup->GetNextSibling(), "Backup", "Backup (2)"},
        {catalog, "New", "New"},
    };
    for (const auto& t : cases)
        EXPECT_EQ(MakeUniqueDiskName(t.node, t.name), t.result) << t.name;
    // A count of 1 leaves the name bare, matching the rule that "(1)" is no suffix.
    EXPECT_EQ(NumberSuffix("Disk", 1), "Disk");
    EXPECT_EQ(NumberSuffix("Disk", 12), "Disk (12)");
}

TEST(FindNextByPrefix, WrapsAndIgnoresCase) {
    std::vector<std::string> names{"alpha", "Beta", "bravo", "Ärger", "gamma"};
    auto nameOf = [](const std::string& s) { return std::string_view(s); };
    // The search starts at the given index, wraps past the end and compares case-insensitively,
    // including "ä" against "Ä". It gives -1 when no name starts with the prefix, and an empty
    // prefix matches at the start index itself.
    EXPECT_EQ(FindNextByPrefix(names, "b", 0, nameOf), 1);
    EXPECT_EQ(FindNextByPrefix(names, "B", 2, nameOf), 2);
    EXPECT_EQ(FindNextByPrefix(names, "BR", 3, nameOf), 2); // wraps
    EXPECT_EQ(FindNextByPrefix(names, "ä", 0, nameOf), 3);
    EXPECT_EQ(FindNextByPrefix(names, "z", 0, nameOf), -1);
    EXPECT_EQ(FindNextByPrefix(names, "", 4, nameOf), 4);
    EXPECT_EQ(FindNextByPrefix(names, "gamma!", 0, nameOf), -1);
    // A start past the end begins at index 0.
    EXPECT_EQ(FindNextByPrefix(names, "a", 99, nameOf), 0); // out of range starts at 0
    EXPECT_EQ(FindNextByPrefix(std::vector<std::string>{}, "a", 0, nameOf), -1);

    // Catalog records: file names and node texts.
    TTreeNodes tree;
    // In the record overload the folder is found by its node text "Docs", so "doc" finds index 1
    // before DOCUMENT.TXT.
    TFolderRecord* folder = NewFolderRecord();
    folder->Node = tree.AddChild(nullptr, "Docs", folder);
    TFileRecord* f1 = NewFileRecord("data.bin");
    TFileRecord* f2 = NewFileRecord("DOCUMENT.TXT");
    std::vector<TItemHeader*> list{f1, folder, f2};
    EXPECT_EQ(FindNextByPrefix(list, "doc", 0), 1);
    EXPECT_EQ(FindNextByPrefix(list, "docu", 0), 2);
    EXPECT_EQ(FindNextByPrefix(list, "D", 2), 2);
    // The records are freed by hand; the folder's node stays with the tree.
    FreeFileRecord(f1);
    FreeFileRecord(f2);
    FreeFolderRecord(folder);
}

// ---------------------------------------------------------------------------
// DOS date-times

TEST(DosDateTime, PackAndValidity) {
    // Seconds are stored in two-second steps, so 21 unpacks as 20. Years before 1980 clamp to
    // MinDosDateTime and years past the range clamp to MaxDosDateTime, while an impossible month
    // packs as 0.
    const uint32_t v = PackDosDateTime({2023, 11, 14, 22, 13, 21});
    const TDosDateTime t = UnpackDosDateTime(v);
    EXPECT_EQ(t.Year, 2023);
    EXPECT_EQ(t.Month, 11);
    EXPECT_EQ(t.Day, 14);
    EXPECT_EQ(t.Hour, 22);
    EXPECT_EQ(t.Minute, 13);
    EXPECT_EQ(t.Second, 20); // two-second steps
    EXPECT_TRUE(DosDateTimeValid(v));
    EXPECT_EQ(PackDosDateTime({1979, 5, 5, 1, 1, 1}), MinDosDateTime);
    EXPECT_EQ(PackDosDateTime({2200, 5, 5, 1, 1, 1}), MaxDosDateTime);
    EXPECT_EQ(PackDosDateTime({2000, 13, 5, 1, 1, 1}), 0u);

    // The hand-built values use the FAT layout: year - 1980 from bit 25, month from bit 21, day
    // from 16, hour from 11, minute from 5, and seconds / 2 in the low five bits. So 30 there
    // means 60 seconds. Every case must agree across the three checks below.
    const struct {
        uint32_t value;
        bool valid;
    } cases[] = {
        {0, false}, // day and month 0
        {MinDosDateTime, true},
        {MaxDosDateTime, true},
        {PackDosDateTime({2000, 2, 29, 0, 0, 0}), true},
        {(uint32_t(2001 - 1980) << 25) | (2u << 21) | (29u << 16), false}, // no 29 Feb 2001
        {(uint32_t(20) << 25) | (4u << 21) | (31u << 16), false},          // 31 April
        {MinDosDateTime | (24u << 11), false},                             // hour 24
        {MinDosDateTime | (60u << 5), false},                              // minute 60
        {MinDosDateTime | 30u, false},                                     // second 60
    };
    for (const auto& c : cases) {
        EXPECT_EQ(DosDateTimeValid(c.value), c.valid) << std::hex << c.value;
        EXPECT_EQ(DosDateTimeToQDateTime(c.value).isValid(), c.valid) << std::hex << c.value;
        EXPECT_EQ(DosDateTimeToUnix(c.value).has_value(), c.valid) << std::hex << c.value;
    }
}

TEST(DosDateTime, FromUnixTimeIsLocalAndClamped) {
    // Round trip through local time, seconds cut to even ones.
    for (int64_t t : {int64_t(1'700'000'001), int64_t(946'684'800), int64_t(1'234'567'890)}) {
        const uint32_t dos = FileTimeToDosDateTime(t);
        const std::optional<int64_t> back = DosDateTimeToUnix(dos);
        ASSERT_TRUE(back.has_value()) << t;
        EXPECT_EQ(*back, t - t % 2) << t;
        EXPECT_EQ(DosDateTimeToQDateTime(dos), QDateTime::fromSecsSinceEpoch(t - t % 2));
    }
    // Time 0 is in 1970, before the DOS range. All times before the range, down to INT64_MIN,
    // clamp to MinDosDateTime, and all times after it, up to INT64_MAX, clamp to MaxDosDateTime.
    EXPECT_EQ(FileTimeToDosDateTime(0), MinDosDateTime);
    EXPECT_EQ(FileTimeToDosDateTime(-5'000'000'000LL), MinDosDateTime);
    EXPECT_EQ(FileTimeToDosDateTime(100'000'000'000LL), MaxDosDateTime);
    EXPECT_EQ(FileTimeToDosDateTime(INT64_MAX), MaxDosDateTime);
    EXPECT_EQ(FileTimeToDosDateTime(INT64_MIN), MinDosDateTime);
}

TEST(DosDateTime, DaylightSavingEdges) {
    // The zone data file decides whether the zone can be set; without it the test is skipped
    // rather than failed.
    if (!QFileInfo::exists("/usr/share/zoneinfo/Europe/Berlin"))
        GTEST_SKIP() << "no time zone data here";
    // Sets the local zone for this test only.
    TTimeZoneScope berlin("Europe/Berlin");
    // Summer time: local is two hours ahead of UTC.
    EXPECT_EQ(FileTimeToDosDateTime(1'688'205'600), PackDosDateTime({2023, 7, 1, 12, 0, 0}));
    // 02:30 on the night the clocks go back happens twice; both map to it.
    const uint32_t twice = PackDosDateTime({2023, 10, 29, 2, 30, 0});
    // 1'698'539'400 is 00:30 UTC, which is 02:30 summer time. One hour later, 01:30 UTC is 02:30
    // winter time, so both instants give the same DOS value.
    EXPECT_EQ(FileTimeToDosDateTime(1'698'539'400), twice);
    EXPECT_EQ(FileTimeToDosDateTime(1'698'543'000), twice);
    // 02:30 on the night the clocks go forward never happens on a clock
    // here, but a DOS clock may have written it: still a valid date, and
    // both conversions agree on the moment.
    const uint32_t gap = PackDosDateTime({2023, 3, 26, 2, 30, 0});
    // Both the repeated and the skipped local time must be valid and must give the same instant
    // through DosDateTimeToUnix and DosDateTimeToQDateTime.
    for (uint32_t value : {twice, gap}) {
        ASSERT_TRUE(DosDateTimeValid(value));
        const std::optional<int64_t> unix = DosDateTimeToUnix(value);
        ASSERT_TRUE(unix.has_value());
        const QDateTime local = DosDateTimeToQDateTime(value);
        ASSERT_TRUE(local.isValid()) << std::hex << value;
        EXPECT_EQ(local.toSecsSinceEpoch(), *unix) << std::hex << value;
    }
    // The text shows the stored fields, so the skipped hour prints as 02:30 and is not moved.
    EXPECT_EQ(FileDateToText(gap, "yyyy-MM-dd hh:mm"), "2023-03-26 02:30");
}

TEST(DosDateTime, Text) {
    // The C locale fixes the short format that the default call is compared against.
    TLocaleScope c(QLocale::c());
    const uint32_t v = PackDosDateTime({2023, 11, 14, 22, 13, 20});
    EXPECT_EQ(FileDateToText(v, "yyyy-MM-dd hh:mm:ss"), "2023-11-14 22:13:20");
    EXPECT_EQ(FileDateToText(v),
              QLocale::c().toString(QDateTime(QDate(2023, 11, 14), QTime(22, 13, 20)),
                                    QLocale::ShortFormat));
    // An invalid value prints as "(unknown)" whatever the format: 0 has month 0, and 0xFFFFFFFF
    // has month 15.
    EXPECT_EQ(FileDateToText(0, "yyyy"), "(unknown)");
    EXPECT_EQ(FileDateToText(0xFFFFFFFF), "(unknown)");
}

// ---------------------------------------------------------------------------
// Files and folders

TEST(FileHelpers, ExistenceAndDates) {
    TTestDir dir;
    const QString file = dir.Write("sub/file.txt", "x");
    const QString folder = dir.File("sub");
    // FileExistsFast is true for folders and also for a dangling symlink, so it looks at the link
    // itself rather than its target.
    EXPECT_TRUE(FileExistsFast(file));
    EXPECT_TRUE(FileExistsFast(folder));
    EXPECT_FALSE(FileExistsFast(dir.File("missing")));
    EXPECT_FALSE(FileExistsFast(""));
    // Makes a link to a target that does not exist.
    ASSERT_EQ(::symlink("nowhere", dir.StdFile("dangling").c_str()), 0);
    EXPECT_TRUE(FileExistsFast(dir.File("dangling")));

    // DirectoryExistsEx accepts one or more trailing slashes and the root itself. It is false for
    // plain files, missing paths and the empty string.
    EXPECT_TRUE(DirectoryExistsEx(folder));
    EXPECT_TRUE(DirectoryExistsEx(folder + "/"));
    EXPECT_TRUE(DirectoryExistsEx(folder + "//"));
    EXPECT_TRUE(DirectoryExistsEx("/"));
    EXPECT_FALSE(DirectoryExistsEx(file));
    EXPECT_FALSE(DirectoryExistsEx(dir.File("missing")));
    EXPECT_FALSE(DirectoryExistsEx(""));

    const QDateTime when(QDate(2021, 6, 1), QTime(12, 30, 0));
    // With the clock fixed, SetFileDateTime stamps the file with that time; it fails on a missing
    // path.
    TFixedClock clock(when);
    EXPECT_TRUE(SetFileDateTime(file));
    EXPECT_EQ(QFileInfo(file).lastModified(), when);
    EXPECT_FALSE(SetFileDateTime(dir.File("missing")));

    // GetShortPath reports false and leaves the path as it was.
    EXPECT_TRUE(GetTempDir().endsWith('/'));
    QString path = "/some/path";
    EXPECT_FALSE(GetShortPath(path));
    EXPECT_EQ(path, "/some/path");
}

// ---------------------------------------------------------------------------
// Texts

TEST(TextHelpers, Padding) {
    // Negative counts give an empty string, and text wider than the width is returned uncut.
    // PadCenter puts the odd space on the right: "ab" in 7 gets 2 spaces before and 3 after.
    EXPECT_EQ(Spaces(3), "   ");
    EXPECT_EQ(Spaces(0), "");
    EXPECT_EQ(Spaces(-2), "");
    EXPECT_EQ(StringOfCharN('-', 4), "----");
    EXPECT_EQ(StringOfCharN('-', -1), "");
    EXPECT_EQ(PadRight("ab", 5), "ab   ");
    EXPECT_EQ(PadLeft("ab", 5), "   ab");
    EXPECT_EQ(PadRight("abcdef", 3), "abcdef");
    EXPECT_EQ(PadLeft("abcdef", 3), "abcdef");
    EXPECT_EQ(PadCenter("ab", 7), "  ab   ");
    EXPECT_EQ(PadCenter("ab", 6), "  ab  ");
    EXPECT_EQ(PadCenter("abc", 3), "abc");
    EXPECT_EQ(PadCenter("abcd", 2), "abcd");
    // Wide characters fill two columns of the width.
    auto text = [](const char16_t* s) { return QString::fromUtf16(s); };
    // Two CJK characters take 4 columns, so width 6 adds 2 spaces; at width 3 the 4-column text is
    // left as it is.
    EXPECT_EQ(PadRight(text(u"\u5831\u544A"), 6), text(u"\u5831\u544A  "));
    EXPECT_EQ(PadLeft(text(u"\u5831a"), 5), text(u"  \u5831a"));
    EXPECT_EQ(PadCenter(text(u"\uD55C\uAE00"), 8), text(u"  \uD55C\uAE00  "));
    EXPECT_EQ(PadCenter(text(u"\uD55C\uAE00"), 3), text(u"\uD55C\uAE00"));
}

// The columns a monospaced display gives each character.
TEST(TextHelpers, DisplayWidth) {
    // Widths are counted per code point. A surrogate pair counts once, combining and zero-width
    // marks add 0, wide and full-width forms add 2, and a lone surrogate adds 1. So "\U0001F4F7
    // photo" is 2 + 6 = 8.
    const struct {
        const char16_t* text;
        int width;
    } cases[] = {
        {u"", 0},
        {u"abc", 3},
        {u"caf\u00E9 \u00AD\t", 7},      // Latin-1, soft hyphen, TAB: one each
        {u"\u5831\u544A\u66F8.txt", 10}, // CJK ideographs
        {u"\u30C7\u30FC\u30BF", 6},      // katakana and the long vowel mark
        {u"\uD55C\uAD6D\uC5B4", 6},      // Hangul syllables
        {u"\u1100\u1161\u11A8", 2},      // conjoining jamo: one wide syllable
        {u"\uFF21\uFF22\uFF61", 5},      // full-width letters, half-width stop
        {u"e\u0301\u20DD", 1},           // combining accent and enclosing mark
        {u"a\u200Bb\u200D", 2},          // zero-width space and joiner
        {u"\U0001F4F7 photo", 8},        // a wide emoji outside the first plane
        {u"\U0001D538\U00020000", 3},    // a math letter (1), a rare ideograph (2)
        {u"\u0416\u03A9\u2500", 3},      // Cyrillic, Greek, box drawing
        {u"\xD800x", 2},                 // a lone surrogate still takes a column
    };
    // On failure the text is also printed as UTF-8.
    for (const auto& c : cases)
        EXPECT_EQ(DisplayWidth(QString::fromUtf16(c.text)), c.width)
            << QString::fromUtf16(c.text).toStdString();
}

TEST(TextHelpers, Names) {
    // GetExtNoDot takes what follows the last dot of the last path part, so "DIR.D/FILE" has none
    // and ".HIDDEN" has "HIDDEN". FixNameCase leaves any name with a lower-case letter alone.
    // Otherwise it lowers everything except the first character of the name and of each part after
    // '/' or '\', so "A\B.C" becomes "A\B.c".
    const struct {
        const char* in;
        const char* ext;
        const char* fixed;
    } cases[] = {
        {"README.TXT", "TXT", "Readme.txt"},
        {"ARCHIVE.TAR.GZ", "GZ", "Archive.tar.gz"},
        {"Mixed.TXT", "TXT", "Mixed.TXT"}, // a lower-case letter: unchanged
        {"DIR.D/FILE", "", "Dir.d/File"},
        {"A\\B.C", "C", "A\\B.c"},
        {"X", "", "X"},
        {"12", "", "12"},
        {"ÄPFEL.DOC", "DOC", "Äpfel.doc"},
        {".HIDDEN", "HIDDEN", ".hidden"},
        {"NAME.", "", "Name."},
    };
    for (const auto& t : cases) {
        EXPECT_EQ(GetExtNoDot(QString::fromUtf8(t.in)), QString::fromUtf8(t.ext)) << t.in;
        EXPECT_EQ(FixNameCase(QString::fromUtf8(t.in)), QString::fromUtf8(t.fixed)) << t.in;
    }
    EXPECT_EQ(MakeValidFileName("a\\b/c:d*e?f\"g<h>i|j"), "a_b_c_d_e_f_g_h_i_j");
    // Both overloads reject control characters such as tab and newline and accept non-ASCII
    // letters; the byte overload accepts a multi-byte UTF-8 sequence.
    EXPECT_TRUE(IsPrintable(QStringView(u"Hello ä")));
    EXPECT_FALSE(IsPrintable(QStringView(u"tab\there")));
    EXPECT_TRUE(IsPrintable(std::string_view("caf\xc3\xa9")));
    EXPECT_FALSE(IsPrintable(std::string_view("a\nb")));
    // The fraction is cut toward zero, so -0.5 prints "0" without a sign. 5e12 shows that values
    // past 32 bits print in full.
    EXPECT_EQ(SingleIntToStr(12.9), "12");
    EXPECT_EQ(SingleIntToStr(-12.9), "-12");
    EXPECT_EQ(SingleIntToStr(-0.5), "0");
    EXPECT_EQ(SingleIntToStr(5e12), "5000000000000");
}

TEST(Utils, ShownNameReplacesControlCharacters) {
    // Each control character, including tab, newline, carriage return, ESC and DEL, becomes one
    // replacement sequence. The printable text after ESC, "[31m", stays, and valid multi-byte
    // UTF-8 passes through unchanged.
    EXPECT_EQ(ShownName("plain name.txt"), "plain name.txt");
    EXPECT_EQ(ShownName("a\tb\nc\r\x1b[31m\x7f"),
              QString::fromUtf8("a\xEF\xBF\xBD"
                                "b\xEF\xBF\xBD"
                                "c\xEF\xBF\xBD\xEF\xBF\xBD[31m\xEF\xBF\xBD"));
    EXPECT_EQ(ShownName("Gr\xC3\xBC\xC3\x9F"
                        "e"),
              QString::fromUtf8("Gr\xC3\xBC\xC3\x9F"
                                "e"));
}
