// damage_sweep [-v] [--bytes N] [--jobs N] [--timeout SECONDS] [--memory MIB] [PATH...]
//
// Changes each of the first N bytes (default 400) of every archive sample
// found under the PATHs (files, or folders searched through), once to
// itself xor 0xFF and once to itself + 1, and runs each damaged copy
// through the program's own lister and extractor, as the archive tests'
// check does (DamageCheck.h). Prints per kind the samples, the damaged
// copies and those that lose members in silence (fewer listed, or fewer
// files written, with nothing said), with the copies that crashed or hung
// apart; -v names each such copy. Each sample is also run with the 0x1A
// bytes that fill its last 128-byte block appended (as a file sent or kept
// in blocks carries them): that copy must give what the sound one gives.
// Without a PATH: the shared fixtures and the fuzz corpus. A child may use
// --memory MiB of address space (default 4096, 0 for no limit; none under a
// sanitizer): an allocation sized by a damaged field ends as a crash, not
// as a machine out of memory.
//
// Each copy runs in a child process of its own, with a time limit, so that
// a crash or a hang is a finding of the sweep rather than its end. A
// sample's copy lies in a private folder beside links to the other files of
// the sample's folder (the volumes of a set), under the sample's own name.
// A sample is one whose sound copy lists members without a word; files of
// the same bytes count once.
#include "sweep/DamageCheck.h"

#include "archive/ArcBase.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <poll.h>
#include <set>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool UnderSanitizer = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
constexpr bool UnderSanitizer = true;
#else
constexpr bool UnderSanitizer = false;
#endif
#else
constexpr bool UnderSanitizer = false;
#endif

struct TOptions {
    bool Verbose = false;
    size_t Bytes = 400;
    int Jobs = 4;
    int TimeoutSeconds = 30;
    size_t MemoryMiB = 4096; // address space of a child, 0: no limit
    std::vector<std::string> Paths;
};

int Usage(FILE* to = stderr) {
    std::fprintf(to, "usage: damage_sweep [-v] [--bytes N] [--jobs N] [--timeout SECONDS] "
                     "[--memory MIB] [PATH...]\n");
    return 2;
}

struct TSample {
    std::string Path;  // as found
    std::string Shown; // below the PATH it was found in
    std::string Bytes;
};

// One run: the sound copy (Offset SoundCopy), the sound copy with padding
// (PaddedCopy) or one damaged byte.
constexpr long SoundCopy = -1;
constexpr long PaddedCopy = -2;
struct TJob {
    long Offset = SoundCopy;
    uint8_t Old = 0, New = 0;
};

// The 0x1A bytes that fill a file of size bytes up to a whole number of
// 128-byte blocks, at least one.
size_t PaddingFor(size_t size) {
    return 128 - size % 128;
}

enum class TEnd { Done, Crashed, Hung };

struct TResult {
    TJob Job;
    TEnd End = TEnd::Done;
    int Signal = 0;     // Crashed: the signal, 0 when the child exited early
    int ExitStatus = 0; // Crashed without a signal
    TOutcomeCounts Outcome;
};

std::string ReadBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

bool WriteBytes(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), std::streamsize(bytes.size()));
    return bool(out.flush());
}

void FindSamples(const std::string& root, std::vector<TSample>& out) {
    std::error_code ec;
    const fs::path base(root);
    std::vector<fs::path> files;
    if (fs::is_regular_file(base, ec)) {
        files.push_back(base);
    } else {
        for (auto it = fs::recursive_directory_iterator(base, ec);
             !ec && it != fs::recursive_directory_iterator(); it.increment(ec))
            if (it->is_regular_file(ec)) files.push_back(it->path());
    }
    std::sort(files.begin(), files.end());
    for (const fs::path& f : files) {
        TSample s;
        s.Path = f.string();
        s.Shown = fs::is_directory(base, ec) ? fs::relative(f, base, ec).string() : s.Path;
        out.push_back(std::move(s));
    }
}

// The worker slots: one private folder each, holding the sample's copy,
// links to its siblings and the extraction's output folder.
class TPool {
public:
    TPool(const TOptions& options, const std::string& root) : m_options(options), m_root(root) {
        m_slots.resize(size_t(std::max(options.Jobs, 1)));
    }

