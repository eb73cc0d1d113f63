// Times catscan against find over one warm folder tree, side by side in one
// run, and prints the medians and their ratio. The goal: catscan at most
// 1.3 times find -printf '%y %s %T@ %A@ %m %f\n'.
//
//   scan_bench [FOLDER] [ROUNDS]
//
// FOLDER defaults to /tmp/tree100k; when it does not exist, a tree of
// 100,000 files in 1,250 folders is made there first.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <spawn.h>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace {

double RunSeconds(std::vector<std::string> args, bool quiet) {
    std::vector<char*> argv;
    for (std::string& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (quiet) posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    const auto start = std::chrono::steady_clock::now();
    pid_t pid = 0;
    if (posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ) != 0) {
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

double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

} // namespace

int main(int argc, char** argv) {
    const std::string folder = argc > 1 ? argv[1] : "/tmp/tree100k";
    const int rounds = argc > 2 ? std::max(1, std::atoi(argv[2])) : 7;
    struct stat st;
    if (::stat(folder.c_str(), &st) != 0) MakeTree(folder);
    char tmpl[] = "/tmp/scan_bench_XXXXXX";
    const std::string dir = ::mkdtemp(tmpl);
    const std::string catalog = dir + "/bench.ctf";
    auto scan = [&] {
        std::remove(catalog.c_str());
        const double s = RunSeconds({CATSCAN_PATH, catalog, folder}, true);
        return s;
    };
    auto find = [&] {
        return RunSeconds({"find", folder, "-printf", "%y %s %T@ %A@ %m %f\\n"}, true);
    };
    // Warm the caches once.
    find();
    scan();
    std::vector<double> finds, scans;
    for (int i = 0; i < rounds; ++i) {
        finds.push_back(find());
        scans.push_back(scan());
    }
    std::remove(catalog.c_str());
    ::rmdir(dir.c_str());
    const double f = Median(finds), s = Median(scans);
    std::printf("find    median %.3f s over %d rounds\n", f, rounds);
    std::printf("catscan median %.3f s over %d rounds (scan and save)\n", s, rounds);
    std::printf("ratio   %.2f (goal: at most 1.30) %s\n", s / f, s / f <= 1.3 ? "ok" : "MISSED");
    return 0;
}
