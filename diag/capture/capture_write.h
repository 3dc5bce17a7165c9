#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <vector>

#include "diag/capture/capture_file.h"
#include "diag/capture/capture_records.h"

// The seven exit writers of the earned captures and the readers of their
// files. Each writer does nothing (0) without its path; otherwise it writes
// its file through a temporary (diag/capture/capture_file.h), reports on
// `err` and answers 0 when the file stands complete at its path, -1 when the
// open or a write failed (nothing is left at the path then). `io` null: the
// C library's writes.

int taxi_capture_common_write(const taxi_earned_capture *capture, std::FILE *err, const taxi_capture_io *io);
int taxi_capture_traffic_write(const taxi_earned_capture *capture, std::FILE *err, const taxi_capture_io *io);
int taxi_capture_forecast_write(const taxi_earned_capture *capture, std::FILE *err, const taxi_capture_io *io);
int taxi_capture_decision_write(const taxi_earned_capture *capture, std::FILE *err, const taxi_capture_io *io);
int taxi_capture_evaluation_write(const taxi_earned_capture *capture, std::FILE *err, const taxi_capture_io *io);
// An audit still open at exit writes nothing and reports the incomplete
// boundary (-1).
int taxi_capture_audit_write(const taxi_earned_capture *capture, std::FILE *err, const taxi_capture_io *io);
// Runs once: `earned_trace_written` is 2 while writing and 1 after success;
// a later call does nothing (0 when it was written, -1 when it failed).
int taxi_capture_earned_trace_write(taxi_earned_capture *capture, std::FILE *err, const taxi_capture_io *io);

// The CSV headers, line end included.
extern const char *const taxi_capture_decision_header;
extern const char *const taxi_capture_audit_header;
extern const char *const taxi_capture_earned_trace_header;
enum : uint32_t { TAXI_CAPTURE_DECISION_COLUMNS = 26 };

// A binary capture file's header as read.
struct taxi_capture_header {
    uint32_t tag, record_size, count, version;
    uint32_t contacts, dropped; // traffic files only (0 otherwise)
};

// Checks a whole binary capture file: a known tag, its record size, version
// 1 and exactly `count` records after the header. 0 with the header (and the
// first record's offset in *records when given), or -1.
int taxi_capture_read_binary(const uint8_t *data, size_t size, taxi_capture_header *header, size_t *records);

// Reads a capture CSV: the header line exactly, then rows of exactly
// `columns` decimal signed 64-bit values separated by commas, each ending
// with a line end. The number of rows, with the values appended to `values`
// when given; -1 for anything else.
int64_t taxi_capture_read_csv(const char *text, size_t size, const char *header, uint32_t columns,
                              std::vector<int64_t> *values);

// The evaluation summary as read back.
struct taxi_capture_evaluation {
    taxi_earned_eval_counters eval;
    taxi_earned_select_counters select;
    uint8_t controls_changed, traffic_only;
    uint32_t horizon_steps;
};
// Reads the summary's one JSON line, keys in their order. 0, or -1.
int taxi_capture_read_evaluation(const char *text, size_t size, taxi_capture_evaluation *out);
