#pragma once

#include <cstddef>
#include <cstdint>

// Windows and messages: window classes with a window procedure, windows of a
// given client size and style, show modes, visibility and focus, titles,
// client and window rectangles, placement (for the borderless fullscreen
// switch), monitor and display-mode information, a message queue with
// posting and a pump, mouse capture and the asynchronous key state.
//
// Messages, virtual-key codes, styles and flags keep the numeric values of
// the desktop window system the game was written against: key handlers
// compare against those codes, and the first-press bit and the packed cursor
// position sit where the window procedure looks for them.

// A window. Opaque; each back end has its own.
struct taxi_platform_window;

// Messages.
enum : uint32_t {
    TAXI_WM_DESTROY = 0x0002,         // sent by destroy, before the window goes
    TAXI_WM_CLOSE = 0x0010,           // the user asked to close the window
    TAXI_WM_QUIT = 0x0012,            // from post_quit; wparam = exit code; no window
    TAXI_WM_KEYDOWN = 0x0100,         // wparam = virtual key; lparam: see below
    TAXI_WM_KEYUP = 0x0101,
    TAXI_WM_MOUSEMOVE = 0x0200,       // wparam = TAXI_MK_* buttons; lparam = packed client x, y
    TAXI_WM_LBUTTONDOWN = 0x0201,
    TAXI_WM_LBUTTONUP = 0x0202,
    TAXI_WM_RBUTTONDOWN = 0x0204,
    TAXI_WM_RBUTTONUP = 0x0205,
    TAXI_WM_MOUSEWHEEL = 0x020A,      // high word of wparam = signed delta, 120 a notch
    TAXI_WM_CAPTURECHANGED = 0x0215,  // sent to the window that loses the mouse capture
};

// Key message lparam: bits 0-15 repeat count (1), bits 16-23 scan code,
// bit 30 set when the key was already down (an auto-repeat), bit 31 set for
// a key going up.
enum : uint32_t {
    TAXI_KEY_PREVIOUS_DOWN = 1u << 30,
    TAXI_KEY_TRANSITION_UP = 1u << 31,
};

// Mouse button state in the wparam of mouse messages.
enum : uint32_t {
    TAXI_MK_LBUTTON = 0x0001,
    TAXI_MK_RBUTTON = 0x0002,
    TAXI_MK_MBUTTON = 0x0010,
};

enum { TAXI_WHEEL_DELTA = 120 };

// Virtual-key codes. Letters and digits are their upper-case ASCII codes
// ('A' = 0x41, '0' = 0x30).
enum : int {
    TAXI_VK_LBUTTON = 0x01,
    TAXI_VK_RBUTTON = 0x02,
    TAXI_VK_MBUTTON = 0x04,
    TAXI_VK_BACK = 0x08,
    TAXI_VK_TAB = 0x09,
    TAXI_VK_RETURN = 0x0D,
    TAXI_VK_SHIFT = 0x10,
    TAXI_VK_CONTROL = 0x11,
    TAXI_VK_MENU = 0x12,    // Alt
    TAXI_VK_PAUSE = 0x13,
    TAXI_VK_ESCAPE = 0x1B,
    TAXI_VK_SPACE = 0x20,
    TAXI_VK_PRIOR = 0x21,   // Page Up
    TAXI_VK_NEXT = 0x22,    // Page Down
    TAXI_VK_END = 0x23,
    TAXI_VK_HOME = 0x24,
    TAXI_VK_LEFT = 0x25,
    TAXI_VK_UP = 0x26,
    TAXI_VK_RIGHT = 0x27,
    TAXI_VK_DOWN = 0x28,
    TAXI_VK_INSERT = 0x2D,
    TAXI_VK_DELETE = 0x2E,
    TAXI_VK_F1 = 0x70,      // F1..F12 are 0x70..0x7B
    TAXI_VK_F10 = 0x79,
    TAXI_VK_F11 = 0x7A,
    TAXI_VK_F12 = 0x7B,
    TAXI_VK_COUNT = 256,
};

// Window styles.
enum : uint32_t {
    TAXI_WS_POPUP = 0x80000000u,           // no frame, no title bar
    TAXI_WS_VISIBLE = 0x10000000u,
    TAXI_WS_OVERLAPPEDWINDOW = 0x00CF0000u, // title bar, frame, resizable
};

