// Times the comparison of a catalogued folder with the unchanged folder
// (opening the catalog, loading every file list, the walk and the sorted
// lists, in process) against find -printf over the same warm tree as a whole
// process, side by side in one run, and prints the medians and their ratio.
// The goal: the comparison at most 1.5 times find.
//
//   compare_bench [FOLDER] [ROUNDS]
//
// FOLDER defaults to /tmp/tree100k; when it does not exist, a tree of
// 100,000 files in 1,250 folders is made there first. It is catalogued once
// with catscan.
#include "core/CatalogClose.h"
#include "core/CatalogReader.h"
#include "core/Media.h"
#include "core/TreeNode.h"
#include "results/MediaCompare.h"

#include "BenchProcess.h"

#include <QCoreApplication>
#include <QString>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

void MakeTree(const std::string& root) {
    std::printf("making %s ...\n", root.c_str());
    ::mkdir(root.c_str(), 0755);
    for (int a = 0; a < 50; ++a) {
        const std::string da = root + "/d" + std::to_string(a);
        ::mkdir(da.c_str(), 0755);
        for (int b = 0; b < 24; ++b) {
            const std::string db = da + "/s" + std::to_string(b);
            ::mkdir(db.c_str(), 0755);
            for (int f = 0; f < 84; ++f) {
                const std::string file = db + "/file" + std::to_string(f) + ".dat";
                const int fd = ::open(file.c_str(), O_CREAT | O_WRONLY, 0644);
                if (fd >= 0) {
                    const std::string body(size_t((a * 31 + b * 7 + f) % 200), 'x');
                    (void)!::write(fd, body.data(), body.size());
                    ::close(fd);
                }
            }
        }
    }
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const std::string folder = argc > 1 ? argv[1] : "/tmp/tree100k";
    const int rounds = argc > 2 ? std::max(1, std::atoi(argv[2])) : 7;
    struct stat st;
    if (::stat(folder.c_str(), &st) != 0) MakeTree(folder);
    char tmpl[] = "/tmp/compare_bench_XXXXXX";
    const std::string dir = ::mkdtemp(tmpl);
    const std::string catalog = dir + "/bench.ctf";
    RunSeconds({CATSCAN_PATH, catalog, folder});

    int files = 0, same = 0;
    auto compare = [&] {
        const double start = Now();
        TTreeNodes tree;
        TTreeNode* catalogNode = OpenCatalogFile(tree, QString::fromStdString(catalog));
        TTreeNode* disk = catalogNode->Item(0);
        TMediaCompare comparison;
        comparison.CompareToMedia(disk, MediaFolderPath(disk, "/").toStdString());
        const double seconds = Now() - start;
        files = comparison.BucketCount;
        same = comparison.Count(clSame);
        if (comparison.Count(clNew) + comparison.Count(clChanged) + comparison.Count(clDeleted)) {
            std::fprintf(stderr, "the unchanged folder shows changes\n");
            std::exit(1);
        }
        CloseCatalog(catalogNode, false);
        return seconds;
    };
    auto find = [&] { return RunSeconds({"find", folder, "-printf", "%y %s %T@ %f\\n"}); };
    // Warm the caches once.
    find();
    compare();
    std::vector<double> finds, compares;
    for (int i = 0; i < rounds; ++i) {
        finds.push_back(find());
        compares.push_back(compare());
    }
    std::remove(catalog.c_str());
    ::rmdir(dir.c_str());
    const double f = Median(finds), c = Median(compares);
    std::printf("catalogued files %d, same %d\n", files, same);
    std::printf("find    median %.3f s over %d rounds\n", f, rounds);
    std::printf("compare median %.3f s over %d rounds (open, load, walk, lists)\n", c, rounds);
    std::printf("ratio   %.2f (goal: at most 1.50) %s\n", c / f, c / f <= 1.5 ? "ok" : "MISSED");
    return 0;
}
