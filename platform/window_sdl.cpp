// Window and message services on SDL2. SDL events are turned into the
// messages of the window layer as the pump gathers them; the message queue,
// the key state and the mouse capture are kept here.
#include <cstdio>
#include <cstring>

#include <SDL2/SDL.h>

#include "platform/sdl_internal.h"
#include "platform/window.h"
#include "platform/window_internal.h"

namespace {

// Runs windows and messages on SDL2 with one static state record, which the operations share
// instead of using their self pointer. sdl_peek gathers SDL events when the queue is empty,
// translate turns them into queued messages and key state, and sdl_dispatch hands a message to the
// procedure of the window's class. A class has to be registered before a window can be created
// from it, and creating a window asks for SDL video to be started. Styles are remembered in the
// window slots, while size, position and visibility are read back from SDL.
enum { CLASSES = 16, WINDOWS = 16, QUEUE = 1024 };

// The field names are required by the class-table templates, which search and fill these records.
struct sdl_class {
    int used;
    // Holds up to 63 characters and the terminator. Registration refuses a longer name rather than
    // cutting it, so two long names cannot become equal.
    char name[64];
    uint32_t style;
    taxi_platform_window_proc proc;
    void *user;
};

// The handle given to callers is the address of this slot, not the SDL_Window pointer. sdl_create
// fills it by position, so the field order matters.
struct sdl_window_slot {
    int used;
    int class_index;
    // Owned by the slot: made in sdl_create and destroyed in sdl_destroy or at shutdown.
    SDL_Window *window;
    // SDL events name their window by this number, which slot_by_id matches.
    Uint32 id;
    // Never contains TAXI_WS_VISIBLE; sdl_style adds that bit from SDL's own flags.
    uint32_t style;
};

struct sdl_window_state {
    sdl_class classes[CLASSES];
    sdl_window_slot windows[WINDOWS];
    taxi_platform_message queue[QUEUE];
    // head is the index of the oldest message and count the number waiting, so the next free entry
    // is head plus count, wrapped.
    uint32_t head;
    uint32_t count;
    int quit_posted;
    int quit_code;
    // One byte for each virtual key, mouse buttons included. It follows the events as they are
    // gathered, not the hardware at the moment of asking.
    uint8_t keys_down[TAXI_VK_COUNT];
    // Points into windows, or is null when no window has the capture. sdl_destroy clears it before
    // the slot is emptied.
    sdl_window_slot *capture;
    // Frame of a bordered window as last measured; used by adjust_rect.
    int frame_known;
    // Kept in the top, left, bottom, right order of SDL_GetWindowBordersSize, unlike the left,
    // top, right, bottom order of the rectangles.
    int frame_top, frame_left, frame_bottom, frame_right;
};

// The window system is per process, like SDL's video subsystem.
sdl_window_state state;

taxi_platform_window *handle_of(sdl_window_slot *slot) { return reinterpret_cast<taxi_platform_window *>(slot); }

// The slot behind a handle, only when the handle names a live window. The
// slots are a fixed array, so a stale handle is told apart without reading
// freed memory.
sdl_window_slot *slot_of(taxi_platform_window *window)
{
    for (sdl_window_slot &slot : state.windows)
        if (handle_of(&slot) == window && slot.used)
            return &slot;
    return nullptr;
}

sdl_window_slot *slot_by_id(Uint32 id)
{
    // Unused slots have a zero id, so the used flag is tested as well.
    for (sdl_window_slot &slot : state.windows)
        if (slot.used && slot.id == id)
            return &slot;
    return nullptr;
}

int push(taxi_platform_window *window, uint32_t message, uintptr_t wparam, intptr_t lparam)
{
    // A posted message is refused when the queue is full. The gathering loop in sdl_peek stops
    // before that point, so translated events have room.
    if (state.count >= QUEUE)
        return -1;
    // With head 1022 and three messages waiting, the new one goes to 1025 % 1024 = 1.
    state.queue[(state.head + state.count) % QUEUE] = taxi_platform_message{window, message, wparam, lparam};
    state.count += 1;
    return 0;
}

// The slot has to be live. Class records are not removed before shutdown, so its class index stays
// valid. The procedure may destroy the slot's window, so callers must not assume it is still there
// afterwards.
intptr_t call_proc(sdl_window_slot *slot, uint32_t message, uintptr_t wparam, intptr_t lparam)
{
    const sdl_class &c = state.classes[slot->class_index];
    if (!c.proc)
        return 0;
    return c.proc(c.user, handle_of(slot), message, wparam, lparam);
}

// Frame sizes of a window: none for a popup; otherwise what the window
// manager reports (nothing under a bare X server).
void frame_of(sdl_window_slot *slot, int *top, int *left, int *bottom, int *right)
{
    *top = *left = *bottom = *right = 0;
    if (slot->style & TAXI_WS_POPUP)
        return;
    // SDL may have written some of the outputs before failing, so they are set to zero again and
    // the last good measurement is kept.
    if (SDL_GetWindowBordersSize(slot->window, top, left, bottom, right) != 0) {
        *top = *left = *bottom = *right = 0;
        return;
    }
    state.frame_known = 1;
    state.frame_top = *top;
    state.frame_left = *left;
    state.frame_bottom = *bottom;
    state.frame_right = *right;
}

// Maps an SDL key code to a virtual key, or to 0 for a key the window layer does not know. Left
// and right modifiers share one code, as do the two enter keys.
int virtual_key(SDL_Keycode key)
{
    // SDL's letter codes are the lower-case characters, while virtual keys use upper case: SDLK_c
    // gives 'A' + 2 = 'C'.
    if (key >= SDLK_a && key <= SDLK_z)
        return 'A' + (key - SDLK_a);
    if (key >= SDLK_0 && key <= SDLK_9)
        return '0' + (key - SDLK_0);
    if (key >= SDLK_F1 && key <= SDLK_F12)
        return TAXI_VK_F1 + (key - SDLK_F1);
    switch (key) {
    case SDLK_BACKSPACE: return TAXI_VK_BACK;
    case SDLK_TAB: return TAXI_VK_TAB;
    case SDLK_RETURN:
    case SDLK_KP_ENTER: return TAXI_VK_RETURN;
    case SDLK_LSHIFT:
    case SDLK_RSHIFT: return TAXI_VK_SHIFT;
    case SDLK_LCTRL:
    case SDLK_RCTRL: return TAXI_VK_CONTROL;
    case SDLK_LALT:
    case SDLK_RALT: return TAXI_VK_MENU;
    case SDLK_PAUSE: return TAXI_VK_PAUSE;
    case SDLK_ESCAPE: return TAXI_VK_ESCAPE;
    case SDLK_SPACE: return TAXI_VK_SPACE;
    case SDLK_PAGEUP: return TAXI_VK_PRIOR;
    case SDLK_PAGEDOWN: return TAXI_VK_NEXT;
    case SDLK_END: return TAXI_VK_END;
    case SDLK_HOME: return TAXI_VK_HOME;
    case SDLK_LEFT: return TAXI_VK_LEFT;
    case SDLK_UP: return TAXI_VK_UP;
    case SDLK_RIGHT: return TAXI_VK_RIGHT;
    case SDLK_DOWN: return TAXI_VK_DOWN;
    case SDLK_INSERT: return TAXI_VK_INSERT;
    case SDLK_DELETE: return TAXI_VK_DELETE;
    default: return 0;
    }
}

uintptr_t mouse_buttons(Uint32 mask)
{
    uintptr_t w = 0;
    if (mask & SDL_BUTTON_LMASK)
        w |= TAXI_MK_LBUTTON;
    if (mask & SDL_BUTTON_RMASK)
        w |= TAXI_MK_RBUTTON;
    if (mask & SDL_BUTTON_MMASK)
        w |= TAXI_MK_MBUTTON;
    return w;
}

// Handles one SDL event and queues at most one message, a limit the gathering loop relies on.
// Events for windows without a slot produce no message.
void translate(const SDL_Event &e)
{
    switch (e.type) {
    case SDL_WINDOWEVENT: {
        sdl_window_slot *slot = slot_by_id(e.window.windowID);
        if (!slot)
            return;
        // A close request is only queued. The window lives on until its procedure, or
        // sdl_default_proc on its behalf, destroys it.
        if (e.window.event == SDL_WINDOWEVENT_CLOSE)
            push(handle_of(slot), TAXI_WM_CLOSE, 0, 0);
        else if (e.window.event == SDL_WINDOWEVENT_FOCUS_LOST)
            // Keys released while another window has the focus never reach
            // us; forget them rather than leave them stuck down.
            std::memset(state.keys_down, 0, sizeof state.keys_down);
        return;
    }
    case SDL_KEYDOWN:
    case SDL_KEYUP: {
        int vk = virtual_key(e.key.keysym.sym);
        if (vk == 0)
            return;
        bool down = e.type == SDL_KEYDOWN;
        // SDL's repeat flag is used as well because losing the focus clears keys_down. A key still
        // held when the focus returns would otherwise look newly pressed.
        bool was_down = state.keys_down[vk] != 0 || (down && e.key.repeat != 0);
        // The state is updated before the window lookup, so a key event that belongs to none of
        // the slots still counts for sdl_async_key_state.
        state.keys_down[vk] = down ? 1 : 0;
        sdl_window_slot *slot = slot_by_id(e.key.windowID);
        if (!slot)
            return;
        // The low bit is set in each key message, and the low eight bits of the scancode go into
        // bits 16 to 23. Scancode 4 gives 0x00040001 before the flags are added.
        uint32_t lparam = 1u | ((static_cast<uint32_t>(e.key.keysym.scancode) & 0xFFu) << 16);
        if (was_down)
            lparam |= TAXI_KEY_PREVIOUS_DOWN;
        if (!down)
            lparam |= TAXI_KEY_TRANSITION_UP;
        push(handle_of(slot), down ? TAXI_WM_KEYDOWN : TAXI_WM_KEYUP, static_cast<uintptr_t>(vk),
             static_cast<intptr_t>(lparam));
        return;
    }
    case SDL_MOUSEMOTION: {
        sdl_window_slot *slot = slot_by_id(e.motion.windowID);
        if (!slot)
            return;
        push(handle_of(slot), TAXI_WM_MOUSEMOVE, mouse_buttons(e.motion.state),
             taxi_platform_pack_point(e.motion.x, e.motion.y));
        return;
    }
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP: {
        bool down = e.type == SDL_MOUSEBUTTONDOWN;
        uint32_t message;
        int vk;
        if (e.button.button == SDL_BUTTON_LEFT) {
            message = down ? TAXI_WM_LBUTTONDOWN : TAXI_WM_LBUTTONUP;
            vk = TAXI_VK_LBUTTON;
        } else if (e.button.button == SDL_BUTTON_RIGHT) {
            message = down ? TAXI_WM_RBUTTONDOWN : TAXI_WM_RBUTTONUP;
            vk = TAXI_VK_RBUTTON;
        } else {
            // Other buttons give no message and no key state. The middle button is still reported
            // in the mask of other mouse messages.
            return;
        }
        state.keys_down[vk] = down ? 1 : 0;
        sdl_window_slot *slot = slot_by_id(e.button.windowID);
        if (!slot)
            return;
        // The event names just the button that changed, so the mask of held buttons has to be
        // asked from SDL.
        push(handle_of(slot), message, mouse_buttons(SDL_GetMouseState(nullptr, nullptr)),
             taxi_platform_pack_point(e.button.x, e.button.y));
        return;
    }
    case SDL_MOUSEWHEEL: {
        sdl_window_slot *slot = slot_by_id(e.wheel.windowID);
        if (!slot)
            return;
        // With flipped scrolling SDL reports the opposite sign, so the value is negated to give
        // one meaning to both directions. Horizontal scrolling alone leaves zero notches and is
        // dropped.
        int notches = e.wheel.direction == SDL_MOUSEWHEEL_FLIPPED ? -e.wheel.y : e.wheel.y;
        if (notches == 0)
            return;
        int delta = notches * TAXI_WHEEL_DELTA;
        // The delta has to fit a signed 16-bit half of wparam. Without the limits a very large
        // scroll would wrap and change direction.
        if (delta > 32767)
            delta = 32767;
        if (delta < -32768)
            delta = -32768;
        int x = 0, y = 0;
        // The wheel message carries desktop coordinates, while the motion and button messages
        // above carry coordinates inside the window.
        SDL_GetGlobalMouseState(&x, &y);
        // Going through uint16_t keeps a negative delta from spreading its sign bits above bit 31.
        // A delta of -120 becomes 0xFF88 in bits 16 to 31, with the button mask below it.
        uintptr_t wparam = (static_cast<uintptr_t>(static_cast<uint16_t>(delta)) << 16) |
                           mouse_buttons(SDL_GetMouseState(nullptr, nullptr));
        push(handle_of(slot), TAXI_WM_MOUSEWHEEL, wparam, taxi_platform_pack_point(x, y));
        return;
    }
    case SDL_QUIT:
        // The last window's close, SIGINT or SIGTERM: the quit message,
        // after every message already queued.
        state.quit_posted = 1;
        state.quit_code = 0;
        return;
    default:
        return;
    }
}

int sdl_set_dpi_aware(void *) { return 0; }

int sdl_register_class(void *, const char *name, uint32_t class_style, taxi_platform_window_proc proc, void *user)
{
    return window_class_register(state.classes, name, class_style, proc, user);
}

// Creates a hidden window with the given client size and writes *out only on success.
// TAXI_WS_VISIBLE in the style is dropped, so sdl_show has to be called to make the window appear.
int sdl_create(void *, const char *class_name, const char *title, uint32_t style, int32_t client_width,
               int32_t client_height, taxi_platform_window **out)
{
    if (!class_name || !out || client_width < 1 || client_height < 1)
        return -1;
    int c = window_class_find(state.classes, class_name);
    if (c < 0)
        return -1;
    sdl_window_slot *slot = nullptr;
    for (sdl_window_slot &s : state.windows)
        if (!s.used) {
            slot = &s;
            break;
        }
    // The slot is looked for first, so a full table fails without starting SDL video.
    if (!slot || platform_sdl_start(SDL_INIT_VIDEO) != 0)
        return -1;
    Uint32 flags = SDL_WINDOW_HIDDEN;
    if (state.classes[c].style & TAXI_CS_OWNDC) {
        // The visual is chosen when an X window is made, so the context's
        // buffers are asked for here: 8 bits a colour channel, 24-bit depth,
        // double-buffered, compatibility profile.
        flags |= SDL_WINDOW_OPENGL;
        // These attributes are global in SDL. Resetting them first keeps values set for another
        // context from affecting this window.
        SDL_GL_ResetAttributes();
        SDL_GL_SetAttribute(SDL_GL_RED_SIZE, 8);
        SDL_GL_SetAttribute(SDL_GL_GREEN_SIZE, 8);
        SDL_GL_SetAttribute(SDL_GL_BLUE_SIZE, 8);
        SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 24);
        SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_COMPATIBILITY);
    }
    // A popup has neither border nor resizing; sdl_set_style follows the same rule when the style
    // changes later.
    flags |= (style & TAXI_WS_POPUP) ? SDL_WINDOW_BORDERLESS : SDL_WINDOW_RESIZABLE;
    // SDL takes the size without the frame, so the client size passes through unchanged. The slot
    // is filled only once this has succeeded, so a failure leaves it free.
    SDL_Window *w = SDL_CreateWindow(title ? title : "", SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED,
                                     client_width, client_height, flags);
    if (!w)
        return -1;
    *slot = sdl_window_slot{1, c, w, SDL_GetWindowID(w), style & ~TAXI_WS_VISIBLE};
    *out = handle_of(slot);
    return 0;
}

