// One million rows: model reset and first paint of the details view, and the
// sort by every column that the record lists offer, each with its ratio to
// the sort by name. Prints the best of a few runs in seconds. Run on the
// offscreen platform:
//     QT_QPA_PLATFORM=offscreen ./components_bench [locale]
#include "components/ExtListView.h"
#include "core/ItemCompare.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLocale>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>

namespace {

// Every table below, the view and the sorts all use this row count.
constexpr int Rows = 1'000'000;

// File records laid out in one block, as a loaded file list is.
struct TFileBlock {
    // The records lie back to back in Memory, and Items points into it. Memory is sized before any
    // record is placed, so those pointers stay valid.
    std::vector<char> Memory;
    std::vector<TItemHeader*> Items;

    // The first pass makes the names and sums their record sizes, so the block is allocated once.
    // The second pass places each record at the running offset.
    TFileBlock() {
        std::mt19937 random(12345);
        std::vector<std::string> names;
        static const char* const stems[] = {"IMG_",   "report ",         "Setup", "track",
                                            "readme", "Vacation photo ", "data-", "~tmp"};
        static const char* const exts[] = {".jpg", ".txt", ".exe", ".mp3", "", ".DOC", ".zip"};
        size_t bytes = 0;
        for (int i = 0; i < Rows; ++i) {
            // The name is a stem, a number from 0 to 999,999 and one of seven endings (one empty),
            // so equal names can occur.
            names.push_back(stems[random() % 8] + std::to_string(random() % 1000000) +
                            exts[random() % 7]);
            bytes += FileRecordBytes(names.back().size());
        }
        Memory.resize(bytes);
        size_t at = 0;
        for (int i = 0; i < Rows; ++i) {
            TFileRecord* f = InitFileRecordAt(Memory.data() + at, names[size_t(i)]);
            f->Size = int32_t(random());
            f->Modified = uint32_t(random());
            // Few attribute values and few descriptions: columns of ties.
            f->Attributes = uint8_t(random() % 4 == 0 ? 0x01 : 0x20);
            // About one in ten records gets one of 500 descriptions.
            if (random() % 10 == 0)
                SetRecordText(f->Description, "Description " + std::to_string(random() % 500));
            // The offset advances by the same byte count used for sizing, so the records tile
            // Memory exactly.
            at += FileRecordBytes(names[size_t(i)].size());
            Items.push_back(f);
        }
    }
};

// Runs f the given number of times and returns the fastest run in seconds.
template <class F> double Best(int runs, F f) {
    double best = 1e9;
    for (int i = 0; i < runs; ++i) {
        QElapsedTimer t;
        t.start();
        f();
        best = std::min(best, double(t.nsecsElapsed()) / 1e9);
    }
    return best;
}

} // namespace

int main(int argc, char** argv) {
    // Set before QApplication exists, so the offscreen platform is used even when the variable is
    // not set outside.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    // An optional first argument sets the default locale, which the name sorts may depend on; the
    // locale in use is printed.
    if (argc > 1) QLocale::setDefault(QLocale(QString::fromLocal8Bit(argv[1])));
    std::printf("locale %s\n", qPrintable(QLocale().name()));

    TFileBlock block;
    std::vector<TItemHeader*>& items = block.Items;

    TExtListView view;
    // Column 0 shows the name and every other column the size; no row has an image.
    view.OnVMGetItemInfo = [&](TExtListView*, int item, int subItem, int mask, int& image, int&,
                               int&, int&, QString& text) {
        const auto* f = static_cast<const TFileRecord*>(items[size_t(item)]);
        if (mask & vmText)
            text = subItem == 0 ? QString::fromUtf8(f->Name().data(), qsizetype(f->Name().size()))
                                : QString::number(f->FileSize());
        if (mask & vmImage) image = -1;
    };
    std::vector<TListColumn> columns;
    for (const char* c : {"Filename", "Ext", "Size", "Date", "Time", "Attr", "Description"})
        columns.push_back({QString::fromLatin1(c), 100, Qt::AlignLeft});
    view.SetColumns(columns);
    view.resize(1000, 700);
    view.show();
    QApplication::processEvents();

    // Emptying, then refilling, resets the model; the forced repaint makes the first paint
    // synchronous, inside the timed span.
    const double paint = Best(5, [&] {
        view.SetItemCount(0);
        view.SetItemCount(Rows);
        view.DetailsView()->viewport()->repaint();
    });
    std::printf("reset + first paint, details, %d rows: %.3f s\n", Rows, paint);
    // Starts from half the rows and grows to all of them with icNoInvalidateAll and icNoScroll,
    // then paints.
    const double append = Best(5, [&] {
        view.SetItemCount(Rows / 2);
        view.SetItemCountEx(Rows, icNoInvalidateAll | icNoScroll);
        view.DetailsView()->viewport()->repaint();
    });
    std::printf("append half + paint: %.3f s\n", append);

    auto sortBy = [&](uint8_t key) {
        TSortContext context;
        context.SortKey = key;
        // The shuffle uses a fixed seed, so every key sorts the same order. Each timed run sorts a
        // fresh copy, never an already sorted list.
        std::vector<TItemHeader*> shuffled = items;
        std::shuffle(shuffled.begin(), shuffled.end(), std::mt19937(7));
        return Best(3, [&] {
            std::vector<TItemHeader*> list = shuffled;
            SortItemList(list, context);
        });
    };
    // The search results' columns 7 to 9 read the window's cell texts:
    // three disk names, two media types, a thousand folder paths.
    CompareEnv().ItemText = [](const TItemHeader* item, int id) {
        // The hash depends only on the item's address, so each item gets the same text in every
        // comparison.
        const auto h = uint32_t(reinterpret_cast<uintptr_t>(item) >> 4) * 2654435761u;
        switch (id) {
        case 7:
            return QStringLiteral("Disk %1").arg(h % 3);
        case 8:
            return h % 2 ? QStringLiteral("CD-ROM") : QStringLiteral("Hard disk");
        default:
            return QStringLiteral("/home/user/Folder %1/sub").arg(h % 1000);
        }
    };
    static const char* const keys[] = {"name",       "extension",  "size",        "date",
                                       "time",       "attributes", "description", "disk name",
                                       "media type", "folder path"};
    // The name sort is the baseline; each other key prints its time and its ratio to it, for
    // example 0.9 s against 0.3 s gives 3.00x.
    const double name = sortBy(0);
    std::printf("sort by %-12s %.3f s\n", keys[0], name);
    // Keys 1 to 9 index the names in keys.
    for (uint8_t key = 1; key < 10; ++key) {
        const double seconds = sortBy(key);
        std::printf("sort by %-12s %.3f s  (%.2fx name)\n", keys[key], seconds, seconds / name);
    }
    return 0;
}
