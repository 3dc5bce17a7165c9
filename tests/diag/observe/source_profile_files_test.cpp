// The source profile's GPU side (timestamp queries bracketing each draw,
// read after the final drain) and its three closing files, over a fake GL
// timer.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "diag/observe/source_observers.h"
#include "diag/observe/source_profile_files.h"
#include "tests/support/fixture.h"

namespace {

// A GL timer whose queries answer what the test sets.
struct fake_gl {
    uint32_t next_id = 1;
    uint64_t clock_ns = 1000;
    std::map<uint32_t, uint64_t> stamps; // query -> its timestamp
    std::map<uint32_t, int32_t> pending; // queries whose result is not there yet
    std::vector<uint32_t> deleted;
    uint32_t error = 0;
    uint32_t error_on_read = 0; // what reading a result leaves as the GL error
};
fake_gl gl;

taxi_source_gpu_timer fake_timer()
{
    taxi_source_gpu_timer t{};
    t.gen_queries = [](int32_t n, uint32_t *ids) {
        for (int32_t i = 0; i < n; ++i)
            ids[i] = gl.next_id++;
    };
    t.delete_queries = [](int32_t n, const uint32_t *ids) { gl.deleted.insert(gl.deleted.end(), ids, ids + n); };
    t.query_counter = [](uint32_t id, uint32_t target) {
        EXPECT_EQ(target, SOURCE_GPU_TIMESTAMP);
        gl.stamps[id] = gl.clock_ns;
        gl.clock_ns += 250000;
    };
    t.query_u64 = [](uint32_t id, uint32_t name, uint64_t *out) {
        EXPECT_EQ(name, SOURCE_GPU_QUERY_RESULT);
        *out = gl.stamps[id];
        if (gl.error_on_read)
            gl.error = gl.error_on_read;
    };
    t.query_i = [](uint32_t id, uint32_t name, int32_t *out) {
        EXPECT_EQ(name, SOURCE_GPU_QUERY_AVAILABLE);
        *out = gl.pending.count(id) ? 0 : 1;
    };
    t.get_error = []() {
        const uint32_t e = gl.error;
        gl.error = 0;
        return e;
    };
    return t;
}

// A GPU side of `capacity` records with its queries generated.
taxi_source_gpu_profile gpu_profile(uint32_t capacity)
{
    gl = fake_gl{};
    taxi_source_gpu_profile g{};
    g.records.resize(capacity);
    g.timer = fake_timer();
    EXPECT_EQ(source_gpu_profile_generate(&g), 0);
    return g;
}

void time_draws(taxi_source_gpu_profile *g, uint32_t n)
{
    for (uint32_t i = 0; i < n; ++i) {
        const taxi_profile_counters c{10 + i, 11 + i, 3 * i, 1};
        ASSERT_EQ(source_gpu_profile_mark(g, c, 1), nullptr);
        ASSERT_EQ(source_gpu_profile_mark(g, c, 0), nullptr);
    }
}

// A CPU profile at 10 MHz: two detailed records and the aggregates of
// stages 0 (one sample) and 11 (three quiet ones, none retained).
taxi_source_profile cpu_profile()
{
    taxi_source_profile p{};
    p.frequency = 10000000;
    p.initialized = 1;
    p.detailed.push_back({100, {0, 0, 0, 0}, 0, 12345, 0});
    p.detailed.push_back({-20, {7, 8, 41, 2}, 14, 49980, 43});
    p.stages[0] = {1, 12245, 12245, 12245, 1};
    p.stages[11] = {3, 30, 5, 15, 0};
    return p;
}

std::string text(const std::string &path)
{
    const std::vector<uint8_t> b = fixture_read(path);
    return std::string(b.begin(), b.end());
}

bool exists(const std::string &path) { return std::filesystem::exists(path); }

} // namespace