int sdl_destroy(void *, taxi_platform_window *window)
{
    sdl_window_slot *slot = slot_of(window);
    if (!slot)
        return -1;
    // Sent while the slot is still live, so the procedure can use the handle for a last time.
    call_proc(slot, TAXI_WM_DESTROY, 0, 0);
    // The procedure may have destroyed the window itself.
    if (!slot->used)
        return 0;
    // The capture ends without a TAXI_WM_CAPTURECHANGED message, since its receiver is going away.
    if (state.capture == slot) {
        state.capture = nullptr;
        SDL_CaptureMouse(SDL_FALSE);
    }
    SDL_DestroyWindow(slot->window);
    *slot = sdl_window_slot{};
    // Messages still queued for the window go with it.
    uint32_t kept = 0;
    // Moves the kept messages towards the head in their old order. kept is at most i, so an entry
    // is read before it can be overwritten. A new window can reuse this slot and so this handle,
    // and must not find old messages waiting.
    for (uint32_t i = 0; i < state.count; ++i) {
        taxi_platform_message m = state.queue[(state.head + i) % QUEUE];
        if (m.window != window)
            state.queue[(state.head + kept++) % QUEUE] = m;
    }
    state.count = kept;
    return 0;
}

int sdl_is_window(void *, taxi_platform_window *window) { return slot_of(window) ? 1 : 0; }

