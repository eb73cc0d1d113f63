// Times catscan against find over warm folder trees, side by side in one
// run (catscan, find, catscan, find, ...), and prints for each tree the
// medians and the median of the paired ratios:
//
//   a plain tree of 200,000 files in 2,000 folders   goal: at most 1.10
//   a tree with archives (by default /usr)            goal: at most 1.40
//
// The reference is find -xdev -printf '%y %s %T@ %A@ %m %f\n', which reads
// what the catalog keeps of every entry. For the tree with archives catscan
// also runs with archives not looked into, so that the archive step's own
// share is printed. catscan runs with the program's default settings (a
// private home of the bench's own) and saves its catalog each time.
//
//   scan_bench [PLAIN_FOLDER [ARCHIVE_FOLDER [ROUNDS]]]
//
// PLAIN_FOLDER defaults to /tmp/tree200k and is made there when missing;
// ARCHIVE_FOLDER defaults to /usr; "-" leaves a tree out.
#include "settings/Settings.h"

#include <QCoreApplication>
#include <QDir>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <spawn.h>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace {

double RunSeconds(std::vector<std::string> args, const std::string& home = {}) {
    std::vector<char*> argv;
    for (std::string& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    std::vector<std::string> envText;
    for (char** e = environ; *e; ++e)
        if (home.empty() || std::strncmp(*e, "HOME=", 5) != 0) envText.emplace_back(*e);
    if (!home.empty()) envText.push_back("HOME=" + home);
    std::vector<char*> env;
    for (std::string& e : envText)
        env.push_back(e.data());
    env.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    const auto start = std::chrono::steady_clock::now();
    pid_t pid = 0;
    if (posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), env.data()) != 0) {
        std::fprintf(stderr, "cannot start %s\n", argv[0]);
        std::exit(1);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    posix_spawn_file_actions_destroy(&actions);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        std::fprintf(stderr, "%s failed\n", argv[0]);
        std::exit(1);
    }
    return seconds;
}

void MakeTree(const std::string& root) {
    std::printf("making %s ...\n", root.c_str());
    ::mkdir(root.c_str(), 0755);
    for (int a = 0; a < 50; ++a) {
        const std::string da = root + "/d" + std::to_string(a);
        ::mkdir(da.c_str(), 0755);
        for (int b = 0; b < 40; ++b) {
            const std::string db = da + "/s" + std::to_string(b);
            ::mkdir(db.c_str(), 0755);
            for (int f = 0; f < 100; ++f) {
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

double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// A private home whose settings are the defaults, or the defaults with
// archives not looked into.
std::string MakeHome(const std::string& dir, bool browseArchives) {
    const std::string home = dir + (browseArchives ? "/home" : "/home-no-archives");
    TSettingsStore store(QString::fromStdString(home) +
                         QStringLiteral("/.config/Vantorelle/Cartovane?.conf"));
    store.Edit().BrowseInsideArchives = browseArchives;
    if (!store.SaveSettings()) {
        std::fprintf(stderr, "cannot write the settings under %s\n", home.c_str());
        std::exit(1);
    }
    return home;
}

struct TFigure {
    std::vector<double> Scans, Finds, NoArchives;
};

void Report(const char* title, const TFigure& f, int rounds, double goal) {
    std::vector<double> ratios;
    for (size_t i = 0; i < f.Scans.size(); ++i)
        ratios.push_back(f.Scans[i] / f.Finds[i]);
    const double ratio = Median(ratios);
    std::printf("%s\n", title);
    std::printf("  find -xdev -printf  median %.3f s over %d rounds\n", Median(f.Finds), rounds);
    std::printf("  catscan             median %.3f s (scan and save)\n", Median(f.Scans));
    if (!f.NoArchives.empty()) {
        const double without = Median(f.NoArchives);
        std::printf("  catscan, archives not looked into  median %.3f s: the archive step "
                    "takes %.0f%% of the scan\n",
                    without, 100.0 * std::max(0.0, Median(f.Scans) - without) / Median(f.Scans));
    }
    std::printf("  ratio (median of the paired ratios)  %.2f (goal: at most %.2f) %s\n", ratio,
                goal, ratio <= goal ? "ok" : "MISSED");
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const std::string plain = argc > 1 ? argv[1] : "/tmp/tree200k";
    const std::string archives = argc > 2 ? argv[2] : "/usr";
    const int rounds = argc > 3 ? std::max(1, std::atoi(argv[3])) : 7;
    struct stat st;
    if (plain != "-" && ::stat(plain.c_str(), &st) != 0) MakeTree(plain);

    char tmpl[] = "/tmp/scan_bench_XXXXXX";
    const std::string dir = ::mkdtemp(tmpl);
    const std::string catalog = dir + "/bench.ctf";
    const std::string home = MakeHome(dir, true);
    const std::string homeNoArchives = MakeHome(dir, false);
    auto scan = [&](const std::string& folder, const std::string& withHome) {
        std::remove(catalog.c_str());
        return RunSeconds({CATSCAN_PATH, catalog, folder}, withHome);
    };
    auto find = [&](const std::string& folder) {
        return RunSeconds({"find", folder, "-xdev", "-printf", "%y %s %T@ %A@ %m %f\\n"});
    };
    auto measure = [&](const std::string& folder, bool archiveShare) {
        TFigure f;
        // Warm the caches once.
        find(folder);
        scan(folder, home);
        for (int i = 0; i < rounds; ++i) {
            f.Scans.push_back(scan(folder, home));
            f.Finds.push_back(find(folder));
            if (archiveShare) f.NoArchives.push_back(scan(folder, homeNoArchives));
        }
        return f;
    };
    if (plain != "-") Report(("Plain tree " + plain).c_str(), measure(plain, false), rounds, 1.10);
    if (archives != "-")
        Report(("Tree with archives " + archives).c_str(), measure(archives, true), rounds, 1.40);

    std::remove(catalog.c_str());
    QDir(QString::fromStdString(dir)).removeRecursively();
    return 0;
}
