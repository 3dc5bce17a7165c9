/*
 * Runs a windowed preview from start to finish and reports on it. taxi_viewer_run checks its
 * arguments, loads the data, begins the start-up sequence and opens the window last, so an earlier
 * failure has no window to take down. frames_loop then composes each frame into the pixels of
 * viewer_run, hands it to present and sleeps until the next is due. viewer_run carries the
 * handles, the counters and the picture between these steps. Each step answers a result code, and
 * the first that is not TAXI_VIEWER_DONE ends the run.
 */
#include "diag/viewer/startup_viewer.h"

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "display/graphics/graphics_package.h"
#include "frontend/screens/startup_sequence.h"
#include "frontend/screens/title.h"
#include "host/input/xbox.h"

namespace {

constexpr int32_t kWidth = 240;
constexpr int32_t kHeight = 160;
constexpr size_t kPixels = static_cast<size_t>(kWidth) * kHeight;
constexpr const char kClass[] = "TaxiNativeIntroPreview";
constexpr const char kAssets[] = "outputs/quorvane-native/assets/startup-animation";

// WM_DESTROY ends the message loop; WM_CLOSE destroys the window.
intptr_t window_proc(void *user, taxi_platform_window *window, uint32_t message, uintptr_t wparam, intptr_t lparam)
{
    // The pointer is the one open_window gave to register_class; the const cast away there is
    // restored here.
    const taxi_platform_window_ops *w = static_cast<const taxi_platform_window_ops *>(user);
    switch (message) {
    case TAXI_WM_DESTROY:
        w->post_quit(w->self, 0);
        return 0;
    case TAXI_WM_CLOSE:
        // Only the window goes here: the canvas and image stay in viewer_run until close_window,
        // which therefore asks whether the window still exists.
        w->destroy(w->self, window);
        return 0;
    default:
        return w->default_proc(w->self, window, message, wparam, lparam);
    }
}

// The sequence's failure sentences as the viewer's codes, before its first
// frame and after it; any other is a failed screen frame.
struct failure_row {
    const char *sentence;
    // at_begin applies when taxi_startup_sequence_begin fails, later when a frame in frames_loop
    // does.
    int at_begin, later;
};
// Matched by text, so a sentence here must equal the sequence's own wording exactly. "Startup
// intro setup failed." gives 3 from the begin call and 18 from a later frame.
constexpr failure_row kFailures[] = {
    {"Startup screen table invalid.", TAXI_VIEWER_FIRST_SCREEN, TAXI_VIEWER_FIRST_SCREEN},
    {"Startup bitmap screen invalid.", TAXI_VIEWER_FIRST_SCREEN, TAXI_VIEWER_NEXT_SCREEN},
    {"Startup sequence advance failed.", TAXI_VIEWER_ADVANCE, TAXI_VIEWER_ADVANCE},
    {"Startup intro hand-off invalid.", TAXI_VIEWER_HANDOFF, TAXI_VIEWER_HANDOFF},
    {"Startup intro setup failed.", TAXI_VIEWER_INTRO_SETUP, TAXI_VIEWER_HANDOFF_SETUP},
    {"Startup intro frame failed.", TAXI_VIEWER_INTRO_FRAME, TAXI_VIEWER_INTRO_FRAME},
};

// A null sentence matches no row and gives TAXI_VIEWER_SCREEN_FRAME, as unknown text does.
int failure_code(const char *sentence, int begun)
{
    for (const failure_row &row : kFailures)
        if (sentence && std::strcmp(sentence, row.sentence) == 0)
            return begun ? row.later : row.at_begin;
    return TAXI_VIEWER_SCREEN_FRAME;
}

// On -1 the caller returns without releasing the package, so a package that loaded with the wrong
// size has to be released in here.
int load_package(const taxi_viewer_env *env, taxi_graphics_package *package)
{
    std::string folder;
    if (env->program_folder) {
        folder = env->program_folder;
    } else {
        char path[TAXI_PLATFORM_PATH_CAPACITY];
        size_t length = 0;
        if (taxi_platform_executable_folder(&env->platform->files, path, &length) != 0)
            return -1;
        folder.assign(path, length);
    }
    // The folder is joined without a separator, so program_folder must end in one: "bin/" gives
    // "bin/../assets/...", while "bin" would give "bin../assets/...".
    const std::string path = folder + "../assets/title/native-startup-title.qvg";
    if (taxi_graphics_package_load(package, path.c_str()) != 0)
        return -1;
    // Exactly 8 MiB (8,388,608 bytes) is accepted; a shorter or longer image is refused.
    if (package->size != 0x800000) {
        taxi_graphics_package_release(package);
        return -1;
    }
    return 0;
}

// Each 5-bit channel c becomes (c << 3) | (c >> 2); bytes blue, green, red, 255.
void to_rgba(const uint16_t *pixels, uint8_t *rgba)
{
    for (size_t i = 0; i < kPixels; ++i) {
        // Red is in the low five bits and blue in bits 10 to 14; bit 15 is ignored. Repeating the
        // top bits at the bottom stretches the range to its ends: 31 becomes 248 | 7 = 255, 16
        // becomes 128 | 4 = 132, and 0 stays 0.
        const uint32_t c = pixels[i];
        const uint32_t r = c & 31u, g = (c >> 5) & 31u, b = (c >> 10) & 31u;
        rgba[4 * i + 0] = static_cast<uint8_t>((b << 3) | (b >> 2));
        rgba[4 * i + 1] = static_cast<uint8_t>((g << 3) | (g >> 2));
        rgba[4 * i + 2] = static_cast<uint8_t>((r << 3) | (r >> 2));
        rgba[4 * i + 3] = 255;
    }
}

// The state of one run. The window handles are raw and need close_window; the sequence, the title
// and the buffers free themselves.
struct viewer_run {
    const taxi_viewer_env *env = nullptr;
    taxi_platform_window *window = nullptr;
    taxi_platform_canvas *canvas = nullptr;
    taxi_platform_image *image = nullptr;
    std::unique_ptr<taxi_startup_sequence> seq = std::make_unique<taxi_startup_sequence>();
    std::vector<uint16_t> pixels = std::vector<uint16_t>(kPixels, 0);
    std::vector<uint8_t> rgba = std::vector<uint8_t>(kPixels * 4, 0);
    // presented counts frames that went through the whole loop body, matches those whose centre
    // was read back from the window with the expected colour.
    uint32_t presented = 0, bitmap_frames = 0, completed = 0, matches = 0;
    // The title form's title, begun once the intro's fade-out is over.
    taxi_viewer_form form = TAXI_VIEWER_INTRO;
    // Borrowed from taxi_viewer_run, which releases the package only after the last frame, since
    // each title frame reads its image.
    const taxi_graphics_package *package = nullptr;
    // Null until title_begin; once set, frames_loop composes title frames and takes its end
    // condition from the runtime.
    std::unique_ptr<taxi_title_screen> title;
    taxi_title_runtime runtime{};
    uint32_t random_state = 0;
    uint32_t title_frames = 0;
};

// After the intro: record 4 empty, record 5 the title's hand-off; the title
// loaded with the intro's fade and affine slots, and entered.
int title_begin(viewer_run *run)
{
    // Called once the sequence is done, because the title inherits the fade and matrices as the
    // intro left them. Both table records are checked before the title is allocated.
    const taxi_graphics_package &pk = *run->package;
    taxi_startup_descriptor empty{}, handoff{};
    if (taxi_startup_descriptor_read(pk.image, pk.size, TAXI_STARTUP_TABLE, 4, &empty) != 0 ||
        taxi_startup_descriptor_read(pk.image, pk.size, TAXI_STARTUP_TABLE, 5, &handoff) != 0 || empty.bitmap != 0 ||
        empty.kind != TAXI_STARTUP_KIND_BITMAP || handoff.kind != TAXI_STARTUP_KIND_TITLE ||
        handoff.handoff != TAXI_STARTUP_TITLE_HANDOFF || handoff.next_site != TAXI_STARTUP_TITLE_SITE)
        return TAXI_VIEWER_TITLE_HANDOFF;
    run->title = std::make_unique<taxi_title_screen>();
    taxi_title_screen &t = *run->title;
    // Copied before the load and the entry, so that both work on a title that already holds the
    // inherited state.
    t.fade = run->seq->intro_fade;
    t.affine = run->seq->intro.matrices;
    if (taxi_title_load(&t, pk.image, pk.size, 0) != 0 || taxi_title_entry(&run->runtime, &t) != 0)
        return TAXI_VIEWER_TITLE_ENTRY;
    // presented is raised only after this call, so one is added to name the frame just shown,
    // counting from 1.
    std::fprintf(run->env->out,
                 "NATIVE TITLE ENTRY: prefix_frame=%u parent_boundary=explicit_preview_fixture retained_interval=%u "
                 "retained_reload=%u\n",
                 run->presented + 1, static_cast<unsigned>(static_cast<uint8_t>(run->runtime.fade.divider)),
                 static_cast<unsigned>(run->runtime.fade.reload));
    return 0;
}

// One title frame with A (key bit 0) and Start (bit 3), composed.
int title_frame(viewer_run *run, uint32_t a, uint32_t start)
{
    // The steps depend on their order: the runtime fills out, the queue call consumes it, the
    // objects are published, and only then are the pixels drawn. The first failure skips the rest,
    // and title_frames counts only frames that were fully composed.
    taxi_title_screen &t = *run->title;
    taxi_title_output out{};
    // Both key arguments must be 0 or 1, with 1 for pressed: A and Start together give 1 + 8 = 9.
    if (taxi_title_runtime_frame(&run->runtime, &run->random_state, a + 8 * start, 0, &out) != 0 ||
        taxi_title_requests_queue(&t, &out, run->package->image, run->package->size, run->runtime.blend_control[1]) !=
            0 ||
        taxi_title_objects_publish(&t) != 0 ||
        taxi_title_pixels(&t, run->runtime.scroll_position / 256, static_cast<uint16_t>(run->runtime.brightness),
                          run->pixels.data()) != 0)
        return TAXI_VIEWER_TITLE_FRAME;
    run->title_frames += 1;
    return 0;
}

// A failure part way leaves the handles made so far in run; the caller must then use close_window.
int open_window(viewer_run *run, taxi_viewer_form form)
{
    const taxi_platform &p = *run->env->platform;
    const int registered = p.window.register_class(p.window.self, kClass, 0, window_proc,
                                                   const_cast<taxi_platform_window_ops *>(&p.window));
    // A class that is already registered is accepted, so an earlier registration does not stop the
    // run.
    if (registered != 0 && registered != TAXI_PLATFORM_CLASS_EXISTS)
        return TAXI_VIEWER_CLASS;
    // A 1280x760 window, frame included.
    taxi_platform_rect frame{0, 0, 0, 0};
    int32_t width = 1280, height = 760;
    // Adjusting an empty rectangle yields the frame's own thickness. A result of -8, -31, 8, 8 is
    // 16 wide and 39 high, which leaves 1264x721. If the call fails or the frame would use up the
    // whole size, 1280x760 is passed on unreduced.
    if (p.window.adjust_rect(p.window.self, &frame, TAXI_WS_OVERLAPPEDWINDOW) == 0 &&
        frame.right - frame.left < width && frame.bottom - frame.top < height) {
        width -= frame.right - frame.left;
        height -= frame.bottom - frame.top;
    }
    const char *title = form == TAXI_VIEWER_INTRO ? "Quorvane - Native Intro Preview"
                                                  : "Quorvane - Native Startup Preview";
    if (p.window.create(p.window.self, kClass, title, TAXI_WS_OVERLAPPEDWINDOW, width, height, &run->window) != 0)
        return TAXI_VIEWER_WINDOW;
    p.window.show(p.window.self, run->window, TAXI_SW_SHOW);
    if (p.canvas.open(p.canvas.self, run->window, &run->canvas) != 0)
        return TAXI_VIEWER_CANVAS;
    if (p.canvas.image_create(p.canvas.self, kWidth, kHeight, &run->image) != 0)
        return TAXI_VIEWER_IMAGE;
    return 0;
}

// Undoes open_window in reverse order and copes with a partly opened window, as null handles are
// skipped.
void close_window(viewer_run *run)
{
    const taxi_platform &p = *run->env->platform;
    if (run->image)
        p.canvas.image_destroy(p.canvas.self, run->image);
    if (run->canvas)
        p.canvas.close(p.canvas.self, run->canvas);
    // The user may already have closed the window, in which case WM_CLOSE has destroyed it.
    if (run->window && p.window.is_window(p.window.self, run->window))
        p.window.destroy(p.window.self, run->window);
    // Cleared so that a second call does nothing.
    run->image = nullptr;
    run->canvas = nullptr;
    run->window = nullptr;
}

// Copies the frame into the image, checks the image's centre, stretches it
// into the client and reads the window's centre back: 0 or a result code.
int present(viewer_run *run)
{
    const taxi_platform &p = *run->env->platform;
    const taxi_platform_canvas_ops &c = p.canvas;
    to_rgba(run->pixels.data(), run->rgba.data());
    if (c.image_set_rows(c.self, run->image, run->rgba.data(), kWidth, kHeight) != kHeight)
        return TAXI_VIEWER_ROWS;
    // The pixel at column 120 of row 80: byte (80 * 240 + 120) * 4 = 77280.
    const uint8_t *centre = &run->rgba[(static_cast<size_t>(kHeight / 2) * kWidth + kWidth / 2) * 4];
    // The bytes are stored blue first, so index 2 is red.
    const uint32_t expected = taxi_platform_colour(centre[2], centre[1], centre[0]);
    uint32_t colour = 0;
    // A difference in the off-screen image ends the run, unlike one in the window further down,
    // which merely goes uncounted.
    if (c.image_pixel(c.self, run->image, kWidth / 2, kHeight / 2, &colour) != 0 || colour != expected)
        return TAXI_VIEWER_IMAGE_READBACK;
    taxi_platform_rect client{};
    // Without a client size the fitted rectangle is empty and the window read-back is skipped.
    if (p.window.client_rect(p.window.self, run->window, &client) != 0)
        client = taxi_platform_rect{0, 0, 0, 0};
    const taxi_platform_rect d = taxi_viewer_fit(client.right, client.bottom);
    const int32_t dw = d.right - d.left, dh = d.bottom - d.top;
    // Blackens the whole client first, so the bars beside or above the picture hold no remains
    // after a resize.
    c.fill_black(c.self, run->canvas, 0, 0, client.right, client.bottom);
    if (c.stretch(c.self, run->canvas, d.left, d.top, dw, dh, run->image, 0, 0, kWidth, kHeight) != 0)
        return TAXI_VIEWER_STRETCH;
    // An empty picture has no centre to sample.
    if (dw >= 1 && dh >= 1) {
        uint32_t seen = 0;
        // A failed read shows up as ffffffff in the sample line and does not end the run.
        if (c.window_pixel(c.self, run->canvas, d.left + dw / 2, d.top + dh / 2, &seen) != 0)
            seen = 0xFFFFFFFFu;
        if (seen == expected)
            run->matches += 1;
        // presented counts from 0 here, so these are the frames printed as 1 and 300.
        if (run->presented == 0 || run->presented == 299)
            std::fprintf(run->env->out, "DISPLAY SAMPLE: frame%u client%dx%d color%08lx expected%08lx\n",
                         run->presented + 1, client.right, client.bottom, static_cast<unsigned long>(seen),
                         static_cast<unsigned long>(expected));
    }
    return 0;
}

// Pumps the window's messages: 1 once the quit message came.
int pump(const taxi_platform_window_ops &w)
{
    int quit = 0;
    taxi_platform_message m{};
    // Keeps draining after the quit message, so the queue is empty when the caller acts on it.
    while (w.peek(w.self, &m) == 1) {
        if (m.message == TAXI_WM_QUIT)
            quit = 1;
        else
            w.dispatch(w.self, &m);
    }
    return quit;
}

int frames_loop(viewer_run *run, uint32_t limit)
{
    const taxi_platform &p = *run->env->platform;
    taxi_xbox_adapter pads{&p.pads, 0, 0, TAXI_XBOX_NO_SLOT};
    const int64_t start = p.clock.counter(p.clock.self);
    // At least 1, because the pacing below divides by it.
    const int64_t frequency = p.clock.frequency(p.clock.self) > 0 ? p.clock.frequency(p.clock.self) : 1;
    taxi_startup_sequence &seq = *run->seq;
    while (run->presented < limit) {
        // seq.done stays true through the title, so from then on the title's own result decides.
        // In the title form the title is begun in the same pass that finishes the sequence, and
        // this check therefore does not stop the run between the two.
        if (run->title ? run->runtime.result != TAXI_TITLE_RUNNING : seq.done)
            break;
        // Closing the window is a normal end, not a failure.
        if (pump(p.window))
            return TAXI_VIEWER_DONE;
        taxi_xbox_pad pad{};
        taxi_xbox_poll_any(&pads, &pad);
        // Bit 0x8000 of the key state means the key is down now, while a pad key is pressed when
        // its bit is clear. The logical or turns either into the 0 or 1 that the frame calls take.
        const uint32_t a = (p.window.async_key_state(p.window.self, TAXI_VK_RETURN) & 0x8000u) || !(pad.keys & 1u);
        const uint32_t start_key =
            (p.window.async_key_state(p.window.self, TAXI_VK_SPACE) & 0x8000u) || !(pad.keys & 8u);
        // Sampled before the frame, which may itself start the intro; the frame is counted by the
        // state it began in.
        const int bitmap = !seq.intro_running;
        // Also the index of the current screen, which the completion line prints once the count
        // has moved on.
        const uint32_t screens_before = seq.screens_done;
        if (run->title) {
            if (const int r = title_frame(run, a, start_key))
                return r;
        } else {
            const char *failure = nullptr;
            if (taxi_startup_sequence_frame(&seq, a, start_key, run->pixels.data(), &failure) < 0)
                return failure_code(failure, 1);
            run->bitmap_frames += bitmap ? 1u : 0u;
        }
        if (const int r = present(run))
            return r;
        // Reported after present, so a screen whose last frame could not be shown is not counted
        // as completed.
        if (seq.screens_done != screens_before) {
            std::fprintf(run->env->out, "BITMAP SCREEN COMPLETE: screen%u frame%u brightness%u\n", screens_before,
                         run->presented + 1, static_cast<unsigned>(seq.completed_brightness));
            run->completed += 1;
        }
        // The first title frame is composed in the next pass, and only if the limit leaves room
        // for it.
        if (run->form == TAXI_VIEWER_TITLE && !run->title && seq.done)
            if (const int r = title_begin(run))
                return r;
        run->presented += 1;
        // Pace at 60 frames a second from the start, in whole milliseconds.
        const int64_t due = static_cast<int64_t>(run->presented) * 1000 / 60;
        // Measured from the start of the loop and not from the previous frame, so rounding does
        // not add up: frames 1, 2 and 3 are due at 16, 33 and 50 ms. A late frame gets no sleep,
        // and those after it run unpaced until the schedule is met again.
        const int64_t elapsed = (p.clock.counter(p.clock.self) - start) * 1000 / frequency;
        if (due > elapsed)
            p.clock.sleep_ms(p.clock.self, static_cast<uint32_t>(due - elapsed));
    }
    return TAXI_VIEWER_DONE;
}

int system_viewer(uint32_t frames, taxi_viewer_form form)
{
    // Static because the window class is given a pointer into this platform, which must stay valid
    // for as long as messages can reach window_proc.
    static taxi_platform platform;
    taxi_platform_system(&platform);
    const taxi_viewer_env env{&platform, nullptr, stdout};
    const int result = taxi_viewer_run(&env, frames, form);
    std::fflush(stdout);
    return result;
}

} // namespace

