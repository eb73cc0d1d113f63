// catsearch [--name MASK] [--min-size N] [--max-size N] [--after YYYY-MM-DD]
//           [--before YYYY-MM-DD] [--desc TEXT] CATALOG...
//
// Searches the catalogs with the program's own search engine, headless, and
// prints one line per hit: the item's path in the catalog (catalog name,
// disk name, folders and name joined with "/"), a tab and its size in bytes.
// Names print as they are, except that control characters and the backslash
// are escaped (\n, \t, \r, \\, the others as \xHH), so that every hit is one
// line of two columns. Files, folders and disks are searched; every
// criterion given must hold. MASK is taken as the search window's name field
// takes it: a part of the name, or a mask when it holds "*" or "?", without
// regard to case. Sizes are bytes, both bounds inclusive. --after D takes
// items modified on or after day D, --before D items modified before day D.
// TEXT is looked for in descriptions as the window's description field does.
//
// catsearch --duplicates KEYS [--name MASK] [--with-archives] CATALOG...
//
// Finds files, folders and disks catalogued more than once, as the search
// window's duplicate search does, and prints the groups: one item per line
// as above, an empty line after each group. KEYS is a comma list of the
// keys items must share: name (without regard to ASCII case), size, date
// (the modification date and time) and attr (the attributes). Disks are the
// same by serial number, label, media and capacity whatever the keys.
// --name takes only items whose name matches MASK; --with-archives takes the
// files inside archives as well.
//
// Exit code 0, 1 when a catalog cannot be read, 2 for a bad command line.
#include "archive/ArcBase.h"
#include "core/CatalogClose.h"
#include "core/CatalogHooks.h"
#include "core/CatalogReader.h"
#include "core/ItemRecords.h"
#include "core/Media.h"
#include "core/TreeNode.h"
#include "platform/MessageService.h"
#include "results/SearchEngine.h"

#include <QCoreApplication>
#include <QDate>

#include <charconv>
#include <cstdio>
#include <exception>
#include <string>
#include <string_view>
#include <vector>

namespace {

class TToolMessages final : public TMessageService {
public:
    int Show(TMessageRequest& request) override {
        QString text = request.Text;
        text.replace(QLatin1String("\r\n"), QLatin1String("\n"))
            .replace(QLatin1Char('\r'), QLatin1Char('\n'));
        std::fprintf(stderr, "catsearch: %s\n", text.toUtf8().constData());
        return request.Buttons & mbOK ? mrOk : mrCancel;
    }
    bool ShowFileDialog(TFileDialogRequest&) override { return false; }
};

int Usage() {
    std::fprintf(stderr, "usage: catsearch [--name MASK] [--min-size N] [--max-size N] "
                         "[--after YYYY-MM-DD] [--before YYYY-MM-DD] [--desc TEXT] CATALOG...\n"
                         "       catsearch --duplicates KEYS [--name MASK] [--with-archives] "
                         "CATALOG...\n"
                         "  KEYS: a comma list of name, size, date, attr\n");
    return 2;
}

int Refuse(const QString& text) {
    std::fprintf(stderr, "catsearch: %s\n", text.toUtf8().constData());
    return 2;
}

bool ReadBytes(const QString& text, qint64& value) {
    bool ok = false;
    value = text.toLongLong(&ok);
    return ok && value >= 0;
}

// Hits go out as lines through one large buffer. A path is built front to
// back from the node's ancestors, and the last folder's is kept: hits come
// folder by folder.
class THitPrinter {
public:
    ~THitPrinter() { Flush(); }

