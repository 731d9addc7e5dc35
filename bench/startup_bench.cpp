// Start-up as a player meets it: whole processes, best of several runs, beside Lua 5.4 doing
// nothing in the same run. Peak resident memory from the kernel's accounting, and the shared
// libraries the loader maps before main (LD_TRACE_LOADED_OBJECTS).

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

// The parent's environment, copied into each child's environment.
extern char** environ;

namespace {

// best_ms is the fastest run and peak_kib the smallest peak. libraries is the loader's count, and
// ok turns false if any timed run failed.
struct Measure {
    double best_ms = 1e18;
    long peak_kib = 0;
    int libraries = 0;
    bool ok = true;
};

// Runs argv with stdout and stderr to /dev/null (and `extraEnv` added); false when it fails.
bool Run(const std::vector<std::string>& argv, double& ms, long& peakKib, const char* extraEnv = nullptr,
         std::string* output = nullptr) {
    std::vector<char*> args;
    // The pointers point into argv's strings, which outlive the spawn.
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    std::vector<char*> env;
    for (char** e = environ; *e; ++e) env.push_back(*e);
    if (extraEnv) env.push_back(const_cast<char*>(extraEnv));
    env.push_back(nullptr);
    // stdout goes to a fixed file in the temporary directory only when output is wanted. Otherwise
    // it is discarded.
    const std::string capture = output ? std::filesystem::temp_directory_path() / "ks_startup_out" : "/dev/null";
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, capture.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    // The clock starts before the spawn, so the time includes exec, the loader and the exit.
    const auto start = std::chrono::steady_clock::now();
    // posix_spawnp searches PATH for args[0], so a bare "lua5.4" is found.
    const int spawned = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), env.data());
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) return false;
    int status = 0;
    rusage usage{};
    // wait4 returns the child's own resource usage, so ru_maxrss is that child's peak in KiB.
    if (wait4(pid, &status, 0, &usage) != pid) return false;
    ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    peakKib = usage.ru_maxrss;
    if (output) {
        output->clear();
        if (FILE* f = std::fopen(capture.c_str(), "r")) {
            char buffer[4096];
            for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, f)) > 0;) output->append(buffer, n);
            std::fclose(f);
        }
    }
    // Only a normal exit with status 0 counts as success. A signal or a nonzero status gives
    // false.
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

Measure Time(const std::vector<std::string>& argv, int runs) {
    Measure m;
    // Starts at 2^40 KiB, so the first run's peak always replaces it.
    m.peak_kib = 1L << 40;
    for (int i = 0; i < runs; ++i) {
        double ms = 0;
        long kib = 0;
        if (!Run(argv, ms, kib)) m.ok = false;
        m.best_ms = std::min(m.best_ms, ms);
        m.peak_kib = std::min(m.peak_kib, kib);
    }
    // The loader lists what it maps before main and stops there.
    std::string listing;
    double ms = 0;
    long kib = 0;
    (void)Run(argv, ms, kib, "LD_TRACE_LOADED_OBJECTS=1", &listing);
    // The loader prints one line for each object it maps, so the library count is the number of
    // newlines.
    m.libraries = int(std::count(listing.begin(), listing.end(), '\n'));
    return m;
}

} // namespace

int main() {
    const std::string kestrin = KESTRIN_EXECUTABLE;
    const std::string source = KESTRIN_SOURCE_DIR;
    const std::string game = (std::filesystem::temp_directory_path() / "ks_startup_tiny.game").string();
    double ms = 0;
    long kib = 0;
    // Builds the data-only game from the minimal test project. If the build fails, nothing is
    // measured.
    if (!Run({kestrin, "build", source + "/tests/projects/minimal", "-o", game, "--data-only"}, ms, kib)) {
        std::fprintf(stderr, "cannot build the tiny game\n");
        return 1;
    }
    const int runs = 15;
    // Lua running an empty chunk is the baseline that every ratio divides by.
    const Measure lua = Time({"lua5.4", "-e", ""}, runs);
    const Measure script = Time({kestrin, "script", "-e", "return 0"}, runs);
    const Measure tiny = Time({kestrin, "run", "--headless", "--fast", "--frames", "1", game}, runs);
    std::printf("whole processes, best of %d (ratio = ours / lua5.4 -e '')\n", runs);
    std::printf("  %-34s %9s %11s %10s %7s\n", "command", "ms", "peak KiB", "libraries", "ratio");
    // Each row prints its best time over Lua's best, and marks a command that failed.
    const auto row = [&](const char* name, const Measure& m) {
        std::printf("  %-34s %9.2f %11ld %10d %7.2f%s\n", name, m.best_ms, m.peak_kib, m.libraries,
                    m.best_ms / lua.best_ms, m.ok ? "" : "  (failed)");
    };
    row("lua5.4 -e ''", lua);
    row("kestrin script -e 'return 0'", script);
    row("tiny game, one frame headless", tiny);
    std::printf("  targets: empty script <= 15 ms and <= 12 MiB; tiny game <= 20 ms; at most 40 libraries "
                "before main\n");
    std::filesystem::remove(game);
    // The exit status reflects only the two programs being measured. Lua's failure does not change
    // it.
    return script.ok && tiny.ok ? 0 : 1;
}
