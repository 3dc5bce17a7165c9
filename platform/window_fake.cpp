// A window system in memory for tests: the same rules as the SDL back end
// (queue order, quit last, capture messages, frames around overlapped
// windows) over plain records.
#include <cstdio>
#include <cstring>

#include "platform/window.h"
#include "platform/window_internal.h"

namespace {

// Implements the window operations table over one caller-owned record, so window code can run
// without a display. A test first calls the init function and then fills a table, whose self
// pointer carries the record into the operations. A window handle is the address of an element in
// the record's window array, and index_of turns it back into an index while that element is in
// use. Messages enter a ring queue by posting or by simulated input, leave through fake_peek, and
// reach the class's procedure through fake_dispatch. Destroying a window and moving the capture
// call the procedure directly, ahead of anything queued.
taxi_platform_window_fake *fake_of(void *self) { return static_cast<taxi_platform_window_fake *>(self); }

// The handle is just the element's address under an opaque type. No range or liveness check
// happens here, so callers pass an index they have already validated.
taxi_platform_window *handle_at(taxi_platform_window_fake *fake, int index)
{
    return reinterpret_cast<taxi_platform_window *>(&fake->windows[index]);
}

// Index of a live window, or -1.
int index_of(taxi_platform_window_fake *fake, taxi_platform_window *window)
{
    // The argument is compared with known addresses and never dereferenced, so null, foreign and
    // stale handles simply fail to match. A record that is reused gives out the same handle value
    // again.
    for (int i = 0; i < TAXI_PLATFORM_WINDOW_FAKE_WINDOWS; ++i)
        if (handle_at(fake, i) == window && fake->windows[i].used)
            return i;
    return -1;
}

// The frame depends on the style alone: zero on all four sides for a popup, the record's
// configured sizes for anything else. Creation, measuring, moving and adjusting all go through
// here, which keeps outer and client sizes consistent.
void frame_for(const taxi_platform_window_fake *fake, uint32_t style, int32_t *left, int32_t *top, int32_t *right,
               int32_t *bottom)
{
    if (style & TAXI_WS_POPUP) {
        *left = *top = *right = *bottom = 0;
        return;
    }
    *left = fake->frame_left;
    *top = fake->frame_top;
    *right = fake->frame_right;
    *bottom = fake->frame_bottom;
}

int push(taxi_platform_window_fake *fake, taxi_platform_window *window, uint32_t message, uintptr_t wparam,
         intptr_t lparam)
{
    // A full queue refuses the new message and leaves the older ones untouched.
    if (fake->queue_count >= TAXI_PLATFORM_WINDOW_FAKE_QUEUE)
        return -1;
    // The write position is head plus count, wrapped. With a capacity of 4, head 3 and count 2,
    // the message lands in element 5 % 4 = 1.
    fake->queue[(fake->queue_head + fake->queue_count) % TAXI_PLATFORM_WINDOW_FAKE_QUEUE] =
        taxi_platform_message{window, message, wparam, lparam};
    fake->queue_count += 1;
    return 0;
}

// The index must belong to a live window. The procedure runs synchronously and may call back into
// the operations, so callers have to bring their own state up to date first or check it again
// afterwards.
intptr_t call_proc(taxi_platform_window_fake *fake, int index, uint32_t message, uintptr_t wparam, intptr_t lparam)
{
    const taxi_platform_window_fake_class &c = fake->classes[fake->windows[index].class_index];
    if (!c.proc)
        return 0;
    return c.proc(c.user, handle_at(fake, index), message, wparam, lparam);
}

int fake_set_dpi_aware(void *) { return 0; }

int fake_register_class(void *self, const char *name, uint32_t class_style, taxi_platform_window_proc proc,
                        void *user)
{
    return window_class_register(fake_of(self)->classes, name, class_style, proc, user);
}

// Takes the first free record and writes the handle to *out only on success. The window starts
// hidden and without focus, and no message is sent or queued.
int fake_create(void *self, const char *class_name, const char *title, uint32_t style, int32_t client_width,
                int32_t client_height, taxi_platform_window **out)
{
    taxi_platform_window_fake *fake = fake_of(self);
    // fail_create lets a test force this failure. Nothing in the operations clears it, so creation
    // keeps failing until the test resets the flag.
    if (!class_name || !out || client_width < 1 || client_height < 1 || fake->fail_create)
        return -1;
    int c = window_class_find(fake->classes, class_name);
    if (c < 0)
        return -1;
    for (int i = 0; i < TAXI_PLATFORM_WINDOW_FAKE_WINDOWS; ++i) {
        taxi_platform_window_fake_window &w = fake->windows[i];
        if (w.used)
            continue;
        // Clearing the whole record drops the title, counters and show mode left by the test or by
        // an earlier window.
        w = taxi_platform_window_fake_window{};
        w.used = 1;
        w.class_index = c;
        std::snprintf(w.title, sizeof w.title, "%s", title ? title : "");
        // Visibility lives in the separate visible field. Keeping the bit out of the stored style
        // means fake_style has one source for it.
        w.style = style & ~TAXI_WS_VISIBLE;
        int32_t l, t, r, b;
        frame_for(fake, w.style, &l, &t, &r, &b);
        // The caller gives a client size, and the frame is added around it. With the initial
        // settings, a bordered 640x480 client gives left 100, top 100, right 100+8+640+8 = 756 and
        // bottom 100+31+480+8 = 619.
        w.rect = taxi_platform_rect{fake->default_x, fake->default_y, fake->default_x + l + client_width + r,
                                    fake->default_y + t + client_height + b};
        *out = handle_at(fake, i);
        return 0;
    }
    return -1;
}

int fake_destroy(void *self, taxi_platform_window *window)
{
    taxi_platform_window_fake *fake = fake_of(self);
    int i = index_of(fake, window);
    if (i < 0)
        return -1;
    // The procedure hears of the destruction while the handle is still live, so it can still query
    // the window.
    call_proc(fake, i, TAXI_WM_DESTROY, 0, 0);
    // The procedure may have destroyed the window itself in a nested call, which has then done the
    // cleanup below.
    if (!fake->windows[i].used)
        return 0;
    fake->windows[i] = taxi_platform_window_fake_window{};
    // foreground and capture hold an index plus one, so that zero can mean no window.
    if (fake->foreground == i + 1)
        fake->foreground = 0;
    if (fake->capture == i + 1)
        fake->capture = 0;
    // Compacts the ring in place, dropping the window's messages and keeping the others in order.
    // kept never passes k, so no unread entry is overwritten: for windows A, B, A, destroying A
    // moves B to the head and leaves a count of 1. Without this, a later window in the same record
    // would receive the old messages.
    uint32_t kept = 0;
    for (uint32_t k = 0; k < fake->queue_count; ++k) {
        taxi_platform_message m = fake->queue[(fake->queue_head + k) % TAXI_PLATFORM_WINDOW_FAKE_QUEUE];
        if (m.window != window)
            fake->queue[(fake->queue_head + kept++) % TAXI_PLATFORM_WINDOW_FAKE_QUEUE] = m;
    }
    fake->queue_count = kept;
    return 0;
}

int fake_is_window(void *self, taxi_platform_window *window) { return index_of(fake_of(self), window) >= 0 ? 1 : 0; }

int fake_show(void *self, taxi_platform_window *window, int show_mode)
{
    taxi_platform_window_fake *fake = fake_of(self);
    int i = index_of(fake, window);
    // An unknown show mode is rejected before anything changes.
    if (i < 0 || (show_mode != TAXI_SW_HIDE && show_mode != TAXI_SW_SHOW && show_mode != TAXI_SW_SHOWNOACTIVATE))
        return -1;
    fake->windows[i].last_show_mode = show_mode;
    fake->windows[i].visible = show_mode != TAXI_SW_HIDE;
    // Only TAXI_SW_SHOW can take the foreground, and only if the test leaves activate_on_show set.
    // TAXI_SW_SHOWNOACTIVATE makes the window visible and leaves the foreground as it was.
    if (show_mode == TAXI_SW_SHOW && fake->activate_on_show)
        fake->foreground = i + 1;
    if (show_mode == TAXI_SW_HIDE && fake->foreground == i + 1)
        fake->foreground = 0;
    return 0;
}

int fake_is_visible(void *self, taxi_platform_window *window)
{
    taxi_platform_window_fake *fake = fake_of(self);
    int i = index_of(fake, window);
    return i >= 0 && fake->windows[i].visible ? 1 : 0;
}

int fake_is_foreground(void *self, taxi_platform_window *window)
{
    taxi_platform_window_fake *fake = fake_of(self);
    int i = index_of(fake, window);
    return i >= 0 && fake->foreground == i + 1 ? 1 : 0;
}

int fake_set_title(void *self, taxi_platform_window *window, const char *title)
{
    taxi_platform_window_fake *fake = fake_of(self);
    int i = index_of(fake, window);
    if (i < 0 || !title)
        return -1;
    std::snprintf(fake->windows[i].title, sizeof fake->windows[i].title, "%s", title);
    return 0;
}

// Client coordinates start at zero, and the size is the outer rectangle minus the frame. For the
// outer rectangle 100, 100, 756, 619 that is 656-16 = 640 by 519-39 = 480.
int fake_client_rect(void *self, taxi_platform_window *window, taxi_platform_rect *out)
{
    taxi_platform_window_fake *fake = fake_of(self);
    int i = index_of(fake, window);
    if (i < 0 || !out)
        return -1;
    const taxi_platform_window_fake_window &w = fake->windows[i];
    int32_t l, t, r, b;
    frame_for(fake, w.style, &l, &t, &r, &b);
    *out = taxi_platform_rect{0, 0, w.rect.right - w.rect.left - l - r, w.rect.bottom - w.rect.top - t - b};
    return 0;
}

int fake_window_rect(void *self, taxi_platform_window *window, taxi_platform_rect *out)
{
    taxi_platform_window_fake *fake = fake_of(self);
    int i = index_of(fake, window);
    if (i < 0 || !out)
        return -1;
    *out = fake->windows[i].rect;
    return 0;
}

uint32_t fake_style(void *self, taxi_platform_window *window)
{
    taxi_platform_window_fake *fake = fake_of(self);
    int i = index_of(fake, window);
    if (i < 0)
        return 0;
    return fake->windows[i].style | (fake->windows[i].visible ? static_cast<uint32_t>(TAXI_WS_VISIBLE) : 0u);
}

// The outer rectangle stays as it is, so a change of frame shows up in the client size. A bordered
// window with a 640x480 client and the initial frame has a 656x519 client after switching to
// popup.
int fake_set_style(void *self, taxi_platform_window *window, uint32_t style)
{
    taxi_platform_window_fake *fake = fake_of(self);
    int i = index_of(fake, window);
    if (i < 0)
        return -1;
    fake->windows[i].style = style & ~TAXI_WS_VISIBLE;
    return 0;
}

// Position and size describe the outer rectangle. TAXI_SWP_NOSIZE and TAXI_SWP_NOMOVE make the
// matching arguments ignored.
int fake_set_pos(void *self, taxi_platform_window *window, int32_t x, int32_t y, int32_t width, int32_t height,
                 uint32_t flags)
{
    taxi_platform_window_fake *fake = fake_of(self);
    int i = index_of(fake, window);
    if (i < 0 || fake->fail_set_pos)
        return -1;
    taxi_platform_window_fake_window &w = fake->windows[i];
    int32_t l, t, r, b;
    frame_for(fake, w.style, &l, &t, &r, &b);
    // Changes are made on a copy, so a rejected size leaves the window's rectangle and its call
    // records untouched.
    taxi_platform_rect rect = w.rect;
    if (!(flags & TAXI_SWP_NOSIZE)) {
        // At least one client pixel has to remain inside the frame. With the initial bordered
        // frame the smallest accepted outer size is 17x40.
        if (width - l - r < 1 || height - t - b < 1)
            return -1;
        rect.right = rect.left + width;
        rect.bottom = rect.top + height;
    }
    if (!(flags & TAXI_SWP_NOMOVE)) {
        // The size is taken after any resize above, so a combined call moves the new size. A move
        // of a 656x519 window to 50, 60 ends at 706, 579.
        int32_t cw = rect.right - rect.left, ch = rect.bottom - rect.top;
        rect = taxi_platform_rect{x, y, x + cw, y + ch};
    }
    w.rect = rect;
    // Counts successful calls only, so a test can tell how often the position was really applied
    // and with which flags.
    w.set_pos_calls += 1;
    w.last_set_pos_flags = flags;
    return 0;
}

int fake_adjust_rect(void *self, taxi_platform_rect *rect, uint32_t style)
{
    if (!rect)
        return -1;
    int32_t l, t, r, b;
    frame_for(fake_of(self), style, &l, &t, &r, &b);
    rect->left -= l;
    rect->top -= t;
    rect->right += r;
    rect->bottom += b;
    return 0;
}

int fake_monitor_info(void *self, taxi_platform_window *window, taxi_platform_monitor *out)
{
    taxi_platform_window_fake *fake = fake_of(self);
    if (index_of(fake, window) < 0 || !out)
        return -1;
    *out = fake->monitor;
    return 0;
}

int fake_display_mode(void *self, taxi_platform_window *window, taxi_platform_display_mode *out)
{
    taxi_platform_window_fake *fake = fake_of(self);
    if (index_of(fake, window) < 0 || !out)
        return -1;
    *out = fake->mode;
    return 0;
}

// Returns 1 with a message or 0 with none, and never waits. A null out takes nothing from the
// queue.
int fake_peek(void *self, taxi_platform_message *out)
{
    taxi_platform_window_fake *fake = fake_of(self);
    if (!out)
        return 0;
    if (fake->queue_count > 0) {
        *out = fake->queue[fake->queue_head];
        fake->queue_head = (fake->queue_head + 1) % TAXI_PLATFORM_WINDOW_FAKE_QUEUE;
        fake->queue_count -= 1;
        return 1;
    }
    // Quit is a flag rather than a queue entry, which is how it stays behind messages posted after
    // it. Delivering it clears the flag, so one request gives one quit message, with a null
    // window.
    if (fake->quit_posted) {
        fake->quit_posted = 0;
        *out = taxi_platform_message{nullptr, TAXI_WM_QUIT, static_cast<uintptr_t>(fake->quit_code), 0};
        return 1;
    }
    return 0;
}

intptr_t fake_dispatch(void *self, const taxi_platform_message *message)
{
    taxi_platform_window_fake *fake = fake_of(self);
    if (!message || !message->window)
        return 0;
    // The window is looked up again because it may have been destroyed after the message was taken
    // from the queue.
    int i = index_of(fake, message->window);
    if (i < 0)
        return 0;
    return call_proc(fake, i, message->message, message->wparam, message->lparam);
}

// Closing is the one message with a default effect. It destroys the window at once, so the
// procedure receives TAXI_WM_DESTROY before this call returns.
intptr_t fake_default_proc(void *self, taxi_platform_window *window, uint32_t message, uintptr_t, intptr_t)
{
    if (message == TAXI_WM_CLOSE)
        fake_destroy(self, window);
    return 0;
}

int fake_post(void *self, taxi_platform_window *window, uint32_t message, uintptr_t wparam, intptr_t lparam)
{
    taxi_platform_window_fake *fake = fake_of(self);
    // A null window is accepted: the message can be peeked, but dispatching it calls no procedure.
    if (window && index_of(fake, window) < 0)
        return -1;
    return push(fake, window, message, wparam, lparam);
}

void fake_post_quit(void *self, int exit_code)
{
    taxi_platform_window_fake *fake = fake_of(self);
    // This takes no queue space, so it works with a full queue. A second request before delivery
    // replaces the exit code.
    fake->quit_posted = 1;
    fake->quit_code = exit_code;
}

uint16_t fake_async_key_state(void *self, int virtual_key)
{
    if (virtual_key < 0 || virtual_key >= TAXI_VK_COUNT)
        return 0;
    return fake_of(self)->keys_down[virtual_key] ? 0x8000u : 0;
}

void fake_set_capture(void *self, taxi_platform_window *window)
{
    taxi_platform_window_fake *fake = fake_of(self);
    int i = index_of(fake, window);
    if (i < 0 || fake->capture == i + 1)
        return;
    int old = fake->capture;
    // The new owner is recorded before the old one is told, so a query or nested capture call from
    // the procedure sees the new state.
    fake->capture = i + 1;
    if (old && fake->windows[old - 1].used)
        call_proc(fake, old - 1, TAXI_WM_CAPTURECHANGED, 0, reinterpret_cast<intptr_t>(window));
}

void fake_release_capture(void *self)
{
    taxi_platform_window_fake *fake = fake_of(self);
    int old = fake->capture;
    if (!old)
        return;
    // Cleared before the call, so a release from inside the procedure finds no capture and returns
    // at once.
    fake->capture = 0;
    if (fake->windows[old - 1].used)
        call_proc(fake, old - 1, TAXI_WM_CAPTURECHANGED, 0, 0);
}

} // namespace

