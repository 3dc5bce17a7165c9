#include "tests/support/program_run.h"

#include <cstdlib>
#include <filesystem>
#include <sys/wait.h>

#include "tests/support/fixture.h"

namespace {

std::string text_of(const std::string &path)
{
    const std::vector<uint8_t> b = fixture_read(path);
    return std::string(b.begin(), b.end());
}

} // namespace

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
    return (std::filesystem::path(KESTRIVE_ASSET_DIR) / ".." / "bin" / "kestrive").lexically_normal().string();
}

program_result program_run(const std::string &cwd, const std::vector<std::string> &args, const std::string &env,
                           const std::string &executable)
{
    std::string command = "cd '" + cwd + "' && " + env + " '" + executable + "'";
    for (const std::string &a : args)
        command += " '" + a + "'";
    command += " >'" + cwd + "/.out' 2>'" + cwd + "/.err'";
    const int raw = std::system(command.c_str());
    program_result r{WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, text_of(cwd + "/.out"), text_of(cwd + "/.err")};
    std::filesystem::remove(cwd + "/.out");
    std::filesystem::remove(cwd + "/.err");
    return r;
}