// The draws take the records in turn with the loop's counters; past the
// capacity, or without query support, the draw is refused.
TEST(SourceGpuProfile, EachDrawTakesARecordUntilTheCapacity)
{
    taxi_source_gpu_profile g = gpu_profile(2);
    time_draws(&g, 2);
    EXPECT_EQ(g.count, 2u);
    EXPECT_EQ(g.records[1].publication, 11u);
    EXPECT_EQ(g.records[1].reset, 1u);
    EXPECT_EQ(g.records[1].counter, 3u);
    EXPECT_EQ(gl.stamps.size(), 4u);
    EXPECT_STREQ(source_gpu_profile_mark(&g, {}, 1), "Source profile GPU capacity exceeded.");
    EXPECT_EQ(g.count, 2u);

    taxi_source_gpu_profile none{};
    none.records.resize(4);
    EXPECT_STREQ(source_gpu_profile_mark(&none, {}, 1), "Source profile GPU capacity exceeded.");

    // Through the frame host's observer slot: attached only with a GPU side.
    source_frame_host host{};
    taxi_source_profile cpu = cpu_profile();
    diag_source_observers o{};
    o.profile = &cpu;
    diag_source_observers_attach(&host, &o);
    EXPECT_EQ(host.observers.gpu_timer, nullptr);
    taxi_source_gpu_profile one = gpu_profile(1);
    o.gpu = &one;
    diag_source_observers_attach(&host, &o);
    ASSERT_NE(host.observers.gpu_timer, nullptr);
    EXPECT_EQ(host.observers.gpu_timer(&o, &host, 1), nullptr);
    EXPECT_EQ(host.observers.gpu_timer(&o, &host, 0), nullptr);
    EXPECT_STREQ(host.observers.gpu_timer(&o, &host, 1), "Source profile GPU capacity exceeded.");

    source_gpu_profile_release(&one);
    EXPECT_EQ(gl.deleted, (std::vector<uint32_t>{1, 2}));
    EXPECT_TRUE(one.records.empty());
}

// The three files of a profile, byte for byte.
TEST(SourceProfileFiles, WritesTheDetailsTheStagesAndTheGpuSpans)
{
    taxi_source_gpu_profile g = gpu_profile(4);
    time_draws(&g, 2);
    const taxi_source_profile p = cpu_profile();
    const std::string path = fixture_temp_dir() + "/profile.csv";
    ASSERT_EQ(source_profile_files_write(path.c_str(), &p, &g, nullptr), nullptr);
    EXPECT_EQ(text(path), "stage,publication,preparation,reset,counter_start,counter_end,start_qpc,end_qpc,cpu_ms\n"
                          "profile_setup,0,0,0,0,0,100,12345,1.224500000\n"
                          "draw_submit,7,8,2,41,43,-20,49980,5.000000000\n");
    const std::string stats = text(path + ".stats.csv");
    EXPECT_EQ(stats.substr(0, stats.find("initialize")),
              "stage,count,retained,total_cpu_ms,mean_cpu_ms,min_cpu_ms,max_cpu_ms\n"
              "profile_setup,1,1,1.224500000,1.224500000,1.224500000,1.224500000\n"
              "presentation_resources,0,0,0.000000000,0.000000000,0.000000000,0.000000000\n");
    EXPECT_NE(stats.find("\nempty_poll,3,0,0.003000000,0.001000000,0.000500000,0.001500000\n"), std::string::npos);
    EXPECT_EQ(std::count(stats.begin(), stats.end(), '\n'), 22);
    EXPECT_EQ(stats.substr(stats.rfind("final_gpu_drain")),
              "final_gpu_drain,0,0,0.000000000,0.000000000,0.000000000,0.000000000\n");
    EXPECT_EQ(text(path + ".gpu.csv"), "publication,reset,source_counter,gpu_start_ns,gpu_end_ns,gpu_span_ms\n"
                                       "10,1,0,1000,251000,0.250000000\n"
                                       "11,1,3,501000,751000,0.250000000\n");
}

