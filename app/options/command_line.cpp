#include "app/options/command_line.h"

#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "app/options/option_table.h"

const char app_usage_line[] =
    "Usage: kestrive.exe [--scene city1|city2|startup] [--detail] [--drive] [--fullscreen] [--ticks N] "
    "[--steer left|right] [--snapshot output.bmp] [--capture-orbit degrees] [--pacing-frames 60..3600]";

namespace {

// Fields by kind; `field` is an offset + 1 from the table.
template <typename T> T *field_at(app_options *options, uint16_t field)
{
    return reinterpret_cast<T *>(reinterpret_cast<char *>(options) + (field - 1u));
}

int32_t saturate_i32(long value)
{
    if (value > INT32_MAX)
        return INT32_MAX;
    if (value < INT32_MIN)
        return INT32_MIN;
    return static_cast<int32_t>(value);
}

// A whole base-10 word: non-empty, consumed to its end, within lo..hi.
bool read_strict(const char *word, int32_t lo, int32_t hi, int32_t *out)
{
    errno = 0;
    char *end = nullptr;
    const long value = std::strtol(word, &end, 10);
    if (end == word || *end != '\0' || errno == ERANGE || value < lo || value > hi)
        return false;
    *out = static_cast<int32_t>(value);
    return true;
}

// The leading number of the word, as the lenient options have always read
// it: leading blanks and a sign accepted, the rest of the word ignored, no
// number at all read as 0. A numeral past the long range saturates (and so
// fails the range test) instead of being undefined.
bool read_lenient(const char *word, int32_t lo, int32_t hi, int32_t *out)
{
    errno = 0;
    char *end = nullptr;
    long value = std::strtol(word, &end, 10);
    if (end == word)
        value = 0;
    const int32_t v = saturate_i32(value);
    if (v < lo || v > hi)
        return false;
    *out = v;
    return true;
}

// The leading unsigned number (none: 0), one of the row's members.
bool read_member(const app_option_entry &row, const char *word, int32_t *out)
{
    errno = 0;
    char *end = nullptr;
    unsigned long value = std::strtoul(word, &end, 10);
    if (end == word)
        value = 0;
    if (errno == ERANGE)
        return false;
    for (uint8_t i = 0; i < row.choice_count; ++i)
        if (value == static_cast<unsigned long>(row.choices[i])) {
            *out = row.choices[i];
            return true;
        }
    return false;
}

// A whole word as a finite double within lo..hi.
bool read_number(const char *word, double lo, double hi, double *out)
{
    char *end = nullptr;
    const double value = std::strtod(word, &end);
    if (end == word || *end != '\0' || !std::isfinite(value) || value < lo || value > hi)
        return false;
    *out = value;
    return true;
}

// Opens a replay for reading. A folder opens too, but its first read fails:
// that read is made here, so that a folder is refused like a missing file
// (the byte read is pushed back). 0, or -1 with *file null.
int open_replay(const char *path, std::FILE **file)
{
    *file = std::fopen(path, "r");
    if (!*file)
        return -1;
    const int c = std::fgetc(*file);
    if (c == EOF ? std::ferror(*file) != 0 : std::ungetc(c, *file) == EOF) {
        std::fclose(*file);
        *file = nullptr;
        return -1;
    }
    std::clearerr(*file);
    return 0;
}

// The word's value into its field; null or the row's sentence.
const char *take_value(app_options *options, const app_option_entry &row, int index, const char *value)
{
    if (row.given && *field_at<int32_t>(options, row.given) != 0)
        return row.duplicate;
    switch (row.kind) {
    case OPT_INT:
    case OPT_INT_LENIENT: {
        int32_t v = 0;
        const bool ok = row.kind == OPT_INT ? read_strict(value, row.lo, row.hi, &v)
                                            : read_lenient(value, row.lo, row.hi, &v);
        if (!ok)
            return row.message;
        *field_at<int32_t>(options, row.target) = v;
        return nullptr;
    }
    case OPT_INT_SET: {
        int32_t v = 0;
        if (!read_member(row, value, &v))
            return row.message;
        *field_at<int32_t>(options, row.target) = v;
        return nullptr;
    }
    case OPT_NUMBER: {
        double v = 0;
        if (!read_number(value, row.lo, row.hi, &v))
            return row.message;
        *field_at<float>(options, row.target) = static_cast<float>(v);
        return nullptr;
    }
    case OPT_DELAY_MS: {
        double v = 0;
        if (!read_number(value, row.lo, row.hi, &v))
            return row.message;
        *field_at<int64_t>(options, row.target) = std::llround(v * 1e6);
        return nullptr;
    }
    case OPT_DIGIT: {
        if (value[0] < '0' + row.lo || value[0] > '0' + row.hi || value[1] != '\0')
            return row.message;
        *field_at<int32_t>(options, row.target) = value[0] - '0';
        return nullptr;
    }
    case OPT_ENUM:
        for (uint8_t i = 0; i < row.choice_count; ++i)
            if (std::strcmp(row.choice_words[i], value) == 0) {
                *field_at<int32_t>(options, row.target) = row.choices[i];
                return nullptr;
            }
        return row.message;
    case OPT_WORD:
        *field_at<const char *>(options, row.target) = value;
        return nullptr;
    case OPT_WORD_ONCE: {
        const char **slot = field_at<const char *>(options, row.target);
        if (*slot)
            return row.duplicate;
        *slot = value;
        return nullptr;
    }
    case OPT_TRACE: {
        app_trace_file &trace = options->traces[row.trace_slot];
        if (trace.path)
            return row.duplicate;
        trace.path = value;
        trace.option = index;
        return nullptr;
    }
    case OPT_REPLAY: {
        app_replay_file *replay = field_at<app_replay_file>(options, row.target);
        if (replay->path)
            return row.duplicate;
        replay->path = value;
        if (open_replay(value, &replay->file) != 0)
            return row.message;
        if (row.read_head && row.read_head(replay->file, options) != 0)
            return row.head_message;
        return nullptr;
    }
    case OPT_FLAG:
    case OPT_VIEWER:
        break;
    }
    return nullptr;
}

} // namespace