int sdl_show(void *, taxi_platform_window *window, int show_mode)
{
    sdl_window_slot *slot = slot_of(window);
    if (!slot)
        return -1;
    switch (show_mode) {
    case TAXI_SW_HIDE:
        SDL_HideWindow(slot->window);
        return 0;
    case TAXI_SW_SHOW:
        SDL_ShowWindow(slot->window);
        // Raising also asks for the input focus, which the window manager may refuse, so
        // sdl_is_foreground is the way to learn the result.
        SDL_RaiseWindow(slot->window);
        return 0;
    case TAXI_SW_SHOWNOACTIVATE:
        // The hint is global and SDL reads it while showing the window, so it is set just around
        // this call. Leaving it on would stop later windows from being activated.
        SDL_SetHint(SDL_HINT_WINDOW_NO_ACTIVATION_WHEN_SHOWN, "1");
        SDL_ShowWindow(slot->window);
        SDL_SetHint(SDL_HINT_WINDOW_NO_ACTIVATION_WHEN_SHOWN, "0");
        return 0;
    default:
        return -1;
    }
}

int sdl_is_visible(void *, taxi_platform_window *window)
{
    sdl_window_slot *slot = slot_of(window);
    return slot && (SDL_GetWindowFlags(slot->window) & SDL_WINDOW_SHOWN) ? 1 : 0;
}

