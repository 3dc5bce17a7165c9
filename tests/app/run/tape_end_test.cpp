// The check at the end of a replayed clock tape: what an ordinary and an
// incomplete replay must have reached, each way it can fall short.
#include "app/run/tape_end.h"

#include <gtest/gtest.h>

#include <string>

namespace {

std::string text_of(std::FILE *f)
{
    std::rewind(f);
    std::string s;
    for (int c; (c = std::fgetc(f)) != EOF;)
        s += static_cast<char>(c);
    return s;
}

} // namespace

TEST(TapeEnd, EachReplayMustHaveReachedItsEnd)
{
    const char *const early = "Clock tape ended before native diagnostic completion.";
    const char *const fare = "Expected incomplete earned replay completed a fare.";
    const char *const context = "Incomplete replay did not consume expected context.";
    const char *const reproduced =
        "CLOCK TAPE: incomplete earned endpoint reproduced; native earned checks still apply.\n";
    const struct {
        const char *name;
        app_tape_end_state state; // incomplete, endpoint, fare, context
        const char *sentence;
        const char *printed;
    } rows[] = {
        {"ordinary, endpoint reached", {0, 1, 1, 0}, nullptr, ""},
        {"ordinary, short of it", {0, 0, 0, 1}, early, ""},
        {"incomplete, stopped short with its context", {1, 0, 0, 1}, nullptr, reproduced},
        {"incomplete, but a fare was settled", {1, 1, 1, 1}, fare, ""},
        {"incomplete, context not read to its end", {1, 0, 0, 0}, context, ""},
    };
    for (const auto &row : rows) {
        std::FILE *out = std::tmpfile();
        ASSERT_NE(out, nullptr);
        const char *s = app_tape_end_check(&row.state, out);
        EXPECT_STREQ(s, row.sentence) << row.name;
        EXPECT_EQ(text_of(out), row.printed) << row.name;
        std::fclose(out);
    }
}
