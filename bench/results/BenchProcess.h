// Whole-process timings for the benchmarks that set a tool beside its
// yardstick: the wall time of one run, and the median of several.
#pragma once

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

inline double Now() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// Runs args (the program looked up in PATH) with its output to a scratch
// file and returns its wall time; ends the benchmark when it cannot start or
// exits with a status above maxStatus (grep -c counting nothing exits with
// 1). Not /dev/null: GNU grep sees it and stops at the first match.
inline double RunSeconds(std::vector<std::string> args, int maxStatus = 0) {
    std::vector<char*> argv;
    for (std::string& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    const char* tmp = std::getenv("TMPDIR");
    const std::string output =
        std::string(tmp && *tmp ? tmp : "/tmp") + "/bench-output-" + std::to_string(::getpid());
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, output.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0600);
    const double start = Now();
    pid_t pid = 0;
    if (posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ) != 0) {
        std::fprintf(stderr, "cannot start %s\n", argv[0]);
        std::exit(1);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    const double seconds = Now() - start;
    posix_spawn_file_actions_destroy(&actions);
    std::remove(output.c_str());
    if (!WIFEXITED(status) || WEXITSTATUS(status) > maxStatus) {
        std::fprintf(stderr, "%s failed\n", args.back().c_str());
        std::exit(1);
    }
    return seconds;
}

inline double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}