int sdl_is_foreground(void *, taxi_platform_window *window)
{
    sdl_window_slot *slot = slot_of(window);
    return slot && (SDL_GetWindowFlags(slot->window) & SDL_WINDOW_INPUT_FOCUS) ? 1 : 0;
}

int sdl_set_title(void *, taxi_platform_window *window, const char *title)
{
    sdl_window_slot *slot = slot_of(window);
    if (!slot || !title)
        return -1;
    SDL_SetWindowTitle(slot->window, title);
    return 0;
}

int sdl_client_rect(void *, taxi_platform_window *window, taxi_platform_rect *out)
{
    sdl_window_slot *slot = slot_of(window);
    if (!slot || !out)
        return -1;
    int w = 0, h = 0;
    SDL_GetWindowSize(slot->window, &w, &h);
    *out = taxi_platform_rect{0, 0, w, h};
    return 0;
}

// SDL gives the position and size of the client area, and the frame is added outwards. A 640x480
// client at 108, 131 with a frame of 31 at the top and 8 elsewhere gives 100, 100, 756, 619.
int sdl_window_rect(void *, taxi_platform_window *window, taxi_platform_rect *out)
{
    sdl_window_slot *slot = slot_of(window);
    if (!slot || !out)
        return -1;
    int x = 0, y = 0, w = 0, h = 0;
    SDL_GetWindowPosition(slot->window, &x, &y);
    SDL_GetWindowSize(slot->window, &w, &h);
    int top, left, bottom, right;
    frame_of(slot, &top, &left, &bottom, &right);
    *out = taxi_platform_rect{x - left, y - top, x + w + right, y + h + bottom};
    return 0;
}