void taxi_platform_window_fake_init(taxi_platform_window_fake *fake)
{
    if (!fake)
        return;
    // Zero means unused, hidden, unqueued and unowned throughout the record. Calling this again
    // therefore drops the registered classes and makes old handles dead.
    std::memset(fake, 0, sizeof *fake);
    std::snprintf(fake->monitor.name, sizeof fake->monitor.name, "FAKE1");
    fake->monitor.monitor = taxi_platform_rect{0, 0, 1920, 1080};
    // The work area is 40 rows shorter than the monitor, so a test can tell which of the two
    // rectangles the code under test used.
    fake->monitor.work = taxi_platform_rect{0, 0, 1920, 1040};
    fake->mode = taxi_platform_display_mode{1920, 1080, 60, 32};
    fake->frame_left = 8;
    fake->frame_top = 31;
    fake->frame_right = 8;
    fake->frame_bottom = 8;
    fake->default_x = 100;
    fake->default_y = 100;
    fake->activate_on_show = 1;
}

void taxi_platform_window_ops_fake(taxi_platform_window_ops *out, taxi_platform_window_fake *fake)
{
    if (!out || !fake)
        return;
    // The table borrows the record, which has to outlive its use.
    out->self = fake;
    out->set_dpi_aware = fake_set_dpi_aware;
    out->register_class = fake_register_class;
    out->create = fake_create;
    out->destroy = fake_destroy;
    out->is_window = fake_is_window;
    out->show = fake_show;
    out->is_visible = fake_is_visible;
    out->is_foreground = fake_is_foreground;
    out->set_title = fake_set_title;
    out->client_rect = fake_client_rect;
    out->window_rect = fake_window_rect;
    out->style = fake_style;
    out->set_style = fake_set_style;
    out->set_pos = fake_set_pos;
    out->adjust_rect = fake_adjust_rect;
    out->monitor_info = fake_monitor_info;
    out->display_mode = fake_display_mode;
    out->peek = fake_peek;
    out->dispatch = fake_dispatch;
    out->default_proc = fake_default_proc;
    out->post = fake_post;
    out->post_quit = fake_post_quit;
    out->async_key_state = fake_async_key_state;
    out->set_capture = fake_set_capture;
    out->release_capture = fake_release_capture;
}