    void Hit(const TItemHeader* rec) {
        if (!rec) return;
        unsigned long long size = 0;
        switch (ItemKind(rec->KindFlags)) {
        case ikFile: {
            const auto* f = static_cast<const TFileRecord*>(rec);
            m_out += PathOf(f->Node);
            m_out += '/';
            AppendEscapedText(m_out, f->Name());
            size = f->FileSize();
            break;
        }
        case ikFolder:
            m_out += PathOf(rec->Node);
            size = static_cast<unsigned long long>(static_cast<const TFolderRecord*>(rec)->Size /
                                                   10000);
            break;
        case ikDisk:
            m_out += PathOf(rec->Node);
            size = static_cast<unsigned long long>(
                GetDiskSpace(static_cast<const TDiskRecord*>(rec), dsCapacity) / 10000);
            break;
        default:
            return;
        }
        char digits[24];
        const auto end = std::to_chars(digits, digits + sizeof digits, size).ptr;
        m_out += '\t';
        m_out.append(digits, end);
        m_out += '\n';
        if (m_out.size() >= (1 << 20)) Flush();
    }
    // Prints the items, and an empty line after each group when ends holds
    // where the groups end (the index past each one's last item). The
    // memory is asked for the records and their folders ahead of their
    // lines: they lie all over the heap.
    void Hits(const std::vector<TItemHeader*>& items, const std::vector<int>& ends = {}) {
        constexpr size_t Ahead = 16;
        auto end = ends.begin();
        for (size_t i = 0; i < items.size(); ++i) {
            if (i + Ahead < items.size() && items[i + Ahead]) {
                // A file's name follows its record, past the first cache line.
                __builtin_prefetch(items[i + Ahead]);
                __builtin_prefetch(reinterpret_cast<const char*>(items[i + Ahead]) + 64);
            }
            if (i + Ahead / 2 < items.size() && items[i + Ahead / 2])
                __builtin_prefetch(items[i + Ahead / 2]->Node);
            Hit(items[i]);
            for (; end != ends.end() && size_t(*end) <= i + 1; ++end)
                m_out += '\n';
        }
    }
    void Flush() {
        std::fwrite(m_out.data(), 1, m_out.size(), stdout);
        m_out.clear();
    }

private:
    const std::string& PathOf(const TTreeNode* node) {
        if (node == m_node) return m_path;
        m_chain.clear();
        for (const TTreeNode* p = node; p; p = p->Parent())
            m_chain.push_back(p);
        m_path.clear();
        for (auto p = m_chain.rbegin(); p != m_chain.rend(); ++p) {
            if (p != m_chain.rbegin()) m_path += '/';
            AppendEscapedText(m_path, (*p)->Text());
        }
        m_node = node;
        return m_path;
    }