app_viewer app_command_line_viewer(int argc, char *const *argv, uint32_t *frames)
{
    if (argc < 2 || !argv || !argv[1])
        return APP_VIEWER_NONE;
    app_viewer viewer = APP_VIEWER_NONE;
    uint32_t count = 0;
    if (std::strcmp(argv[1], "--startup-preview") == 0) {
        viewer = APP_VIEWER_STARTUP_SCREENS;
        count = 1559;
    } else if (std::strcmp(argv[1], "--intro-preview") == 0) {
        viewer = APP_VIEWER_INTRO;
        count = 584;
    } else {
        return APP_VIEWER_NONE;
    }
    if (argc > 2 && argv[2]) {
        errno = 0;
        const unsigned long value = std::strtoul(argv[2], nullptr, 10);
        count = (errno == ERANGE || value > UINT32_MAX) ? UINT32_MAX : static_cast<uint32_t>(value);
    }
    if (frames)
        *frames = count;
    return viewer;
}

const char *app_command_line_parse(app_options *options, int argc, char *const *argv)
{
    if (!options || argc < 0 || (argc > 0 && !argv))
        return app_usage_line;
    for (int i = 1; i < argc; ++i) {
        const int index = app_option_find(argv[i]);
        if (index < 0)
            return app_usage_line;
        const app_option_entry &row = app_option_table[index];
        if (row.kind == OPT_VIEWER)
            return app_usage_line;
        if (row.kind != OPT_FLAG) {
            // A value option matches only when a value follows it, and then
            // takes the next argument whatever it is.
            if (i + 1 >= argc)
                return app_usage_line;
            const char *sentence = take_value(options, row, index, argv[++i]);
            if (sentence)
                return sentence;
        }
        for (const app_option_set &set : row.sets) {
            if (set.field == 0)
                break;
            *field_at<int32_t>(options, set.field) = set.value;
        }
        if (row.startup_scene)
            options->scene_name = "startup";
    }
    return nullptr;
}