uint32_t sdl_style(void *, taxi_platform_window *window)
{
    sdl_window_slot *slot = slot_of(window);
    if (!slot)
        return 0;
    uint32_t style = slot->style;
    if (SDL_GetWindowFlags(slot->window) & SDL_WINDOW_SHOWN)
        style |= TAXI_WS_VISIBLE;
    return style;
}

int sdl_set_style(void *, taxi_platform_window *window, uint32_t style)
{
    sdl_window_slot *slot = slot_of(window);
    if (!slot)
        return -1;
    bool popup = (style & TAXI_WS_POPUP) != 0;
    SDL_SetWindowBordered(slot->window, popup ? SDL_FALSE : SDL_TRUE);
    SDL_SetWindowResizable(slot->window, popup ? SDL_FALSE : SDL_TRUE);
    // The visible bit is left out, so setting a style does not show or hide the window.
    slot->style = style & ~TAXI_WS_VISIBLE;
    return 0;
}

// Takes an outer position and size, as sdl_window_rect reports them, and converts both to the
// client values SDL expects.
int sdl_set_pos(void *, taxi_platform_window *window, int32_t x, int32_t y, int32_t width, int32_t height,
                uint32_t flags)
{
    sdl_window_slot *slot = slot_of(window);
    if (!slot)
        return -1;
    int top, left, bottom, right;
    frame_of(slot, &top, &left, &bottom, &right);
    if (!(flags & TAXI_SWP_NOSIZE)) {
        int w = width - left - right;
        int h = height - top - bottom;
        // A size with no room for a client pixel is refused before SDL is called, so the position
        // does not change either.
        if (w < 1 || h < 1)
            return -1;
        SDL_SetWindowSize(slot->window, w, h);
    }
    // The client area starts inside the frame. With left 8 and top 31, an outer position of 100,
    // 100 becomes 108, 131.
    if (!(flags & TAXI_SWP_NOMOVE))
        SDL_SetWindowPosition(slot->window, x + left, y + top);
    return 0;
}