// Class styles. A class with TAXI_CS_OWNDC gets windows that can hold an
// OpenGL context; windows of other classes are for the 2D canvas.
enum : uint32_t {
    TAXI_CS_OWNDC = 0x0020,
};

// Show modes.
enum : int {
    TAXI_SW_HIDE = 0,
    TAXI_SW_SHOWNOACTIVATE = 4,
    TAXI_SW_SHOW = 5,
};

// Placement flags of set_pos.
enum : uint32_t {
    TAXI_SWP_NOSIZE = 0x0001,
    TAXI_SWP_NOMOVE = 0x0002,
    TAXI_SWP_NOZORDER = 0x0004,
    TAXI_SWP_NOACTIVATE = 0x0010,
    TAXI_SWP_FRAMECHANGED = 0x0020,
};

// Answers of register_class besides 0 and -1.
enum { TAXI_PLATFORM_CLASS_EXISTS = 1 };

// A rectangle, right and bottom exclusive, in screen pixels (or client
// pixels for a client rectangle, whose left and top are 0).
struct taxi_platform_rect {
    int32_t left;
    int32_t top;
    int32_t right;
    int32_t bottom;
};

struct taxi_platform_monitor {
    char name[32];                  // device name, terminated
    taxi_platform_rect monitor;     // the whole monitor
    taxi_platform_rect work;        // the part not taken by panels and docks
};

struct taxi_platform_display_mode {
    uint32_t width;
    uint32_t height;
    uint32_t refresh_hz;            // 0 when the system does not say
    uint32_t bits_per_pixel;
};

struct taxi_platform_message {
    taxi_platform_window *window;   // null for TAXI_WM_QUIT and thread messages
    uint32_t message;
    uintptr_t wparam;
    intptr_t lparam;
};

// Window procedure: the user pointer given at class registration, the window,
// the message and its parameters. Answers 0 for a handled message; hand the
// others to default_proc.
typedef intptr_t (*taxi_platform_window_proc)(void *user, taxi_platform_window *window, uint32_t message,
                                               uintptr_t wparam, intptr_t lparam);

