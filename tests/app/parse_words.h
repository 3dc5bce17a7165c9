#pragma once

#include <deque>
#include <string>
#include <vector>

#include "app/options/command_line.h"

// Sets `o` to its defaults and parses "kestrive" followed by `args` into
// it; the sentence, or "" when the command line is accepted. The words stay
// alive for the rest of the test program, since the values point into them.
inline std::string parse_words(app_options *o, std::vector<std::string> args)
{
    static std::deque<std::vector<std::string>> kept;
    app_options_defaults(o);
    args.insert(args.begin(), "kestrive");
    kept.push_back(args);
    std::vector<char *> argv;
    for (std::string &a : kept.back())
        argv.push_back(a.data());
    const char *sentence = app_command_line_parse(o, static_cast<int>(argv.size()), argv.data());
    return sentence ? sentence : "";
}
