// Times catscan over a tree of ZIP archives against find plus unzip -l over
// the same archives, each as whole processes, side by side in one run, and
// prints the medians and their ratio. The goal: catscan at most 1.5 times
// the reference.
//
//   archive_scan_bench [FOLDER] [ROUNDS]
//
// FOLDER defaults to /tmp/zip1000; when it does not exist, 1,000 ZIP
// archives of 100 members each are made there first (in 20 folders).
#include "archive/Crc.h"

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

// The parent's environment, passed unchanged to each spawned child.
extern char** environ;

namespace {

// Starts args as a child process found via PATH, with stdout sent to /dev/null. It times wall
// clock from just before the spawn until waitpid returns. A failed start, abnormal end or nonzero
// exit ends the whole program, so a failed run never yields a time.
double RunSeconds(std::vector<std::string> args) {
    std::vector<char*> argv;
    for (std::string& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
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

// Writes little-endian, low byte first; for example, 0x1234 becomes 0x34, 0x12. Put32 writes the
// low half first.
void Put16(std::string& b, unsigned v) {
    b += char(v & 0xFF);
    b += char((v >> 8) & 0xFF);
}
void Put32(std::string& b, uint32_t v) {
    Put16(b, v & 0xFFFF);
    Put16(b, v >> 16);
}

// A ZIP of stored members, as small as the format allows.
std::string MakeZip(int archive) {
    // out collects local headers and data, while central collects the matching central directory
    // entries, which are appended after all members.
    std::string out, central;
    for (int m = 0; m < 100; ++m) {
        const std::string name = "docs/member" + std::to_string(m) + ".txt";
        // The data length is (archive*7 + m*13) % 300. For example, archive 1, member 2 gives 33
        // bytes of 'c'; archive 0, member 0 is empty.
        const std::string data(size_t((archive * 7 + m * 13) % 300), char('a' + m % 26));
        const uint32_t crc = Crc32(data.data(), data.size());
        // The local header's offset is taken before writing it, because the central entry must
        // point back at it.
        const uint32_t offset = uint32_t(out.size());
        // These fields are shared by the local and central headers in the same order. Method 0
        // means stored, so the packed and unpacked sizes are both data.size().
        auto common = [&](std::string& b) {
            Put16(b, 0);
            Put16(b, 0);
            Put16(b, (12 << 11) | (30 << 5));
            Put16(b, ((2020 - 1980) << 9) | (5 << 5) | 17);
            Put32(b, crc);
            Put32(b, uint32_t(data.size()));
            Put32(b, uint32_t(data.size()));
            Put16(b, unsigned(name.size()));
            Put16(b, 0);
        };
        // ZIP local file header signature, followed by version needed 20.
        Put32(out, 0x04034b50);
        Put16(out, 20);
        common(out);
        out += name + data;
        // Central directory header: the version made by and the version needed, the shared fields,
        // zero comment length, disk and internal attributes, external attributes, and the local
        // header's offset.
        Put32(central, 0x02014b50);
        Put16(central, 20);
        Put16(central, 20);
        common(central);
        Put16(central, 0);
        Put16(central, 0);
        Put16(central, 0);
        Put32(central, 0x20);
        Put32(central, offset);
        central += name;
    }
    // Offset where the central directory starts, recorded for the end record.
    const uint32_t at = uint32_t(out.size());
    out += central;
    // End of central directory record. Both entry counts are 100 and must match the member loop.
    Put32(out, 0x06054b50);
    Put16(out, 0);
    Put16(out, 0);
    Put16(out, 100);
    Put16(out, 100);
    Put32(out, uint32_t(central.size()));
    Put32(out, at);
    Put16(out, 0);
    return out;
}

void MakeTree(const std::string& root) {
    std::printf("making %s ...\n", root.c_str());
    ::mkdir(root.c_str(), 0755);
    // Archives go 50 to a folder, giving d0 to d19; for example, archive 123 lands in
    // d2/archive123.zip.
    for (int a = 0; a < 1000; ++a) {
        const std::string dir = root + "/d" + std::to_string(a / 50);
        ::mkdir(dir.c_str(), 0755);
        const std::string file = dir + "/archive" + std::to_string(a) + ".zip";
        const std::string bytes = MakeZip(a);
        const int fd = ::open(file.c_str(), O_CREAT | O_WRONLY | O_TRUNC, 0644);
        if (fd >= 0) {
            (void)!::write(fd, bytes.data(), bytes.size());
            ::close(fd);
        }
    }
}

// Sorts a copy and takes the upper middle element; with 7 rounds that is index 3. Callers always
// pass at least one value.
double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

} // namespace

int main(int argc, char** argv) {
    const std::string folder = argc > 1 ? argv[1] : "/tmp/zip1000";
    // A non-numeric or zero ROUNDS is raised to 1.
    const int rounds = argc > 2 ? std::max(1, std::atoi(argv[2])) : 7;
    struct stat st;
    // The tree is made only when the folder is missing; an existing folder is used as it stands.
    if (::stat(folder.c_str(), &st) != 0) MakeTree(folder);
    char tmpl[] = "/tmp/archive_scan_bench_XXXXXX";
    const std::string dir = ::mkdtemp(tmpl);
    const std::string catalog = dir + "/bench.ctf";
    // Deletes the last catalog first, so every scan starts without a previous run's file.
    auto scan = [&] {
        std::remove(catalog.c_str());
        return RunSeconds({CATSCAN_PATH, catalog, folder});
    };
    // The reference: the walk, then every archive's listing.
    const std::string reference = "find '" + folder +
                                  "' -printf '%y %s %T@ %A@ %m %f\\n' && find '" + folder +
                                  "' -name '*.zip' -exec unzip -l {} ';'";
    // Runs as one shell command. Because of &&, the unzip listings run only if the first find
    // succeeds.
    auto listing = [&] { return RunSeconds({"sh", "-c", reference}); };
    // Untimed warm-up runs of both commands before the measured rounds.
    listing();
    scan();
    std::vector<double> refs, scans;
    // Alternating the two commands each round spreads any drift over both series.
    for (int i = 0; i < rounds; ++i) {
        refs.push_back(listing());
        scans.push_back(scan());
    }
    std::remove(catalog.c_str());
    ::rmdir(dir.c_str());
    // Compares the medians; for example, s = 1.2 and r = 1.0 give 1.20, which is ok. The exit code
    // is 0 even when the goal is missed.
    const double r = Median(refs), s = Median(scans);
    std::printf("find + unzip -l median %.3f s over %d rounds\n", r, rounds);
    std::printf("catscan        median %.3f s over %d rounds (scan and save)\n", s, rounds);
    std::printf("ratio          %.2f (goal: at most 1.50) %s\n", s / r,
                s / r <= 1.5 ? "ok" : "MISSED");
    return 0;
}