struct taxi_platform_window_ops {
    void *self;
    // Marks the process as aware of the display's real pixel density (so
    // that sizes are physical pixels). 0.
    int (*set_dpi_aware)(void *self);
    // Registers a window class: 0, TAXI_PLATFORM_CLASS_EXISTS when the name
    // is taken (nothing changes), -1 for bad arguments or a full table.
    int (*register_class)(void *self, const char *name, uint32_t class_style, taxi_platform_window_proc proc,
                          void *user);
    // Creates a hidden window of a registered class with the given client
    // size at the default position; its style is TAXI_WS_OVERLAPPEDWINDOW or
    // TAXI_WS_POPUP. -1 for an unknown class, a size below 1 or a failure of
    // the window system.
    int (*create)(void *self, const char *class_name, const char *title, uint32_t style, int32_t client_width,
                  int32_t client_height, taxi_platform_window **out);
    // Sends TAXI_WM_DESTROY to the window procedure, then destroys the
    // window; the handle is invalid afterwards. -1 for an unknown window.
    int (*destroy)(void *self, taxi_platform_window *window);
    // 1 while the handle names an existing window, else 0.
    int (*is_window)(void *self, taxi_platform_window *window);
    // TAXI_SW_HIDE, TAXI_SW_SHOW (shows and activates) or
    // TAXI_SW_SHOWNOACTIVATE (shows and asks the window system to leave the
    // focus where it is). Under X11 the SDL back end cannot keep that
    // promise: the window manager, or SDL itself when there is none, gives
    // a newly shown window the focus either way. Without a window manager,
    // TAXI_SW_SHOW on a window already shown does not take the focus back.
    int (*show)(void *self, taxi_platform_window *window, int show_mode);
    // 1 when the window is shown, else 0.
    int (*is_visible)(void *self, taxi_platform_window *window);
    // 1 when the window is the foreground window (it has the keyboard
    // focus), else 0.
    int (*is_foreground)(void *self, taxi_platform_window *window);
    // Title in UTF-8.
    int (*set_title)(void *self, taxi_platform_window *window, const char *title);
    // Client rectangle: left and top 0, right and bottom the client size.
    int (*client_rect)(void *self, taxi_platform_window *window, taxi_platform_rect *out);
    // Window rectangle in screen coordinates, frame included.
    int (*window_rect)(void *self, taxi_platform_window *window, taxi_platform_rect *out);
    // The window's style; 0 for an unknown window.
    uint32_t (*style)(void *self, taxi_platform_window *window);
    // Changes the style (frame or none). The new frame takes effect with the
    // next set_pos; TAXI_WS_VISIBLE is recorded but does not show or hide.
    int (*set_style)(void *self, taxi_platform_window *window, uint32_t style);
    // Places the window: x, y, width and height of the window rectangle,
    // frame included; TAXI_SWP_NOMOVE keeps the position and TAXI_SWP_NOSIZE
    // the size.
    int (*set_pos)(void *self, taxi_platform_window *window, int32_t x, int32_t y, int32_t width, int32_t height,
                   uint32_t flags);
    // Grows a client rectangle into the window rectangle of a window of that
    // style.
    int (*adjust_rect)(void *self, taxi_platform_rect *rect, uint32_t style);
    // The monitor nearest the window.
    int (*monitor_info)(void *self, taxi_platform_window *window, taxi_platform_monitor *out);
    // The current display mode of the monitor nearest the window.
    int (*display_mode)(void *self, taxi_platform_window *window, taxi_platform_display_mode *out);
    // Takes the next message off the queue, first gathering the window
    // system's input when the queue has run dry: 1 with *out filled, 0 when
    // there is nothing. The quit message comes after every other message.
    int (*peek)(void *self, taxi_platform_message *out);
    // Hands a message to its window's procedure and returns its answer; 0
    // for a message without (or for an unknown) window.
    intptr_t (*dispatch)(void *self, const taxi_platform_message *message);
    // Default handling of a message: TAXI_WM_CLOSE destroys the window, the
    // others are ignored. Answers 0.
    intptr_t (*default_proc)(void *self, taxi_platform_window *window, uint32_t message, uintptr_t wparam,
                             intptr_t lparam);
    // Queues a message for a window (or, with a null window, for the
    // thread). -1 when the queue is full or the window unknown.
    int (*post)(void *self, taxi_platform_window *window, uint32_t message, uintptr_t wparam, intptr_t lparam);
    // The SDL back end posts the quit itself (exit code 0) on SDL's quit
    // event: SIGINT, SIGTERM, or the close of its last window.
    // Asks the message loop to end: the queue then yields TAXI_WM_QUIT with
    // the exit code once it has no other message.
    void (*post_quit)(void *self, int exit_code);
    // Key state by virtual-key code: 0x8000 while the key is down, else 0
    // (also for codes outside 0..255). The state is the one the pump last
    // gathered from the window system (each main-loop turn pumps first), and
    // keys are taken as released when the program loses the focus.
    uint16_t (*async_key_state)(void *self, int virtual_key);
    // Mouse capture: the window keeps receiving mouse messages while a button
    // is held outside it. Taking or releasing it sends TAXI_WM_CAPTURECHANGED
    // to the window that held it, at once, through its procedure.
    void (*set_capture)(void *self, taxi_platform_window *window);
    void (*release_capture)(void *self);
};

// System back end on SDL2 (video subsystem started on first use).
void taxi_platform_window_ops_sdl(taxi_platform_window_ops *out);