taxi_platform_window *taxi_platform_window_fake_handle(taxi_platform_window_fake *fake, int index)
{
    if (!fake || index < 0 || index >= TAXI_PLATFORM_WINDOW_FAKE_WINDOWS || !fake->windows[index].used)
        return nullptr;
    return handle_at(fake, index);
}

// Simulates input for a live window: it updates the key state that fake_async_key_state reads and
// queues the matching message. The state changes immediately, before the message is peeked.
int taxi_platform_window_fake_input(taxi_platform_window_fake *fake, taxi_platform_window *window,
                                    uint32_t message, uintptr_t wparam, intptr_t lparam)
{
    if (!fake || index_of(fake, window) < 0)
        return -1;
    // Checked ahead of the key updates so that refused input does not change the key state.
    if (fake->queue_count >= TAXI_PLATFORM_WINDOW_FAKE_QUEUE)
        return -1;
    if (message == TAXI_WM_KEYDOWN || message == TAXI_WM_KEYUP) {
        if (wparam >= TAXI_VK_COUNT)
            return -1;
        bool down = message == TAXI_WM_KEYDOWN;
        // Rebuilds lparam for key messages from the state before this event, replacing the
        // caller's value. A first press carries just the low bit, a repeated press adds
        // TAXI_KEY_PREVIOUS_DOWN, and the release of a held key carries both flags.
        uint32_t bits = 1u;
        if (fake->keys_down[wparam])
            bits |= TAXI_KEY_PREVIOUS_DOWN;
        if (!down)
            bits |= TAXI_KEY_TRANSITION_UP;
        fake->keys_down[wparam] = down ? 1 : 0;
        lparam = static_cast<intptr_t>(bits);
    } else if (message == TAXI_WM_LBUTTONDOWN || message == TAXI_WM_LBUTTONUP) {
        fake->keys_down[TAXI_VK_LBUTTON] = message == TAXI_WM_LBUTTONDOWN ? 1 : 0;
    } else if (message == TAXI_WM_RBUTTONDOWN || message == TAXI_WM_RBUTTONUP) {
        fake->keys_down[TAXI_VK_RBUTTON] = message == TAXI_WM_RBUTTONDOWN ? 1 : 0;
    }
    return push(fake, window, message, wparam, lparam);
}

void taxi_platform_window_fake_focus(taxi_platform_window_fake *fake, taxi_platform_window *window)
{
    if (!fake)
        return;
    // A null or dead handle gives -1 and so clears the foreground, which is how a test takes the
    // focus away from its windows. No message is queued.
    int i = index_of(fake, window);
    fake->foreground = i >= 0 ? i + 1 : 0;
}