int sdl_adjust_rect(void *, taxi_platform_rect *rect, uint32_t style)
{
    if (!rect)
        return -1;
    // There is no window here to measure, so the last measured frame stands in. Until a bordered
    // window has been measured, the rectangle comes back unchanged and the call still succeeds.
    if ((style & TAXI_WS_POPUP) || !state.frame_known)
        return 0;
    rect->left -= state.frame_left;
    rect->top -= state.frame_top;
    rect->right += state.frame_right;
    rect->bottom += state.frame_bottom;
    return 0;
}

// The display a live window is on (the first when SDL cannot tell), or -1
// for a handle that is not a live window.
int display_of(taxi_platform_window *window)
{
    sdl_window_slot *slot = slot_of(window);
    if (!slot)
        return -1;
    int display = SDL_GetWindowDisplayIndex(slot->window);
    return display < 0 ? 0 : display;
}

int sdl_monitor_info(void *, taxi_platform_window *window, taxi_platform_monitor *out)
{
    // A null out takes the same failure path as a dead handle.
    int display = out ? display_of(window) : -1;
    if (display < 0)
        return -1;
    SDL_Rect bounds{}, usable{};
    if (SDL_GetDisplayBounds(display, &bounds) != 0)
        return -1;
    // Without a usable area the whole display is reported as the work area, so the call still
    // succeeds.
    if (SDL_GetDisplayUsableBounds(display, &usable) != 0)
        usable = bounds;
    taxi_platform_monitor m{};
    const char *name = SDL_GetDisplayName(display);
    std::snprintf(m.name, sizeof m.name, "%s", name ? name : "");
    // SDL gives an origin and a size, while the layer wants edges. A 1920x1080 display placed at x
    // 1920 becomes 1920, 0, 3840, 1080.
    m.monitor = taxi_platform_rect{bounds.x, bounds.y, bounds.x + bounds.w, bounds.y + bounds.h};
    m.work = taxi_platform_rect{usable.x, usable.y, usable.x + usable.w, usable.y + usable.h};
    *out = m;
    return 0;
}

