// Times checking a folder of 50,000 files against a catalog of 300,000
// records, with size, date and subfolders, as the check-files command runs
// it: a tenth of the real files share a handful of names and every catalog
// record carries one of those names, so each such file meets tens of
// thousands of records of its name. Beside it, the yardstick: the catalog's
// names gathered and sorted, the same folder read with the same reader and
// each name looked up once. Both in process over a warm tree; prints the
// medians, their ratio and the peak memory. The goal: the check at most 3
// times the yardstick.
//
//   check_files_bench [FOLDER] [ROUNDS] [RECORDS]
//
// FOLDER defaults to /tmp/check50k; when it does not exist it is made
// first: 45,000 files of their own names in 45 folders, and 1,000 folders
// holding the five shared names. RECORDS (default 300,000) is the number
// of catalog records, five to a folder.
#include "core/CatalogTestSupport.h"
#include "platform/DirScan.h"
#include "results/MediaCompare.h"
#include "scanner/FoldedNames.h"
#include "scanner/LocalDosTime.h"

#include "BenchProcess.h"

#include <QCoreApplication>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <string>
#include <string_view>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

const char* const SharedNames[] = {"__init__.py", "setup.py", "README", "index.html", "Makefile"};
// Every real file carries this time: some catalog records match it.
constexpr time_t FileTime = 1622548800; // 2021-06-01 12:00 UTC

void WriteFile(const std::string& path, size_t size) {
    const int fd = ::open(path.c_str(), O_CREAT | O_WRONLY | O_TRUNC, 0644);
    if (fd < 0) return;
    const std::string body(size, 'x');
    (void)!::write(fd, body.data(), body.size());
    const struct timespec times[2] = {{FileTime, 0}, {FileTime, 0}};
    ::futimens(fd, times);
    ::close(fd);
}

void MakeFolder(const std::string& root) {
    std::printf("making %s ...\n", root.c_str());
    ::mkdir(root.c_str(), 0755);
    for (int a = 0; a < 45; ++a) {
        const std::string folder = root + "/own" + std::to_string(a);
        ::mkdir(folder.c_str(), 0755);
        for (int f = 0; f < 1000; ++f)
            WriteFile(folder + "/file" + std::to_string(a) + "_" + std::to_string(f) + ".dat",
                      size_t(f % 13));
    }
    const std::string shared = root + "/shared";
    ::mkdir(shared.c_str(), 0755);
    for (int p = 0; p < 1000; ++p) {
        const std::string folder = shared + "/p" + std::to_string(p);
        ::mkdir(folder.c_str(), 0755);
        for (const char* name : SharedNames)
            WriteFile(folder + "/" + name, size_t(p % 7));
    }
}

// One catalog, one disk, records folders of five records each: sizes 0 to
// 9, every other record dated as the real files.
TTreeNode* BuildCatalog(TCatalogTree& t, int records) {
    TTreeNode* catalog = t.NewCatalog("Bench");
    TTreeNode* disk = t.AddDisk(catalog, "Disk");
    TLocalDosTime time;
    const uint32_t fileDate = time.Convert(FileTime);
    int made = 0;
    for (int p = 0; made < records; ++p) {
        TTreeNode* folder = t.AddFolder(disk, std::string("f").append(std::to_string(p)));
        for (const char* name : SharedNames) {
            if (made == records) break;
            TFileRecord* f = TCatalogTree::AddFile(folder, name, {}, int32_t(made % 10));
            f->Modified = made % 2 ? fileDate : fileDate + 1;
            ++made;
        }
    }
    return catalog;
}

void CollectNames(const TTreeNode* node, std::vector<std::string_view>& names) {
    for (const TFileRecord* f = node->Data->Next; f; f = f->Next)
        names.push_back(f->Name());
    for (int i = 0; i < node->Count(); ++i)
        CollectNames(node->Item(i), names);
}

// The folder read as the check reads it, each file's name looked up once.
int ReadAndLookUp(int fd, const std::vector<std::string_view>& names) {
    TDirReader reader;
    if (!reader.OpenHandle(fd)) return 0;
    std::vector<std::string> folders;
    int found = 0;
    TDirEntry entry;
    while (reader.Next(entry)) {
        if (entry.Type == TEntryType::Folder) {
            folders.push_back(entry.Name);
            continue;
        }
        found += std::binary_search(
            names.begin(), names.end(), std::string_view(entry.Name),
            [](std::string_view a, std::string_view b) { return scan::CompareFolded(a, b) < 0; });
    }
    reader.Close();
    for (const std::string& name : folders) {
        const int sub = OpenFolderAt(fd, name);
        if (sub < 0) continue;
        found += ReadAndLookUp(sub, names);
        ::close(sub);
    }
    return found;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const std::string folder = argc > 1 ? argv[1] : "/tmp/check50k";
    const int rounds = argc > 2 ? std::max(1, std::atoi(argv[2])) : 5;
    const int records = argc > 3 ? std::max(5, std::atoi(argv[3])) : 300000;
    struct stat st;
    if (::stat(folder.c_str(), &st) != 0) MakeFolder(folder);

    TCatalogTree t;
    TTreeNode* catalog = BuildCatalog(t, records);

    int looked = 0;
    auto yardstick = [&] {
        const double start = Now();
        std::vector<std::string_view> names;
        names.reserve(size_t(records));
        CollectNames(catalog, names);
        std::sort(names.begin(), names.end(), [](std::string_view a, std::string_view b) {
            return scan::CompareFolded(a, b) < 0;
        });
        const int fd = OpenFolderAt(AT_FDCWD, folder);
        looked = ReadAndLookUp(fd, names);
        ::close(fd);
        return Now() - start;
    };
    int counts[3] = {};
    auto check = [&] {
        const double start = Now();
        TMediaCompare comparison;
        comparison.SameSize = comparison.SameDate = true;
        comparison.IncludeSubfolders = true;
        comparison.CompareFilesToCatalog({catalog}, folder);
        const double seconds = Now() - start;
        for (int list = 0; list < 3; ++list)
            counts[list] = comparison.Count(list);
        return seconds;
    };
    // Warm the caches once.
    yardstick();
    check();
    std::vector<double> yardsticks, checks;
    for (int i = 0; i < rounds; ++i) {
        yardsticks.push_back(yardstick());
        checks.push_back(check());
    }
    struct rusage usage;
    ::getrusage(RUSAGE_SELF, &usage);
    const double y = Median(yardsticks), c = Median(checks);
    std::printf("catalog records %d; real files found by name %d\n", records, looked);
    std::printf("new %d, found %d, found but changed %d\n", counts[0], counts[1], counts[2]);
    std::printf("read and look up median %.3f s over %d rounds\n", y, rounds);
    std::printf("check            median %.3f s over %d rounds\n", c, rounds);
    std::printf("peak memory      %.0f MB\n", double(usage.ru_maxrss) / 1024.0);
    std::printf("ratio            %.2f (goal: at most 3.00) %s\n", c / y,
                c / y <= 3.0 ? "ok" : "MISSED");
    return 0;
}
