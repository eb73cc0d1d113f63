// Whole-process timings of the catsearch tool, each beside its yardstick in
// one run (the two alternate, medians of ROUNDS runs each):
//
//   - a name search over a million files in a million folders (one file
//     each) against the same search over a million files in 100,000
//     folders; goal: at most 5x;
//   - name searches by three masks over a million files against grep -c
//     over a text dump of the same names; goal: at most 2x;
//   - the duplicates by name over a million files (250,000 names, four
//     times each) against sort | uniq -D over a dump of the names; goal:
//     at most 2x.
//
// Before timing, the hit counts of each pair are compared: the deep and the
// wide catalog give the same hits, catsearch as many as grep and uniq.
//
//   search_tool_bench [ROUNDS [CATSEARCH [FOLDER]]]
//
// CATSEARCH times another build of the tool over the same catalogs. The
// catalogs and dumps are made in a temporary folder, or in FOLDER, where
// they are kept and used again by later runs.
#include "core/CatalogTestSupport.h"
#include "core/CatalogWriter.h"

#include "BenchProcess.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

namespace {

constexpr long Files = 1000000;

// Runs a shell command; its wall time.
double ShellSeconds(const std::string& command) {
    return RunSeconds({"/bin/sh", "-c", command}, 1);
}

// The first line a command prints, as a number.
long CountOf(const std::string& command) {
    FILE* p = ::popen(command.c_str(), "r");
    if (!p) return -1;
    char line[64] = {};
    const bool got = std::fgets(line, sizeof line, p) != nullptr;
    ::pclose(p);
    return got ? std::atol(line) : -1;
}

std::string Quoted(const std::string& s) {
    return "'" + s + "'";
}

// A catalog of Files files, filesPerFolder in each folder, folders of
// subsEach subfolders under top folders; file n is named by name(n) and
// sized by size(n). The names of files and folders go to a dump, one per
// line. Nothing is made when the catalog exists already.
void MakeCatalog(const QString& file, const QString& dump, int filesPerFolder, int subsEach,
                 const std::function<std::string(long)>& name,
                 const std::function<int32_t(long)>& size) {
    if (QFileInfo::exists(file) && QFileInfo::exists(dump)) return;
    TCatalogTree t;
    TTreeNode* catNode = t.NewCatalog("Bench");
    TTreeNode* diskNode = t.AddDisk(catNode, "Disk");
    TDiskRecord* disk = Disk(diskNode);
    disk->KindFlags |= kfInScope;
    FILE* out = std::fopen(dump.toLocal8Bit().constData(), "w");
    long n = 0;
    auto addFolder = [&](TTreeNode* parent, const std::string& folderName) {
        // No folder equals a file or another folder.
        TTreeNode* node = t.AddFolder(parent, folderName, 10000LL * (Files + n));
        std::fprintf(out, "%s\n", folderName.c_str());
        TFileRecord** link = &node->Data->Next;
        for (int i = 0; i < filesPerFolder && n < Files; ++i, ++n) {
            const std::string fileName = name(n);
            TFileRecord* r = NewFileRecord(fileName);
            r->Node = node;
            r->Size = size(n);
            r->Modified = uint32_t(0x5A000000 + n);
            *link = r;
            link = &r->Next;
            std::fprintf(out, "%s\n", fileName.c_str());
            ++Folder(node)->FileCount;
        }
        return node;
    };
    for (int top = 0; n < Files; ++top) {
        TTreeNode* topNode = addFolder(diskNode, "Folder " + std::to_string(top));
        for (int s = 0; s < subsEach && n < Files; ++s)
            addFolder(topNode, "Sub " + std::to_string(s));
    }
    std::fclose(out);
    disk->TotalFiles = int32_t(n);
    disk->TotalFolders = 65535;
    WriteCatalogFile(catNode, file, false);
}

struct TPair {
    std::string Label, Reference;
    std::string Command, Yardstick;
    double Goal;
};

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
    const std::string tool = argc > 2 ? argv[2] : CATSEARCH_PATH;
    QTemporaryDir temporary;
    const QDir dir(argc > 3 ? QString::fromLocal8Bit(argv[3]) : temporary.path());
    dir.mkpath(QStringLiteral("."));
    auto path = [&](const char* name) { return dir.filePath(QLatin1String(name)).toStdString(); };

