#pragma once

// A trace file in memory for the tests that read back what a trace wrote: a
// temporary file, read back whole.

#include <gtest/gtest.h>

#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

struct trace_sink {
    std::FILE *f = std::tmpfile();
    trace_sink() = default;
    trace_sink(const trace_sink &) = delete;
    trace_sink &operator=(const trace_sink &) = delete;
    ~trace_sink()
    {
        if (f)
            std::fclose(f);
    }
    // Everything written so far; writing goes on at the end.
    std::string text() const
    {
        std::fflush(f);
        const long end = std::ftell(f);
        std::string out(size_t(end), '\0');
        std::rewind(f);
        EXPECT_EQ(std::fread(out.data(), 1, out.size(), f), out.size());
        std::fseek(f, 0, SEEK_END);
        return out;
    }
};

// The lines of a trace's text, without their line breaks.
inline std::vector<std::string> lines_of(const std::string &text)
{
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        out.push_back(line);
    return out;
}