// Zero therefore asks for the full length: with a cap of 584, both 0 and 600 give 584.
uint32_t taxi_viewer_frame_limit(uint32_t frames, uint32_t cap) { return frames >= 1 && frames <= cap ? frames : cap; }

taxi_platform_rect taxi_viewer_fit(int32_t client_width, int32_t client_height)
{
    const int32_t cw = client_width > 0 ? client_width : 0;
    const int32_t ch = client_height > 0 ? client_height : 0;
    int32_t w = cw;
    // Widened to 64 bits because doubling a large width could overflow. A 1264x721 client gives
    // 842 rows, too many, so the height becomes 721 and the width 3 * 721 / 2 = 1081, placed at x
    // = 91, y = 0. Negative sizes count as 0 and give an empty rectangle.
    int32_t h = static_cast<int32_t>(2 * static_cast<int64_t>(w) / 3);
    if (h > ch) {
        h = ch;
        w = static_cast<int32_t>(3 * static_cast<int64_t>(h) / 2);
    }
    const int32_t x = (cw - w) / 2, y = (ch - h) / 2;
    return taxi_platform_rect{x, y, x + w, y + h};
}

int taxi_viewer_run(const taxi_viewer_env *env, uint32_t frames, taxi_viewer_form form)
{
    if (!env || !env->platform || !env->out)
        return TAXI_VIEWER_WINDOW;
    const int intro_only = form == TAXI_VIEWER_INTRO;
    const uint32_t caps[3] = {TAXI_VIEWER_INTRO_FRAMES, TAXI_VIEWER_SCREENS_FRAMES, TAXI_VIEWER_TITLE_FRAMES};
    // Must come before caps is indexed by the form.
    if (form < TAXI_VIEWER_INTRO || form > TAXI_VIEWER_TITLE)
        return TAXI_VIEWER_WINDOW;
    const uint32_t limit = taxi_viewer_frame_limit(frames, caps[form]);
    taxi_graphics_package package{};
    // The intro alone needs no package; the zeroed one is passed on and later released like a
    // loaded one.
    if (!intro_only && load_package(env, &package) != 0)
        return TAXI_VIEWER_PACKAGE;
    // Declared before run, so the assets outlive the sequence that was begun with them.
    auto assets = std::make_unique<taxi_startup_animation_assets>();
    viewer_run run;
    run.env = env;
    run.form = form;
    run.package = &package;
    int result = TAXI_VIEWER_DONE;
    if (taxi_startup_animation_load(assets.get(), kAssets) != 0)
        result = TAXI_VIEWER_ASSETS;
    else if (const char *s =
                 taxi_startup_sequence_begin(run.seq.get(), package.image, package.size, assets.get(), intro_only))
        result = failure_code(s, 0);
    else
        result = open_window(&run, form);
    // Nothing was opened, so there is nothing to close and no summary is printed. A canvas or
    // image failure comes after the window was made and takes the longer way below, with its code
    // in the report.
    if (result != TAXI_VIEWER_DONE && !run.window) {
        taxi_graphics_package_release(&package);
        return result;
    }
    if (result == TAXI_VIEWER_DONE)
        result = frames_loop(&run, limit);
    close_window(&run);
    taxi_graphics_package_release(&package);

    // Counts over the last composed picture, which stays in run after the window has closed; at
    // most 38400.
    uint32_t nonblack = 0;
    for (uint16_t px : run.pixels)
        nonblack += px != 0 ? 1u : 0u;
    const taxi_startup_sequence &seq = *run.seq;
    if (form == TAXI_VIEWER_TITLE)
        std::fprintf(env->out, "NATIVE TITLE PREVIEW: title_frames=%u clock=%u parent=%u brightness=%u random=%u\n",
                     run.title_frames, static_cast<unsigned>(run.runtime.frame_count),
                     static_cast<unsigned>(run.runtime.result), static_cast<unsigned>(run.runtime.brightness),
                     run.random_state);
    if (!intro_only)
        std::fprintf(env->out,
                     "NATIVE STARTUP PREFIX: bitmap_frames=%u bitmap_completed=%u waits=%u inputs=%u objects=%u "
                     "flushes=%u stops=%u title_handoff=%s\n",
                     run.bitmap_frames, run.completed, seq.waits, seq.inputs, seq.objects, seq.flushes, seq.stops,
                     "unbound");
    // presented also serves as surface_readbacks, because a frame is counted only after its
    // off-screen image passed the centre check. center_readbacks can be lower, as window
    // mismatches are tolerated.
    std::fprintf(env->out,
                 "NATIVE INTRO PREVIEW: frames=%u fade_requests=%u accepted=%u clipped=%u center_readbacks=%u "
                 "surface_readbacks=%u final_nonblack=%u result=%d\n",
                 run.presented, static_cast<unsigned>(seq.intro.fade_requests), static_cast<unsigned>(seq.intro.queued),
                 static_cast<unsigned>(seq.intro.clipped), run.matches, run.presented, nonblack, result);
    return result;
}

int taxi_startup_intro_viewer(uint32_t frames) { return system_viewer(frames, TAXI_VIEWER_INTRO); }

int taxi_startup_screens_viewer(uint32_t frames) { return system_viewer(frames, TAXI_VIEWER_SCREENS); }

int taxi_startup_title_viewer(uint32_t frames) { return system_viewer(frames, TAXI_VIEWER_TITLE); }
