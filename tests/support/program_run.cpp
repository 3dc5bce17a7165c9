/*
 * Runs the built program in two ways and helps judge the results. program_run goes through the
 * shell and blocks until the end, while program_process spawns a child that the caller can poll
 * and that its destructor kills. Both send output to files in the run's folder, which are read
 * back as text. The sanitizer options are shared by the spawned child and by the prefix that
 * program_window_env builds for program_run.
 */
#include "tests/support/program_run.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <thread>

#include "tests/support/fixture.h"

extern char **environ;

namespace {

std::string text_of(const std::string &path)
{
    const std::vector<uint8_t> b = fixture_read(path);
    return std::string(b.begin(), b.end());
}

} // namespace

// Filters the current options item by item and appends its own leak setting:
// "fast_unwind_on_malloc=0:halt_on_error=1" becomes "halt_on_error=1:detect_leaks=0". Feeding the
// result back in gives the same string, so repeated calls do not make it grow.
std::string program_window_asan_options()
{
    const char *current = std::getenv("ASAN_OPTIONS");
    std::string out;
    std::string options = current ? current : "";
    for (size_t at = 0; at <= options.size();) {
        size_t end = options.find(':', at);
        if (end == std::string::npos)
            end = options.size();
        const std::string item = options.substr(at, end - at);
        if (!item.empty() && item.rfind("fast_unwind_on_malloc=", 0) != 0 && item.rfind("detect_leaks=", 0) != 0)
            out += item + ":";
        at = end + 1;
    }
    return out + "detect_leaks=0";
}

std::string program_path()
{
    // The ".." is folded in the text alone, without following links on disk.
    return (std::filesystem::path(KESTRIVE_ASSET_DIR) / ".." / "bin" / "kestrive").lexically_normal().string();
}

program_result program_run(const std::string &cwd, const std::vector<std::string> &args, const std::string &env,
                           const std::string &executable)
{
    // env stays unquoted so that the shell splits it into words; it may be assignments or a whole
    // command prefix such as program_window_env gives.
    std::string command = "cd '" + cwd + "' && " + env + " '" + executable + "'";
    for (const std::string &a : args)
        command += " '" + a + "'";
    // The redirections open after the cd, so cwd has to be an absolute path.
    command += " >'" + cwd + "/.out' 2>'" + cwd + "/.err'";
    const int raw = std::system(command.c_str());
    program_result r{WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, text_of(cwd + "/.out"), text_of(cwd + "/.err")};
    std::filesystem::remove(cwd + "/.out");
    std::filesystem::remove(cwd + "/.err");
    return r;
}

program_process::program_process(const std::string &d, std::vector<std::string> args) : dir(d)
{
    args.insert(args.begin(), program_path());
    // These pointers lead into the strings of args, so they are gathered after the insert, which
    // may move the strings, and args must live until the spawn returns.
    std::vector<char *> argv;
    for (std::string &a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    // These change the calling process's own environment, which the child inherits through
    // environ, and they stay changed afterwards.
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    setenv("ASAN_OPTIONS", program_window_asan_options().c_str(), 1);
    unsetenv("LP_NUM_THREADS");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, (dir + "/out.txt").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&actions, 2, (dir + "/err.txt").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addchdir_np(&actions, dir.c_str());
    if (posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ) != 0)
        pid = -1;
    posix_spawn_file_actions_destroy(&actions);
}

// Polls every 5 ms without blocking. A status is handed out once: reaping clears pid, so later
// calls return -1 and the destructor cannot signal a number the system has reused. Death by a
// signal also gives -1.
int program_process::wait_exit(int ms)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    int status = 0;
    while (pid > 0 && std::chrono::steady_clock::now() < end) {
        if (waitpid(pid, &status, WNOHANG) == pid) {
            pid = -1;
            return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return -1;
}

program_process::~program_process()
{
    if (pid > 0) {
        kill(pid, SIGKILL);
        // Reaps the killed child, so that no zombie is left.
        waitpid(pid, nullptr, 0);
    }
}

std::string program_process::out() const { return text_of(dir + "/out.txt"); }
std::string program_process::err() const { return text_of(dir + "/err.txt"); }

double picture_changed(const std::vector<uint8_t> &a, const std::vector<uint8_t> &b)
{
    if (a.size() != b.size() || a.empty())
        return 1.0;
    size_t n = 0;
    for (size_t i = 0; i + 2 < a.size(); i += 3) {
        const int d = std::abs(a[i] - b[i]) + std::abs(a[i + 1] - b[i + 1]) + std::abs(a[i + 2] - b[i + 2]);
        // Channel differences are summed: 16 in each of the three makes 48 and does not count, 17,
        // 16 and 16 does.
        n += d > 48 ? 1 : 0;
    }
    return static_cast<double>(n) / static_cast<double>(a.size() / 3);
}

size_t picture_colours(const std::vector<uint8_t> &p)
{
    std::vector<uint8_t> seen(1u << 15);
    size_t n = 0;
    for (size_t i = 0; i + 2 < p.size(); i += 3) {
        // Five bits a channel make a 15-bit index into the 32,768 flags, so (0, 0, 0) and (7, 7,
        // 7) are one colour.
        const uint32_t c = (p[i] >> 3) | ((p[i + 1] >> 3) << 5) | ((p[i + 2] >> 3) << 10);
        n += seen[c] ? 0 : 1;
        seen[c] = 1;
    }
    return n;
}

std::string program_window_env()
{
    return "env -u LP_NUM_THREADS SDL_AUDIODRIVER=dummy ASAN_OPTIONS='" + program_window_asan_options() +
           "' timeout -s KILL 240";
}

std::vector<std::string> program_lines(const std::string &out, const std::string &prefix)
{
    std::vector<std::string> lines;
    // Only text closed by a newline counts as a line: an unfinished last line is left out.
    for (size_t at = 0, end; (end = out.find('\n', at)) != std::string::npos; at = end + 1)
        if (out.compare(at, prefix.size(), prefix) == 0)
            lines.push_back(out.substr(at, end - at));
    return lines;
}