// Reports the current mode, with 0 for an unknown refresh rate. Depth is counted in stored bytes,
// so a format with 24 colour bits in 4 bytes gives 32.
int sdl_display_mode(void *, taxi_platform_window *window, taxi_platform_display_mode *out)
{
    int display = out ? display_of(window) : -1;
    if (display < 0)
        return -1;
    SDL_DisplayMode mode{};
    if (SDL_GetCurrentDisplayMode(display, &mode) != 0)
        return -1;
    *out = taxi_platform_display_mode{static_cast<uint32_t>(mode.w), static_cast<uint32_t>(mode.h),
                                      static_cast<uint32_t>(mode.refresh_rate > 0 ? mode.refresh_rate : 0),
                                      static_cast<uint32_t>(SDL_BYTESPERPIXEL(mode.format) * 8)};
    return 0;
}

int sdl_peek(void *, taxi_platform_message *out)
{
    if (!out)
        return 0;
    // The window system is asked only once the queue has run dry, so that
    // emptying a queue of n messages costs one gathering, not n. An event
    // makes at most one message, and the gathering stops while the queue has
    // room for it: what is still pending stays in SDL's queue for the next
    // gathering instead of being dropped.
    if (state.count == 0 && SDL_WasInit(SDL_INIT_VIDEO)) {
        SDL_Event e;
        // The loop goes on past events that make no message, and ends when SDL has nothing pending
        // or the queue is full.
        while (state.count < QUEUE && SDL_PollEvent(&e))
            translate(e);
    }
    if (state.count > 0) {
        *out = state.queue[state.head];
        state.head = (state.head + 1) % QUEUE;
        state.count -= 1;
        return 1;
    }
    // Reached only with an empty queue, which puts quit after the messages gathered above. The
    // flag is cleared on delivery, so each request is reported once.
    if (state.quit_posted) {
        state.quit_posted = 0;
        *out = taxi_platform_message{nullptr, TAXI_WM_QUIT, static_cast<uintptr_t>(state.quit_code), 0};
        return 1;
    }
    return 0;
}

intptr_t sdl_dispatch(void *, const taxi_platform_message *message)
{
    if (!message || !message->window)
        return 0;
    // The window may have been destroyed between peek and dispatch; its message is then ignored.
    sdl_window_slot *slot = slot_of(message->window);
    if (!slot)
        return 0;
    return call_proc(slot, message->message, message->wparam, message->lparam);
}

// Only TAXI_WM_CLOSE does anything. The destruction happens inside this call, so a procedure that
// forwards a close here is entered again with TAXI_WM_DESTROY.
intptr_t sdl_default_proc(void *self, taxi_platform_window *window, uint32_t message, uintptr_t, intptr_t)
{
    if (message == TAXI_WM_CLOSE)
        sdl_destroy(self, window);
    return 0;
}

int sdl_post(void *, taxi_platform_window *window, uint32_t message, uintptr_t wparam, intptr_t lparam)
{
    // Null is allowed for a message that belongs to no window; sdl_dispatch ignores such a
    // message, so the loop has to handle it after peeking.
    if (window && !slot_of(window))
        return -1;
    return push(window, message, wparam, lparam);
}

void sdl_post_quit(void *, int exit_code)
{
    // Kept outside the queue, so it cannot be refused for lack of room. A later request before
    // delivery replaces the code.
    state.quit_posted = 1;
    state.quit_code = exit_code;
}

