#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "diag/capture/capture_file.h"
#include "host/clock/host_time.h"
#include "host/input/input.h"

// The input-context contract: a run records, or checks against a stored
// expectation, the exact input and key-model state at every input read.
// Input rows (site 2) hold 14 prefix values, then the 53 key-model values
// before the key update and the 53 after it; menu rows (site 1) hold 8. The
// capture is written as JSON at exit; the expectation is read from a text
// contract ("QVX1", the 625 initial values, the row count, then each row as
// its value count and values).

enum : uint32_t {
    TAXI_CONTEXT_VALUES = 128,
    TAXI_CONTEXT_ROWS = 20000,
    TAXI_CONTEXT_INITIAL = 625, // 13 prefix values, 512 save bytes, 100 ranking words
    TAXI_CONTEXT_INITIAL_PREFIX = 13,
    TAXI_CONTEXT_SETTINGS = 512,
    TAXI_CONTEXT_SCORES = 100,
    TAXI_CONTEXT_INPUT_PREFIX = 14,
    TAXI_CONTEXT_KEY_VALUES = 53,
    TAXI_CONTEXT_INPUT_VALUES = 120,
    TAXI_CONTEXT_INPUT_BEFORE = 67, // prefix and the key model before the update
    TAXI_CONTEXT_MENU_VALUES = 8,
    TAXI_CONTEXT_SITE_MENU = 1,
    TAXI_CONTEXT_SITE_INPUT = 2,
    TAXI_CONTEXT_TOKEN = 31, // longest integer token of a contract
};
static_assert(TAXI_CONTEXT_INITIAL_PREFIX + TAXI_CONTEXT_SETTINGS + TAXI_CONTEXT_SCORES == TAXI_CONTEXT_INITIAL);
static_assert(TAXI_CONTEXT_INPUT_PREFIX + 2 * TAXI_CONTEXT_KEY_VALUES == TAXI_CONTEXT_INPUT_VALUES);

struct taxi_context_row {
    uint32_t count; // 0..128
    int64_t values[TAXI_CONTEXT_VALUES];
};

struct taxi_context_capture {
    int64_t initial[TAXI_CONTEXT_INITIAL];
    uint32_t initial_count; // 0 until armed, then 625
    uint32_t rows_done;
    uint32_t row_open;      // between the two halves of an input row
    uint32_t write_attempted;
    uint32_t finalized;     // the run ended in order
    uint32_t written;       // the JSON file was written and closed
    taxi_context_row rows[TAXI_CONTEXT_ROWS];
};

struct taxi_context_contract {
    int64_t initial[TAXI_CONTEXT_INITIAL];
    uint32_t row_count; // 1..20,000
    taxi_context_row rows[TAXI_CONTEXT_ROWS];
};

// The program's capture and expectation (source_context and
// source_context_expected; the expectation counts once loaded).
extern taxi_context_capture source_context;
extern taxi_context_contract source_context_expected;

// What a capture step works with: the capture, the expectation (null: none
// loaded) and where divergences are reported.
struct taxi_context_run {
    taxi_context_capture *capture;
    const taxi_context_contract *expected;
    std::FILE *err;
};

// Appends the 53 key-model values (raw, state word, new presses, then held,
// previous, repeat, pressed and countdown of the ten keys). 0, or -1 with
// "Context row capacity exceeded." when the row fills.
int taxi_context_input_state(taxi_context_row *row, const taxi_input_state *keys, const char **failure);

// Checks the first n values of the row against the expected row at the
// capture's row index (nothing without an expectation). 0, or -1 with the
// sentence (a divergence is reported on err first).
int taxi_context_compare(const taxi_context_run *run, const taxi_context_row *row, uint32_t n, const char **failure);

// What the initial values are taken from once the parent game has booted.
struct taxi_context_origin {
    const taxi_host_time *clock;
    uint32_t random;        // the game's random state word
    int32_t startup_stage;
    int32_t parent_phase;
    uint32_t city, driver;  // the parent's
    uint8_t ranking_loaded; // the fare session's
    const uint8_t *save;    // the 512-byte save block
    const uint32_t *scores; // the fare session's 100 ranking words
};
// The 625 initial values in their order: the 13 prefix values (frame
// counter, clock phase, frame counter at the last presentation, its delta,
// the delta total, the presentation tick and parity, the random word, the
// stage, the parent's phase, city and driver, the ranking flag), the save
// block's bytes, then the ranking words. -1 for a missing part.
int taxi_context_initial(const taxi_context_origin *origin, int64_t out[TAXI_CONTEXT_INITIAL]);

// Arms the capture with the initial values, checking them against the
// expectation. 0, or -1 with the sentence.
int taxi_context_arm(const taxi_context_run *run, const int64_t initial[TAXI_CONTEXT_INITIAL], const char **failure);

// An input read: the open half takes the 14 prefix values and the key model
// before the update and is compared with 67 values; the close adds the key
// model after it, is compared whole and counts the row. A menu row is
// appended closed. 0, or -1 with the sentence.
int taxi_context_input_open(const taxi_context_run *run, const int64_t prefix[TAXI_CONTEXT_INPUT_PREFIX],
                            const taxi_input_state *before, const char **failure);
int taxi_context_input_close(const taxi_context_run *run, const taxi_input_state *after, const char **failure);
int taxi_context_menu_row(const taxi_context_run *run, const int64_t values[TAXI_CONTEXT_MENU_VALUES],
                          const char **failure);

// The orderly end: with an expectation, an open row or a row count other
// than the contract's ends the run; then the capture is finalized. 0, or -1.
int taxi_context_finish(const taxi_context_run *run, const char **failure);

// The exit writer: once (write_attempted), only with a path, never with a
// row open or before arming; the file is created new (an existing one is
// never replaced). Problems go to err without a line end and never end the
// run; `written` tells success. 0 written, -1 not.
int taxi_context_write(taxi_context_capture *capture, const char *path, std::FILE *err, const taxi_capture_io *io);

// Reads one integer token of a contract text at *pos (at most 31
// characters, whole, base 10, signed 64-bit). 0, or -1 with "Context
// contract truncated." or "Context contract invalid integer.".
int taxi_context_number(const char *text, size_t size, size_t *pos, int64_t *value, const char **failure);

// Reads a whole contract text. 0, or -1 with the sentence (the contract may
// then be partly written).
int taxi_context_contract_read(const char *text, size_t size, taxi_context_contract *contract, const char **failure);

// Reads a capture JSON file back (for checks of a recorded run): 0, or -1.
int taxi_context_capture_read(const char *text, size_t size, taxi_context_capture *capture);
