#pragma once

// Runs the real program (the build's bin/kestrive) to its end, with its
// standard output and error caught.

#include <sys/types.h>

#include <cstdint>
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

// The environment of a bounded window run: the dummy audio driver, the
// window-run sanitizer options, the GL driver's own number of rasteriser
// threads (whatever LP_NUM_THREADS the tests run with: a window run's ticks
// follow the clock, and fewer threads would slow its game down, not only its
// frames), and a kill after four minutes (a GL driver that deadlocks fails
// the test instead of hanging it).
std::string program_window_env();

// The lines of a run's output that start with `prefix`, in order, without
// their line ends.
std::vector<std::string> program_lines(const std::string &out, const std::string &prefix);

// Runs `executable` (the program by default) in `cwd` with the arguments
// (none may hold a single quote) and the environment assignments `env`
// put before it.
program_result program_run(const std::string &cwd, const std::vector<std::string> &args,
                           const std::string &env = "", const std::string &executable = program_path());

// The program started in the background in `dir` with `args` (its output
// in dir/out.txt and dir/err.txt, the dummy audio driver, the window-run
// sanitizer options and the driver's own rasteriser threads), as a person
// starts it beside a window test. It is killed when it has not ended by the
// time the record goes.
struct program_process {
    pid_t pid = -1;
    std::string dir;

    program_process(const std::string &dir, std::vector<std::string> args);
    program_process(const program_process &) = delete;
    program_process &operator=(const program_process &) = delete;
    ~program_process();
    // The exit status once the program has ended within `ms`; -1 when it
    // did not (it keeps running).
    int wait_exit(int ms);
    std::string out() const;
    std::string err() const;
};

// Window pictures (RGB rows, as x_session_read gives them): the share of
// the pixels of two pictures of one size that differ clearly (1 for
// pictures of different sizes), and the number of distinct colours at five
// bits a channel.
double picture_changed(const std::vector<uint8_t> &a, const std::vector<uint8_t> &b);
size_t picture_colours(const std::vector<uint8_t> &picture);
