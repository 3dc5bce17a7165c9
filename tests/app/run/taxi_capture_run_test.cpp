// The handheld-structured path's taxi capture in a real window: every
// completed frame's record, the last one at the path and the sequence
// beside it, written after the loop.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "tests/support/fixture.h"
#include "tests/support/program_run.h"

namespace {

// The whole file as text, every byte kept, so the comparisons below also cover the line ends.
std::string text_at(const std::string &path)
{
    const std::vector<uint8_t> b = fixture_read(path);
    return std::string(b.begin(), b.end());
}

// The value of a whole-number field of a JSON record.
long field(const std::string &record, const std::string &name)
{
    // The search includes both quotes and the colon, so a longer field name that merely contains
    // this one does not match.
    const size_t at = record.find("\"" + name + "\":");
    // The 3 skips the two quotes and the colon: for city the number starts 7 characters after the
    // match. A missing field gives -1, which no check below accepts.
    return at == std::string::npos ? -1 : std::strtol(record.c_str() + at + name.size() + 3, nullptr, 10);
}

} // namespace

TEST(TaxiCaptureRun, FrameSmokeWritesItsLastRecordAndTheSequence)
{
    if (!std::getenv("DISPLAY"))
        GTEST_SKIP() << "no X server";
    const std::string dir = fixture_temp_dir();
    const program_result r =
        program_run(dir, {"--source-frame-smoke", "--audio-smoke-frames", "30", "--taxi-source-capture", dir + "/taxi.json"},
                    program_window_env());
    ASSERT_EQ(r.status, 0) << r.err << r.out;
    const std::vector<std::string> lines = program_lines(r.out, "NATIVE TAXI CAPTURE: ");
    ASSERT_EQ(lines.size(), 1u) << r.out;
    // Offset 20 is the space after the colon, which strtol skips before it reads the count.
    const long captured = std::strtol(lines[0].c_str() + 20, nullptr, 10);
    ASSERT_GT(captured, 0);
    // The count is read from the line and then put back into the full sentence, so the test fixes
    // the wording but not how many frames the run completes.
    EXPECT_EQ(lines[0], "NATIVE TAXI CAPTURE: " + std::to_string(captured) + " completed frames, first" +
                            std::to_string(captured) + " retained; last record and sequence written after gameplay.");
    const std::string last = text_at(dir + "/taxi.json");
    ASSERT_FALSE(last.empty());
    EXPECT_EQ(last.back(), '\n');
    // The sequence lies beside the record, at its path with .frames.json added.
    const std::string frames = text_at(dir + "/taxi.json.frames.json");
    // Captured equals kept and dropped is 0: this short run must fit the sequence whole.
    const std::string head = "{\"source_frame\":true,\"captured\":" + std::to_string(captured) + ",\"kept\":" +
                             std::to_string(captured) + ",\"dropped\":0,\"frames\":[\n";
    ASSERT_EQ(frames.rfind(head, 0), 0u) << frames.substr(0, 200);
    // The single record ends in a newline. It is taken off and the closing of the frames array
    // added, which gives the exact end the sequence must have.
    const std::string tail = last.substr(0, last.size() - 1) + "\n]}\n";
    ASSERT_GE(frames.size(), tail.size());
    EXPECT_EQ(frames.substr(frames.size() - tail.size()), tail) << "the sequence ends with the last record";
    // Each record a frame further than the one before, published after it
    // was prepared.
    long generation = 0;
    // One record per line, starting right after the header, until the line that closes the array.
    for (size_t at = head.size(); at < frames.size();) {
        const size_t end = frames.find('\n', at);
        const std::string record = frames.substr(at, end - at);
        if (record == "]}")
            break;
        EXPECT_EQ(field(record, "generation"), generation + 1) << record;
        generation = field(record, "generation");
        EXPECT_GT(field(record, "published_counter"), field(record, "prepared_counter")) << record;
        EXPECT_EQ(field(record, "city"), 1) << record;
        at = end + 1;
    }
    // Generations rise by one from 1, so the last one equals the number of captured frames.
    EXPECT_EQ(generation, captured);
}