// Packing of the cursor position into lparam: x in the signed low word, y in
// the signed high word.
inline intptr_t taxi_platform_pack_point(int32_t x, int32_t y)
{
    return static_cast<intptr_t>((static_cast<uint32_t>(static_cast<uint16_t>(x))) |
                                 (static_cast<uint32_t>(static_cast<uint16_t>(y)) << 16));
}
inline int32_t taxi_platform_point_x(intptr_t lparam)
{
    return static_cast<int16_t>(static_cast<uint16_t>(static_cast<uintptr_t>(lparam) & 0xFFFFu));
}
inline int32_t taxi_platform_point_y(intptr_t lparam)
{
    return static_cast<int16_t>(static_cast<uint16_t>((static_cast<uintptr_t>(lparam) >> 16) & 0xFFFFu));
}
// Signed wheel delta from the high word of a TAXI_WM_MOUSEWHEEL wparam.
inline int32_t taxi_platform_wheel_delta(uintptr_t wparam)
{
    return static_cast<int16_t>(static_cast<uint16_t>((wparam >> 16) & 0xFFFFu));
}
// 1 for the first TAXI_WM_KEYDOWN of a press, 0 for an auto-repeat.
inline int taxi_platform_key_first_press(intptr_t lparam)
{
    return (static_cast<uintptr_t>(lparam) & TAXI_KEY_PREVIOUS_DOWN) ? 0 : 1;
}

// ---- Test back end ----------------------------------------------------------

enum {
    TAXI_PLATFORM_WINDOW_FAKE_CLASSES = 8,
    TAXI_PLATFORM_WINDOW_FAKE_WINDOWS = 8,
    TAXI_PLATFORM_WINDOW_FAKE_QUEUE = 256,
};

struct taxi_platform_window_fake_class {
    int used;
    char name[64];
    uint32_t style;
    taxi_platform_window_proc proc;
    void *user;
};

struct taxi_platform_window_fake_window {
    int used;
    int class_index;
    char title[256];
    uint32_t style;
    int visible;
    int last_show_mode;
    taxi_platform_rect rect;        // window rectangle, frame included
    uint32_t set_pos_calls;
    uint32_t last_set_pos_flags;
};

// A window system in memory: windows are records, the "monitor" is fixed,
// input arrives only through taxi_platform_window_fake_input. Plain record;
// initialise with taxi_platform_window_fake_init.
struct taxi_platform_window_fake {
    taxi_platform_monitor monitor;
    taxi_platform_display_mode mode;
    // Frame of a TAXI_WS_OVERLAPPEDWINDOW window (popups have none).
    int32_t frame_left, frame_top, frame_right, frame_bottom;
    int32_t default_x, default_y;   // position of a new window's rectangle
    int fail_create;                // 1: create fails
    int fail_set_pos;               // 1: set_pos fails
    int activate_on_show;           // 1: TAXI_SW_SHOW makes the window foreground
    taxi_platform_window_fake_class classes[TAXI_PLATFORM_WINDOW_FAKE_CLASSES];
    taxi_platform_window_fake_window windows[TAXI_PLATFORM_WINDOW_FAKE_WINDOWS];
    int foreground;                 // index + 1 of the foreground window, 0 none
    int capture;                    // index + 1 of the window holding the capture, 0 none
    taxi_platform_message queue[TAXI_PLATFORM_WINDOW_FAKE_QUEUE];
    uint32_t queue_head;
    uint32_t queue_count;
    int quit_posted;
    int quit_code;
    uint8_t keys_down[TAXI_VK_COUNT];
};

// Defaults: a 1920x1080 monitor at the origin named "FAKE1" with a work area
// 40 pixels shorter, 60 Hz 32-bit mode, an overlapped frame of 8, 31, 8, 8,
// new windows at (100, 100), TAXI_SW_SHOW activating.
void taxi_platform_window_fake_init(taxi_platform_window_fake *fake);
void taxi_platform_window_ops_fake(taxi_platform_window_ops *out, taxi_platform_window_fake *fake);
// The handle of window slot `index`, or null when the slot is unused.
taxi_platform_window *taxi_platform_window_fake_handle(taxi_platform_window_fake *fake, int index);
// Input as the window system would deliver it: queues the message for the
// window. For TAXI_WM_KEYDOWN / TAXI_WM_KEYUP the lparam is built here (bit
// 30 from the key's previous state, bit 31 for up) and the key state is
// updated; for button messages the button's key state too. -1 when the
// queue is full or the window unknown.
int taxi_platform_window_fake_input(taxi_platform_window_fake *fake, taxi_platform_window *window,
                                    uint32_t message, uintptr_t wparam, intptr_t lparam);
// Moves the keyboard focus to the window (null: to no window of ours).
void taxi_platform_window_fake_focus(taxi_platform_window_fake *fake, taxi_platform_window *window);
