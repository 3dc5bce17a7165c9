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

// Runs `executable` (the program by default) in `cwd` with the arguments
// (none may hold a single quote) and the environment assignments `env`
// put before it.
program_result program_run(const std::string &cwd, const std::vector<std::string> &args,
                           const std::string &env = "", const std::string &executable = program_path());
