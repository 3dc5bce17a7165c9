#pragma once

#include <cstdint>

#include "app/options/options.h"

// The rules that tie the options together. Each rule names the options it
// applies to and what they need; the first broken rule in table order gives
// the run's sentence. The rules are grouped into stages that the start-up
// runs in this order, with the few side effects between them done by the
// start-up itself (app_validate_pass1 and app_validate_pass3 below do them).

enum app_validation_stage : uint8_t {
    VALIDATE_PASS1_HEAD,     // rules 1-16: scene, previews, steering, audio, update groups
    VALIDATE_PASS1_TAIL,     // rules 17-25
    VALIDATE_PASS1_RESTORE,  // rule 26, after an expiry results run has dropped the restore
    VALIDATE_REPLAY_DRIFT,   // rules 27-28, before the Drift or Jump replay is read
    VALIDATE_REPLAY_COURSE,  // rule 29, before the Turn or Bound replay
    VALIDATE_REPLAY_BALL,    // rule 30, before the Ball replay
    VALIDATE_REPLAY_EARNED,  // rules 31-34
    VALIDATE_REPLAY_FLAG,    // rule 35, before the Flag replay
    VALIDATE_PASS2,          // rules 36-48: render target, live checks, timing
    VALIDATE_ATTRACT,        // rules 49-50: the attract AI
    VALIDATE_PASS3_PROFILE,  // rules 51-52
    VALIDATE_PASS3,          // rules 53-62: profile, name entry and results screens
    VALIDATE_LATE,           // rules 63-66: earned audio, GPU timing, name fixtures
    VALIDATE_STAGE_COUNT,
};

// What the rules read besides the options.
struct app_validation_env {
    int bound_pause_trace; // the environment variable TAXI_BOUND_PAUSE_TRACE is set
};

struct app_validation_rule {
    uint8_t number;                 // the rule's number, for tests and reports
    app_validation_stage stage;
    bool (*when)(const app_options *options);
    bool (*required)(const app_options *options, const app_validation_env *env);
    const char *sentence;
};

extern const app_validation_rule app_validation_rules[];
extern const unsigned app_validation_rule_count;

// The rules of one stage in order: null when each holds (or does not
// apply), else the first broken rule's sentence.
const char *app_validate_stage(const app_options *options, app_validation_stage stage, const app_validation_env *env);

// Before the rules: every interactive run of the front end or the driving
// prototype draws through the off-screen target (no snapshot, not bounded,
// no scripted front-end or live 4K check).
void app_force_native_target(app_options *options);

// Pass 1: the forced target, rules 1-16, the experimental update group line
// on standard output, rules 17-25, an expiry results run dropping the
// restore, rule 26. Null or the sentence.
const char *app_validate_pass1(app_options *options, const app_validation_env *env);

// Pass 3: rules 51-52, an interactive profile's unset preview becoming 0,
// rules 53-62. Null or the sentence.
const char *app_validate_pass3(app_options *options, const app_validation_env *env);