    // Makes every slot's folder ready for a sample.
    void Prepare(const TSample& sample) {
        m_sample = &sample;
        const fs::path source = fs::path(sample.Path).parent_path();
        const std::string name = fs::path(sample.Path).filename().string();
        std::error_code ec;
        for (size_t i = 0; i < m_slots.size(); ++i) {
            const fs::path dir = SlotDir(i);
            fs::remove_all(dir, ec);
            fs::create_directories(dir, ec);
            for (const auto& e : fs::directory_iterator(source.empty() ? "." : source, ec))
                if (e.path().filename() != name && e.is_regular_file(ec))
                    fs::create_symlink(fs::absolute(e.path(), ec), dir / e.path().filename(), ec);
        }
    }

    // Runs the jobs, at most one per slot at a time; the results in order.
    std::vector<TResult> Run(const std::vector<TJob>& jobs, bool extract) {
        std::vector<TResult> results(jobs.size());
        size_t next = 0, running = 0;
        while (next < jobs.size() || running > 0) {
            for (size_t i = 0; i < m_slots.size() && next < jobs.size(); ++i) {
                if (m_slots[i].Pid > 0) continue;
                Start(i, jobs[next], next, extract);
                results[next].Job = jobs[next];
                ++next;
                ++running;
            }
            running -= Wait(results);
        }
        return results;
    }

private:
    struct TSlot {
        pid_t Pid = 0;
        int Fd = -1;
        size_t Job = 0;
        std::chrono::steady_clock::time_point Started;
        std::string Received;
    };

    fs::path SlotDir(size_t i) const { return fs::path(m_root) / std::to_string(i); }

    void Start(size_t i, const TJob& job, size_t index, bool extract) {
        int fds[2];
        if (::pipe(fds) != 0) {
            std::perror("damage_sweep: pipe");
            std::exit(3);
        }
        std::fflush(nullptr);
        const pid_t pid = ::fork();
        if (pid < 0) {
            std::perror("damage_sweep: fork");
            std::exit(3);
        }
        if (pid == 0) {
            ::close(fds[0]);
            Child(i, job, extract, fds[1]);
        }
        ::close(fds[1]);
        TSlot& s = m_slots[i];
        s.Pid = pid;
        s.Fd = fds[0];
        s.Job = index;
        s.Started = std::chrono::steady_clock::now();
        s.Received.clear();
    }

    [[noreturn]] void Child(size_t i, const TJob& job, bool extract, int fd) {
        // The sanitizers reserve far more address space than they use.
        if (m_options.MemoryMiB && !UnderSanitizer) {
            const rlim_t limit = rlim_t(m_options.MemoryMiB) << 20;
            const rlimit r{limit, limit};
            ::setrlimit(RLIMIT_AS, &r);
        }
        std::string bytes = m_sample->Bytes;
        if (job.Offset >= 0) bytes[size_t(job.Offset)] = char(job.New);
        if (job.Offset == PaddedCopy) bytes.append(PaddingFor(bytes.size()), '\x1A');
        const fs::path dir = SlotDir(i);
        const fs::path copy = dir / fs::path(m_sample->Path).filename();
        const fs::path out = dir / "out";
        std::error_code ec;
        fs::remove_all(out, ec);
        if (!WriteBytes(copy.string(), bytes)) ::_exit(4);
        const TOutcomeCounts o = RunArchive(copy.string(), out.string(), extract);
        const char* p = reinterpret_cast<const char*>(&o);
        size_t left = sizeof o;
        while (left > 0) {
            const ssize_t n = ::write(fd, p, left);
            if (n <= 0) ::_exit(5);
            p += n;
            left -= size_t(n);
        }
        ::_exit(0);
    }