uint16_t sdl_async_key_state(void *, int virtual_key)
{
    if (virtual_key < 0 || virtual_key >= TAXI_VK_COUNT)
        return 0;
    // The high bit alone marks a key that is down. The state advances when sdl_peek gathers
    // events, so a loop that never peeks sees no change.
    return state.keys_down[virtual_key] ? 0x8000u : 0;
}

void sdl_set_capture(void *, taxi_platform_window *window)
{
    sdl_window_slot *slot = slot_of(window);
    if (!slot || state.capture == slot)
        return;
    sdl_window_slot *old = state.capture;
    // The new owner is stored before the old window's procedure runs, so calls made from it see
    // the new state. The old owner is still live, because sdl_destroy clears the capture of a
    // window it destroys.
    state.capture = slot;
    SDL_CaptureMouse(SDL_TRUE);
    if (old)
        call_proc(old, TAXI_WM_CAPTURECHANGED, 0, reinterpret_cast<intptr_t>(window));
}

void sdl_release_capture(void *)
{
    sdl_window_slot *old = state.capture;
    if (!old)
        return;
    // Cleared before the procedure runs, so a nested release does nothing. The zero lparam tells
    // the old owner that no other window took over.
    state.capture = nullptr;
    SDL_CaptureMouse(SDL_FALSE);
    call_proc(old, TAXI_WM_CAPTURECHANGED, 0, 0);
}

} // namespace

void platform_sdl_window_shutdown()
{
    // Windows are destroyed without TAXI_WM_DESTROY, so no procedure runs during shutdown. This
    // has to come before the reset, which drops the only pointers to them.
    for (sdl_window_slot &slot : state.windows)
        if (slot.used)
            SDL_DestroyWindow(slot.window);
    // Classes go too, along with queued messages and key state, so they must be registered again
    // before new windows are made.
    state = sdl_window_state{};
}

// The pointer is borrowed: the slot keeps ownership, and sdl_destroy ends its life. A dead handle
// gives null.
SDL_Window *platform_sdl_window(taxi_platform_window *window)
{
    sdl_window_slot *slot = slot_of(window);
    return slot ? slot->window : nullptr;
}

int platform_sdl_window_gl_capable(taxi_platform_window *window)
{
    sdl_window_slot *slot = slot_of(window);
    // Tests the same class bit that made sdl_create ask for an OpenGL window, so the answer
    // matches how the window was made.
    return slot && (state.classes[slot->class_index].style & TAXI_CS_OWNDC) ? 1 : 0;
}

void taxi_platform_window_ops_sdl(taxi_platform_window_ops *out)
{
    if (!out)
        return;
    platform_sdl_settle_environment();
    // The operations ignore self, so tables filled by separate calls all work on the same windows
    // and the same queue.
    out->self = nullptr;
    out->set_dpi_aware = sdl_set_dpi_aware;
    out->register_class = sdl_register_class;
    out->create = sdl_create;
    out->destroy = sdl_destroy;
    out->is_window = sdl_is_window;
    out->show = sdl_show;
    out->is_visible = sdl_is_visible;
    out->is_foreground = sdl_is_foreground;
    out->set_title = sdl_set_title;
    out->client_rect = sdl_client_rect;
    out->window_rect = sdl_window_rect;
    out->style = sdl_style;
    out->set_style = sdl_set_style;
    out->set_pos = sdl_set_pos;
    out->adjust_rect = sdl_adjust_rect;
    out->monitor_info = sdl_monitor_info;
    out->display_mode = sdl_display_mode;
    out->peek = sdl_peek;
    out->dispatch = sdl_dispatch;
    out->default_proc = sdl_default_proc;
    out->post = sdl_post;
    out->post_quit = sdl_post_quit;
    out->async_key_state = sdl_async_key_state;
    out->set_capture = sdl_set_capture;
    out->release_capture = sdl_release_capture;
}
