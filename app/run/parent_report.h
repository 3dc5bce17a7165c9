#pragma once

#include <cstdint>
#include <cstdio>

// The closing report of the handheld-structured parent: exactly one, by the
// smoke that ran (the earned run, the results smoke, the re-entry smoke,
// otherwise the parent smoke), from what the parent, the restart host, the
// frame host and the game counted.

enum : uint32_t {
    APP_PARENT_SMOKE_FRAMES_MIN = 100, // a shorter smoke cannot reach its reports' coverage
    APP_PARENT_REPORT_PLAIN = 0,
    APP_PARENT_REPORT_EARNED = 1,
    APP_PARENT_REPORT_RESULTS = 2,
    APP_PARENT_REPORT_REENTRY = 3,
    APP_PARENT_COMPLETION_SITE = 0x080174DDu, // the exit's completion callback once it is done
};

struct app_parent_facts {
    uint32_t report; // APP_PARENT_REPORT_*
    // The smoke was cut short (its window closed or the run terminated, or
    // bounded below the frames any of its reports needs): its line is
    // printed and its conditions are not judged.
    uint8_t partial;
    // What the run asked for.
    uint8_t parent_smoke;    // the plain parent smoke (its report's checks)
    uint8_t credits_smoke;   // the credits were asked for (credits smoke or fixture)
    uint8_t name_fixture;    // the name entry's fixture ran
    uint8_t register_smoke;  // the profile-register smoke
    uint8_t route_probe;
    uint8_t retry_smoke;
    // The parent and the restart host.
    int32_t phase;           // 2 driving
    uint32_t entries, returns, restarts, credits_runs;
    uint32_t legacy_resets;  // drive resets the legacy way
    uint64_t source_inits;   // frame host initialisations
    uint8_t paused;          // a pause left open
    uint32_t completion;     // the exit's completion site
    uint32_t counter, entry_counter, ready_counter; // the frame counter now, at the entry and at driving
    uint64_t commits, menu_frames;
    // The four counters of the frame events: all equal when one owner ran
    // the clock and the audio.
    uint64_t audio_ticks, events, callbacks, acknowledged;
    uint32_t roots;          // the canonical game owners checked around each draw
    uint32_t resources;      // resource checks around re-entries
    uint32_t city, driver;   // in effect (city from 1)
    uint8_t chosen;          // the city and driver the script chose are in effect
    uint8_t retry_done;      // the Retry check of the plain parent smoke
    uint32_t stops, resumed;
    // The earned run.
    uint8_t fare_completed;
    uint8_t exit_bytes[2];   // the fare's two exit bytes
    int32_t main_clock, initial_clock;
    uint32_t samples, readonly, pickup, trip, completed;
    int32_t dollars, cents;
    int32_t selected, destination;
    uint32_t route, points;
    // The results smoke.
    uint8_t commit_accepted, persist_requested;
    uint32_t children, name_skips;
    uint32_t original_clock;
    int32_t natural;
};

// Checks the report's conditions and prints its line on out: null, or the
// sentence with which the run ends (nothing printed then).
const char *app_parent_report(const app_parent_facts &f, std::FILE *out);