    std::string m_out;
    const TTreeNode* m_node = nullptr;
    std::string m_path;
    std::vector<const TTreeNode*> m_chain;
};

int Run(const QStringList& args) {
    TCriteriaInput in;
    QStringList catalogs;
    qint64 minSize = -1, maxSize = -1;
    QDate after, before;
    bool duplicates = false, otherCriteria = false;
    TDuplicateKeys keys;
    for (int i = 0; i < args.size(); ++i) {
        const QString& a = args[i];
        const bool option = a.startsWith(QLatin1String("--"));
        if (a == QLatin1String("--with-archives")) {
            keys.SkipArchiveContents = false;
            continue;
        }
        if (option && i + 1 >= args.size()) return Usage();
        if (a != QLatin1String("--name") && a != QLatin1String("--duplicates") && option)
            otherCriteria = true;
        if (a == QLatin1String("--duplicates")) {
            duplicates = true;
            keys.Name = keys.Size = keys.Date = keys.Attributes = false;
            for (const QString& key : args[++i].split(QLatin1Char(','))) {
                if (key == QLatin1String("name"))
                    keys.Name = true;
                else if (key == QLatin1String("size"))
                    keys.Size = true;
                else if (key == QLatin1String("date"))
                    keys.Date = true;
                else if (key == QLatin1String("attr"))
                    keys.Attributes = true;
                else
                    return Refuse(QStringLiteral("\"%1\" is not a duplicate key (name, size, "
                                                 "date, attr).")
                                      .arg(key));
            }
        } else if (a == QLatin1String("--name")) {
            in.ByName = true;
            in.NameText = args[++i];
            // As the window does: a name with wildcards is a mask.
            in.NameMode =
                in.NameText.contains(QLatin1Char('*')) || in.NameText.contains(QLatin1Char('?'))
                    ? nmMask
                    : nmPart;
        } else if (a == QLatin1String("--min-size") || a == QLatin1String("--max-size")) {
            qint64& bound = a == QLatin1String("--min-size") ? minSize : maxSize;
            if (!ReadBytes(args[++i], bound))
                return Refuse(
                    QStringLiteral("The size \"%1\" is not a number of bytes.").arg(args[i]));
        } else if (a == QLatin1String("--after") || a == QLatin1String("--before")) {
            QDate& date = a == QLatin1String("--after") ? after : before;
            date = QDate::fromString(args[++i], QStringLiteral("yyyy-MM-dd"));
            if (!date.isValid())
                return Refuse(
                    QStringLiteral("\"%1\" is not a date that exists (YYYY-MM-DD).").arg(args[i]));
        } else if (a == QLatin1String("--desc")) {
            in.ByDescription = true;
            in.DescMode = 2;
            in.DescText = args[++i];
        } else if (option) {
            return Usage();
        } else {
            catalogs << a;
        }
    }
    if (catalogs.isEmpty()) return Usage();
    if (duplicates && otherCriteria)
        return Refuse(QStringLiteral("--duplicates takes only --name and --with-archives."));
    if (!duplicates && !keys.SkipArchiveContents) return Usage();

    if (minSize >= 0 || maxSize >= 0) {
        in.BySize = true;
        if (minSize >= 0 && maxSize >= 0) {
            in.SizeMode = smBetween;
            in.SizeValue1 = QString::number(minSize);
            in.SizeValue2 = QString::number(maxSize);
        } else if (minSize >= 0) {
            in.SizeMode = smLarger; // larger than min - 1
            in.SizeValue1 = QString::number(minSize - 1);
        } else {
            in.SizeMode = smSmaller; // smaller than max + 1
            in.SizeValue1 = QString::number(maxSize + 1);
        }
    }
    if (after.isValid() || before.isValid()) {
        in.ByDate = true;
        in.DateKind = 2;
        if (before.isValid() && !after.isValid()) {
            in.DateMode = dmBefore;
            in.Date1 = before;
        } else {
            // From the start of "after" to the end of the day before "before".
            in.DateMode = dmBetween;
            in.Date1 = after;
            in.Date2 = before.isValid() ? before.addDays(-1) : QDate(2107, 12, 31);
            if (in.Date2 < in.Date1) return 0; // nothing can match
        }
    }
    const QString problem = CheckCriteriaValues(in);
    if (!problem.isEmpty()) return Refuse(problem);
    const TSearchCriteria criteria = PrepareCriteria(in);
    if (!duplicates && !criteria.Active)
        return Refuse(QStringLiteral("There is no criteria left to search by."));

    TToolMessages messages;
    SetMessageService(&messages);
    TTreeNodes tree;
    CatalogHooks().Tree = &tree;
    int rc = 0;
    std::vector<TTreeNode*> disks;
    for (const QString& name : catalogs) {
        try {
            TTreeNode* cat = OpenCatalogFile(tree, name);
            for (TTreeNode* disk : cat->Children())
                disks.push_back(disk);
        } catch (const std::exception& e) {
            std::fprintf(stderr, "catsearch: %s: %s\n", name.toUtf8().constData(), e.what());
            rc = 1;
        }
    }
    if (rc == 0) {
        TSearchEngine engine;
        THitPrinter printer;
        if (!duplicates) {
            engine.Start(criteria, disks);
            engine.WaitForEnd();
            printer.Hits(engine.NormalList.Items());
            engine.NormalList.Clear();
        } else if (engine.StartDuplicates(criteria, keys, disks)) {
            engine.WaitForEnd();
            // Groups are consecutive in the list, an empty line after each.
            printer.Hits(engine.DuplicatesList.Items(), engine.GroupEnds());
            engine.DuplicatesList.Clear();
        } else {
            rc = 2;
        }
    }
    while (tree.Count() > 0)
        DeleteCatalogNode(tree.Item(tree.Count() - 1));
    CatalogHooks().Tree = nullptr;
    SetMessageService(nullptr);
    return rc;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    return Run(app.arguments().mid(1));
}
