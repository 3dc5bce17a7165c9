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
