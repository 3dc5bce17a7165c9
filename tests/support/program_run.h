#pragma once

// Runs the real program (the build's bin/kestrive) to its end, with its
// standard output and error caught.

#include <string>
#include <vector>

struct program_result {
    int status;      // exit status, -1 when it did not exit
    std::string out;
    std::string err;
};

// The program beside the generated assets.
std::string program_path();

// The sanitizer options for a program that draws in an X window: fast
// unwinding, and no leak check at its exit. Full unwinding at each
// allocation (which the leak check needs to see the buffer that Mesa's GLX
// start keeps) deadlocks inside llvmpipe's shader compiler, whose frame
// registration allocates under the unwinder's own lock; the program's own
// memory is leak-checked by its headless runs. The current options
// otherwise. Empty outside a sanitizer build's environment.
std::string program_window_asan_options();

// Runs `executable` (the program by default) in `cwd` with the arguments
// (none may hold a single quote) and the environment assignments `env`
// put before it.
program_result program_run(const std::string &cwd, const std::vector<std::string> &args,
                           const std::string &env = "", const std::string &executable = program_path());