    std::printf("making the catalogs ...\n");
    std::fflush(stdout);
    auto plainName = [](long n) { return "file_" + std::to_string(n) + ".dat"; };
    auto plainSize = [](long n) { return int32_t(n * 37 % 100000); };
    // 100 top folders of 999 subfolders, 10 files each; 1000 of 999, one each.
    MakeCatalog(dir.filePath("wide.ctf"), dir.filePath("names.txt"), 10, 999, plainName, plainSize);
    MakeCatalog(dir.filePath("deep.ctf"), dir.filePath("names-deep.txt"), 1, 999, plainName,
                plainSize);
    constexpr long DistinctNames = 250000;
    MakeCatalog(
        dir.filePath("dups.ctf"), dir.filePath("dup-names.txt"), 10, 999,
        [](long n) { return "file_" + std::to_string(n % DistinctNames) + ".dat"; },
        [](long n) { return int32_t((n % DistinctNames) * 37 % 100000); });

    const std::string wide = Quoted(path("wide.ctf")), deep = Quoted(path("deep.ctf")),
                      dups = Quoted(path("dups.ctf")), names = Quoted(path("names.txt")),
                      dupNames = Quoted(path("dup-names.txt"));
    const std::string search = Quoted(tool) + " --name ";
    struct TMask {
        const char *Mask, *Pattern;
    };
    // Masks and the grep patterns that take the same names.
    const TMask masks[] = {{"*_1234*.dat", "_1234.*\\.dat$"},
                           {"*5?7*.dat", "5.7.*\\.dat$"},
                           {"file_9*.dat", "^file_9.*\\.dat$"}};

    std::vector<TPair> pairs;
    {
        const std::string cmd = search + Quoted(masks[0].Mask);
        const long a = CountOf(cmd + " " + deep + " | wc -l");
        const long b = CountOf(cmd + " " + wide + " | wc -l");
        std::printf("hits, 1M folders: %ld, 100k folders: %ld%s\n", a, b,
                    a == b ? "" : "  DIFFERENT");
        pairs.push_back({"name search, 1M files in 1M folders", "in 100k folders", cmd + " " + deep,
                         cmd + " " + wide, 5});
    }
    for (const TMask& m : masks) {
        const std::string cmd = search + Quoted(m.Mask) + " " + wide;
        const std::string grep = "grep -c -i " + Quoted(m.Pattern) + " " + names;
        const long a = CountOf(cmd + " | wc -l"), b = CountOf(grep);
        std::printf("hits of %s: catsearch %ld, grep %ld%s\n", m.Mask, a, b,
                    a == b ? "" : "  DIFFERENT");
        pairs.push_back({std::string("catsearch --name ") + m.Mask, "grep -c", cmd, grep, 2});
    }
    {
        const std::string cmd = Quoted(tool) + " --duplicates name " + dups;
        const std::string uniq = "sort " + dupNames + " | uniq -D";
        const long a = CountOf(cmd + " | grep -c .");
        const long b = CountOf(uniq + " | wc -l");
        std::printf("duplicates: catsearch %ld lines, uniq -D %ld%s\n", a, b,
                    a == b ? "" : "  DIFFERENT");
        pairs.push_back({"catsearch --duplicates name", "sort | uniq -D", cmd, uniq, 2});
    }

    std::printf("\n%-40s %10s %10s %8s %6s\n", "", "seconds", "reference", "ratio", "goal");
    for (const TPair& p : pairs) {
        std::vector<double> a, b;
        for (int r = 0; r < rounds; ++r) {
            a.push_back(ShellSeconds(p.Command));
            b.push_back(ShellSeconds(p.Yardstick));
        }
        const double ma = Median(a), mb = Median(b);
        std::printf("%-40s %10.3f %10.3f %7.2fx %5.1fx  (reference: %s)\n", p.Label.c_str(), ma, mb,
                    ma / mb, p.Goal, p.Reference.c_str());
        std::fflush(stdout);
    }
    return 0;
}
