#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "app/options/options.h"

// The option table: one row per word of the command line, saying what kind
// of value follows it, where the value goes, which other variables the word
// sets with it, and the sentences of its failures. The parser walks it; the
// rows are data, so a reader sees every option's effect in one place.

enum app_option_kind : uint8_t {
    OPT_FLAG,          // no value; only the assignments
    OPT_INT,           // whole base-10 word, consumed to its end, lo..hi
    OPT_INT_LENIENT,   // leading number of the word (none: 0), lo..hi; the rest is ignored
    OPT_INT_SET,       // leading unsigned number of the word (none: 0), one of `choices`
    OPT_NUMBER,        // whole word as a finite double lo..hi, stored as a float
    OPT_DELAY_MS,      // whole word as a finite double lo..hi milliseconds, stored in nanoseconds
    OPT_DIGIT,         // exactly one digit lo..hi
    OPT_ENUM,          // one of `choices` (words), stored as the matching value
    OPT_WORD,          // the word itself, kept (a path or a name)
    OPT_WORD_ONCE,     // the same, named once
    OPT_TRACE,         // a trace file to create after validation; once per slot
    OPT_REPLAY,        // a gameplay replay, opened for reading at once (and its head read); once
    OPT_VIEWER,        // a first-argument viewer: anywhere else it is no option
};

// What a file option's file is to the run, for the rule that no two options
// name one file unless both only read it.
enum app_option_file_role : uint8_t {
    ROLE_NONE,
    ROLE_INPUT,
    ROLE_OUTPUT,
    ROLE_INPUT_OUTPUT,
};

// One assignment of a word's bundle: an int32 field (by offset + 1 into
// app_options; 0 ends the list) and its value.
struct app_option_set {
    uint16_t field;
    int32_t value;
};

enum { APP_OPTION_MAX_SETS = 20, APP_OPTION_MAX_CHOICES = 4 };

struct app_option_entry {
    const char *word;
    app_option_kind kind;
    app_option_file_role role;
    uint8_t startup_scene;    // also sets scene_name = "startup" (the challenge course runs)
    uint8_t trace_slot;       // OPT_TRACE: the app_trace_slot it fills
    uint16_t target;          // offset + 1 of the value's field; 0 none
    int32_t lo, hi;           // range of the numeric kinds
    const char *message;      // the value's sentence (range, word, open failure)
    const char *duplicate;    // the sentence of a second use; null: a later use overwrites
    // Offset + 1 of an int32 flag that the word's own bundle raises: when it
    // is already raised, the word was given before and fails with
    // `duplicate`. 0: the kind decides (a path, a trace or a replay that is
    // already there), or a later use overwrites.
    uint16_t given;
    const char *mode;         // OPT_TRACE: fopen mode
    const char *header;       // OPT_TRACE: first line written, or null
    // OPT_REPLAY: reads the head of the just opened file into the options,
    // 0 or -1 (then the word fails with `head_message`); null: no head.
    int (*read_head)(std::FILE *file, app_options *options);
    const char *head_message;
    void (*hook)(std::FILE *file); // OPT_TRACE: the module's trace setter, null until it exists
    std::array<const char *, APP_OPTION_MAX_CHOICES> choice_words; // OPT_ENUM
    std::array<int32_t, APP_OPTION_MAX_CHOICES> choices;           // OPT_ENUM values, OPT_INT_SET members
    uint8_t choice_count;
    std::array<app_option_set, APP_OPTION_MAX_SETS> sets;
};

extern const app_option_entry app_option_table[];
extern const size_t app_option_count;

// Index of the row for `word` (exact, case-sensitive), or -1.
int app_option_find(const char *word);

// The int32 field of `options` that a row's `target` or a set's `field`
// names.
int32_t *app_option_int_field(app_options *options, uint16_t field);