    // Waits until at least one child ends; returns how many ended.
    size_t Wait(std::vector<TResult>& results) {
        using namespace std::chrono;
        std::vector<pollfd> fds;
        std::vector<size_t> which;
        auto nearest = steady_clock::time_point::max();
        const auto limit = seconds(m_options.TimeoutSeconds);
        for (size_t i = 0; i < m_slots.size(); ++i) {
            if (m_slots[i].Pid <= 0) continue;
            fds.push_back({m_slots[i].Fd, POLLIN, 0});
            which.push_back(i);
            nearest = std::min(nearest, m_slots[i].Started + limit);
        }
        if (fds.empty()) return 0;
        const auto wait = duration_cast<milliseconds>(nearest - steady_clock::now()).count();
        const int n = ::poll(fds.data(), fds.size(), int(std::clamp<long long>(wait, 0, 60000)));
        if (n < 0 && errno != EINTR) {
            std::perror("damage_sweep: poll");
            std::exit(3);
        }
        size_t ended = 0;
        const auto now = steady_clock::now();
        for (size_t k = 0; k < fds.size(); ++k) {
            TSlot& s = m_slots[which[k]];
            TResult& r = results[s.Job];
            if (fds[k].revents) {
                char buf[4096];
                const ssize_t got = ::read(s.Fd, buf, sizeof buf);
                if (got > 0) {
                    s.Received.append(buf, size_t(got));
                    continue;
                }
                // The child closed its end: it has ended, or is ending.
                int status = 0;
                ::waitpid(s.Pid, &status, 0);
                if (WIFEXITED(status) && WEXITSTATUS(status) == 0 &&
                    s.Received.size() == sizeof(TOutcomeCounts)) {
                    std::memcpy(&r.Outcome, s.Received.data(), sizeof(TOutcomeCounts));
                } else {
                    r.End = TEnd::Crashed;
                    r.Signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
                    r.ExitStatus = WIFEXITED(status) ? WEXITSTATUS(status) : 0;
                }
            } else if (now >= s.Started + limit) {
                ::kill(s.Pid, SIGKILL);
                ::waitpid(s.Pid, nullptr, 0);
                r.End = TEnd::Hung;
            } else {
                continue;
            }
            ::close(s.Fd);
            s.Pid = 0;
            s.Fd = -1;
            ++ended;
        }
        return ended;
    }

    const TOptions& m_options;
    std::string m_root;
    std::vector<TSlot> m_slots;
    const TSample* m_sample = nullptr;
};

struct TKindRow {
    int Samples = 0;
    long Copies = 0;
    long Silent = 0;
    long SilentListing = 0;
    long SilentExtraction = 0;
    long Renamed = 0;
    long Padded = 0; // samples whose padded copy does not give what the sound one gives
    long Crashed = 0;
    long Hung = 0;
};

std::string Count(int n, int of, int code) {
    std::string s = std::to_string(n) + " of " + std::to_string(of);
    return s + (code ? " (" + std::to_string(code) + ")" : " (silent)");
}

void PrintFinding(const char* what, const std::string& kind, const TSample& s, const TResult& r,
                  const TOutcomeCounts& sound) {
    if (r.Job.Offset == PaddedCopy)
        std::printf("%-8s %-6s %s + %zu x 1A", what, kind.c_str(), s.Shown.c_str(),
                    PaddingFor(s.Bytes.size()));
    else
        std::printf("%-8s %-6s %s @%ld %02X -> %02X", what, kind.c_str(), s.Shown.c_str(),
                    r.Job.Offset, r.Job.Old, r.Job.New);
    if (r.End == TEnd::Hung) {
        std::printf("  no end within the time limit\n");
    } else if (r.End == TEnd::Crashed) {
        if (r.Signal)
            std::printf("  signal %d (%s)\n", r.Signal, strsignal(r.Signal));
        else
            std::printf("  exit %d without an outcome\n", r.ExitStatus);
    } else {
        const TOutcomeCounts& o = r.Outcome;
        std::printf("  listed %s", Count(o.Listed, sound.Listed, o.ListingCode).c_str());
        if (sound.Extracted && o.Extracted)
            std::printf("  written %s", Count(o.Written, sound.Written, o.ExtractionCode).c_str());
        std::printf("\n");
    }
}

} // namespace

