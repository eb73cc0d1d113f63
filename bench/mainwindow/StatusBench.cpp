// The status bar's selection summary over a list of a million file rows:
// all selected in one range, and half of them in 10,000 ranges of 50 rows
// (a selection made with Ctrl+click and Shift+click). Also the item summary
// of one row.
#include "components/ExtListView.h"
#include "components/ListSelection.h"
#include "core/ItemRecords.h"
#include "mainwindow/StatusBar.h"

#include <QApplication>
#include <QElapsedTimer>

#include <cstdio>
#include <vector>

namespace {

constexpr int Rows = 1'000'000;
constexpr int Runs = 10;

template <class F> double BestMs(F&& run) {
    double best = 1e300;
    for (int i = 0; i < Runs; ++i) {
        QElapsedTimer timer;
        timer.start();
        run();
        best = std::min(best, double(timer.nsecsElapsed()) / 1e6);
    }
    return best;
}

} // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    std::vector<TFileRecord*> files;
    std::vector<TItemHeader*> list;
    files.reserve(Rows);
    for (int i = 0; i < Rows; ++i) {
        files.push_back(NewFileRecord("file_" + std::to_string(i) + ".dat"));
        files.back()->Size = i % 100000;
        list.push_back(files.back());
    }
    TExtListView view;
    view.SetItemCount(Rows);

    QString text;
    view.SelectRange(0, Rows - 1);
    const double whole = BestMs([&] { text = GetSelectionSummary(view, list, nullptr); });
    std::printf("summary, 1,000,000 rows in one range: %.2f ms (%s)\n", whole, qPrintable(text));

    view.ClearSelection();
    for (int row = 0; row < Rows; row += 100)
        view.SelectRange(row, row + 49);
    const double scattered = BestMs([&] { text = GetSelectionSummary(view, list, nullptr); });
    std::printf("summary, 10,000 ranges of 50 rows: %.2f ms (%s)\n", scattered, qPrintable(text));

    const double item = BestMs([&] { text = GetItemSummary("file_7.dat", list[7]); });
    std::printf("item summary of one file: %.4f ms (%s)\n", item, qPrintable(text));

    for (TFileRecord* f : files)
        FreeFileRecord(f);
    return 0;
}