// Every failure leaves none of the three files: the derived names are
// checked, all three created and the GPU results read before any is
// written.
TEST(SourceProfileFiles, AFailureLeavesNoneOfTheThreeFiles)
{
    struct row {
        const char *name;
        size_t path_length; // 0: "profile.csv" in the test's folder
        const char *taken;  // a suffix of the path that already stands there (null: none)
        int pending;        // the second draw's end result not yet there
        int end_at;         // the second draw's end: 0 as timed, 1 before its start, 2 at its start
        int gl_error;
        size_t short_write; // the n-th write falls short (0: none)
        const char *sentence;
    };
    const row rows[] = {
        {"stats name of 259 bytes", 249, nullptr, 0, 0, 0, 0, nullptr},
        {"stats name of 260 bytes", 250, nullptr, 0, 0, 0, 0, "Source profile aggregate path too long."},
        {"CPU file taken", 0, "", 0, 0, 0, 0, "Source profile CPU output unavailable."},
        {"stats file taken", 0, ".stats.csv", 0, 0, 0, 0, "Source profile aggregate output unavailable."},
        {"GPU file taken", 0, ".gpu.csv", 0, 0, 0, 0, "Source profile GPU output unavailable."},
        {"result not there", 0, nullptr, 1, 0, 0, 0, "Source profile GPU query not complete after final drain."},
        {"end before start", 0, nullptr, 0, 1, 0, 0, "Source profile GPU timestamp order invalid."},
        {"end at its start", 0, nullptr, 0, 2, 0, 0, nullptr},
        {"GL error", 0, nullptr, 0, 0, 1, 0, "Source profile GPU output failed."},
        {"CPU write short", 0, nullptr, 0, 0, 0, 1, "Source profile CPU output write failed."},
        {"GPU write short", 0, nullptr, 0, 0, 0, 27, "Source profile GPU output failed."},
    };
    for (const row &w : rows) {
        taxi_source_gpu_profile g = gpu_profile(4);
        time_draws(&g, 2);
        if (w.pending)
            gl.pending[g.records[1].queries[1]] = 1;
        if (w.end_at)
            gl.stamps[g.records[1].queries[1]] = w.end_at == 1 ? 0 : gl.stamps[g.records[1].queries[0]];
        gl.error = 0x0502; // left by earlier work: not the reads' error
        if (w.gl_error)
            gl.error_on_read = 0x0502;
        const taxi_source_profile p = cpu_profile();
        const std::string dir = fixture_temp_dir();
        std::string path = dir + "/profile.csv";
        if (w.path_length)
            path = dir + "/" + std::string(w.path_length - dir.size() - 1, 'p');
        ASSERT_EQ(path.size(), w.path_length ? w.path_length : path.size());
        if (w.taken)
            fixture_write(path + w.taken, {'x'});
        struct writes {
            size_t count, short_at;
        } seen{0, w.short_write};
        const taxi_capture_io io{&seen, [](void *u, const void *data, size_t size, std::FILE *f) -> size_t {
                                     writes *s = static_cast<writes *>(u);
                                     s->count += 1;
                                     return std::fwrite(data, 1, s->count == s->short_at ? size / 2 : size, f);
                                 }};
        const char *s = source_profile_files_write(path.c_str(), &p, &g, &io);
        EXPECT_STREQ(s, w.sentence) << w.name;
        for (const char *suffix : {"", ".stats.csv", ".gpu.csv"}) {
            const bool expected = !w.sentence || (w.taken && std::string(w.taken) == suffix);
            EXPECT_EQ(exists(path + suffix), expected) << w.name << suffix;
            EXPECT_FALSE(exists(path + suffix + ".partial")) << w.name << suffix;
        }
        if (w.taken) {
            EXPECT_EQ(text(path + w.taken), "x") << w.name;
        }
    }
}