int main(int argc, char** argv) {
    TOptions opt;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        auto number = [&](long min) {
            if (i + 1 >= argc) std::exit(Usage());
            char* end = nullptr;
            const long v = std::strtol(argv[++i], &end, 10);
            if (*end || v < min) std::exit(Usage());
            return v;
        };
        if (a == "-v")
            opt.Verbose = true;
        else if (a == "--bytes")
            opt.Bytes = size_t(number(1));
        else if (a == "--jobs" || a == "-j")
            opt.Jobs = int(number(1));
        else if (a == "--timeout")
            opt.TimeoutSeconds = int(number(1));
        else if (a == "--memory")
            opt.MemoryMiB = size_t(number(0));
        else if (a == "-h" || a == "--help")
            return Usage(stdout), 0;
        else if (!a.empty() && a[0] == '-')
            return Usage();
        else
            opt.Paths.push_back(a);
    }
    if (opt.Paths.empty())
        opt.Paths = {CARTOVANE_FIXTURES_DIR "/archives", CARTOVANE_SOURCE_DIR "/fuzz/corpus"};

    std::vector<TSample> found;
    for (const std::string& p : opt.Paths) {
        if (!fs::exists(p)) {
            std::fprintf(stderr, "damage_sweep: %s: no such file or folder\n", p.c_str());
            return 2;
        }
        FindSamples(p, found);
    }

    std::string root = (fs::temp_directory_path() / "damage-sweep-XXXXXX").string();
    if (!::mkdtemp(root.data())) {
        std::perror("damage_sweep: cannot make a temporary folder");
        return 3;
    }
    TPool pool(opt, root);
    std::map<std::string, TKindRow> table;
    std::set<std::string> seen; // the samples' bytes: a file met twice counts once
    long findings = 0;
    for (TSample& s : found) {
        s.Bytes = ReadBytes(s.Path);
        if (s.Bytes.empty() || !seen.insert(s.Bytes).second) continue;
        const TDetectResult kind = DetectArchive(s.Path);
        if (kind.Type == TArcType::Unknown || kind.Type == TArcType::FileError ||
            kind.Type == TArcType::Unsupported)
            continue;
        pool.Prepare(s);
        const TResult sound = pool.Run({TJob{}}, true)[0];
        const TOutcomeCounts& so = sound.Outcome;
        if (sound.End != TEnd::Done) {
            std::printf("%-8s %-6s %s: the sound copy %s\n", "skipped", ArcTypeName(kind.Type),
                        s.Shown.c_str(), sound.End == TEnd::Hung ? "hangs" : "crashes");
            ++findings;
            continue;
        }
        if (so.Listed == 0 || so.ListingSaid()) {
            if (opt.Verbose)
                std::printf("%-8s %-6s %s: the sound copy lists %d members (code %d)\n", "skipped",
                            KindLabel(so).c_str(), s.Shown.c_str(), so.Listed, so.ListingCode);
            continue;
        }
        const std::string label = KindLabel(so);
        TKindRow& row = table[label];
        ++row.Samples;
        std::vector<TJob> jobs{TJob{PaddedCopy}};
        for (size_t at = 0; at < std::min(opt.Bytes, s.Bytes.size()); ++at) {
            const uint8_t old = uint8_t(s.Bytes[at]);
            for (uint8_t changed : {uint8_t(old ^ 0xFF), uint8_t(old + 1)})
                jobs.push_back(TJob{long(at), old, changed});
        }
        for (const TResult& r : pool.Run(jobs, so.Extracted)) {
            if (r.Job.Offset == PaddedCopy) {
                if (r.End == TEnd::Done && GivesAsSound(so, r.Outcome)) continue;
                ++row.Padded;
                ++findings;
                if (opt.Verbose) PrintFinding("padded", label, s, r, so);
                continue;
            }
            ++row.Copies;
            const char* what = nullptr;
            if (r.End == TEnd::Crashed) {
                ++row.Crashed;
                what = "crashed";
            } else if (r.End == TEnd::Hung) {
                ++row.Hung;
                what = "hung";
            } else if (const TSilentLoss lost = SilentLoss(so, r.Outcome)) {
                ++row.Silent;
                row.SilentListing += lost.Listing;
                row.SilentExtraction += lost.Extraction;
                what = "silent";
            } else if (SilentRenaming(so, r.Outcome)) {
                ++row.Renamed;
                if (opt.Verbose) PrintFinding("renamed", label, s, r, so);
                continue;
            } else {
                continue;
            }
            ++findings;
            if (opt.Verbose) PrintFinding(what, label, s, r, so);
        }
        std::fflush(stdout);
    }
    std::error_code ec;
    fs::remove_all(root, ec);

    std::printf("\nfirst %zu bytes of each sample, each changed by xor 0xFF and by +1\n",
                opt.Bytes);
    std::printf("%-6s %7s %7s %7s %8s %10s %8s %7s %7s %5s\n", "kind", "samples", "copies",
                "silent", "listing", "extraction", "renamed", "padded", "crashed", "hung");
    TKindRow total;
    auto line = [](const std::string& kind, const TKindRow& r) {
        std::printf("%-6s %7d %7ld %7ld %8ld %10ld %8ld %7ld %7ld %5ld\n", kind.c_str(), r.Samples,
                    r.Copies, r.Silent, r.SilentListing, r.SilentExtraction, r.Renamed, r.Padded,
                    r.Crashed, r.Hung);
    };
    for (const auto& [kind, r] : table) {
        line(kind, r);
        total.Samples += r.Samples;
        total.Copies += r.Copies;
        total.Silent += r.Silent;
        total.SilentListing += r.SilentListing;
        total.SilentExtraction += r.SilentExtraction;
        total.Renamed += r.Renamed;
        total.Padded += r.Padded;
        total.Crashed += r.Crashed;
        total.Hung += r.Hung;
    }
    line("total", total);
    return findings ? 1 : 0;
}
