/*
 * Drives another program's window through Xlib and XTest functions that are looked up by name at
 * run time and kept as pointers in the session. x_session_open fills that table and connects; the
 * other calls go through it, so they need the session it returned. x_session_find supplies the
 * window id that the title, focus, close and read calls take. Keys carry no window id: they go
 * where the focus is, so x_session_focus comes before x_session_key. Calls that change something
 * end in a sync, so the server has handled the request before the test goes on.
 */
#include "tests/support/x_session.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <thread>

struct x_session {
    void *xlib = nullptr, *xtst = nullptr;
    Display *display = nullptr;
    // These pointers have no initial value; x_session_open hands out a session only once all of
    // them are bound.
    Display *(*open_display)(const char *);
    int (*close_display)(Display *);
    Window (*default_root)(Display *);
    Status (*query_tree)(Display *, Window, Window *, Window *, Window **, unsigned int *);
    Status (*fetch_name)(Display *, Window, char **);
    int (*free)(void *);
    KeyCode (*keysym_to_keycode)(Display *, KeySym);
    int (*sync)(Display *, Bool);
    Atom (*intern_atom)(Display *, const char *, Bool);
    Status (*send_event)(Display *, Window, Bool, long, XEvent *);
    Status (*get_window_attributes)(Display *, Window, XWindowAttributes *);
    XImage *(*get_image)(Display *, Drawable, int, int, unsigned int, unsigned int, unsigned long, int);
    int (*fake_key)(Display *, unsigned int, Bool, unsigned long);
    int (*set_input_focus)(Display *, Window, int, Time);
    int (*raise_window)(Display *, Window);
    XErrorHandler (*set_error_handler)(XErrorHandler);
};

namespace {

// T is deduced from the field, so each symbol is called with the signature declared there. A
// missing symbol gives false, which ends the chain of binds.
template <typename T> bool bind(void *lib, const char *name, T *out)
{
    *out = reinterpret_cast<T>(dlsym(lib, name));
    return *out != nullptr;
}

// The window under `w` (w included) whose title starts with `title`.
Window search(x_session *x, Window w, const std::string &title)
{
    // A window is tested before its children, so a match on an outer window wins over one inside
    // it.
    char *name = nullptr;
    if (x->fetch_name(x->display, w, &name) && name) {
        // Only the length of `title` is compared: "Taxi" finds "Taxi - city1", and an empty title
        // matches the first window that has a name.
        const bool match = std::strncmp(name, title.c_str(), title.size()) == 0;
        x->free(name);
        if (match)
            return w;
    }
    Window root = 0, parent = 0, *children = nullptr;
    unsigned int count = 0;
    // A window that vanished since its parent was listed counts as no match, and the search goes
    // on with its siblings.
    if (!x->query_tree(x->display, w, &root, &parent, &children, &count))
        return 0;
    Window found = 0;
    for (unsigned int i = 0; i < count && !found; ++i)
        found = search(x, children[i], title);
    if (children)
        x->free(children);
    return found;
}

} // namespace

x_session *x_session_open()
{
    if (!std::getenv("DISPLAY"))
        return nullptr;
    auto *x = new x_session;
    // RTLD_NOW makes unresolved dependencies fail here, not at a later call.
    x->xlib = dlopen("libX11.so.6", RTLD_NOW | RTLD_LOCAL);
    x->xtst = dlopen("libXtst.so.6", RTLD_NOW | RTLD_LOCAL);
    bool ok = x->xlib && x->xtst;
    ok = ok && bind(x->xlib, "XOpenDisplay", &x->open_display) && bind(x->xlib, "XCloseDisplay", &x->close_display) &&
         bind(x->xlib, "XDefaultRootWindow", &x->default_root) && bind(x->xlib, "XQueryTree", &x->query_tree) &&
         bind(x->xlib, "XFetchName", &x->fetch_name) && bind(x->xlib, "XFree", &x->free) &&
         bind(x->xlib, "XKeysymToKeycode", &x->keysym_to_keycode) && bind(x->xlib, "XSync", &x->sync) &&
         bind(x->xlib, "XInternAtom", &x->intern_atom) && bind(x->xlib, "XSendEvent", &x->send_event) &&
         bind(x->xlib, "XGetWindowAttributes", &x->get_window_attributes) &&
         bind(x->xlib, "XGetImage", &x->get_image) && bind(x->xtst, "XTestFakeKeyEvent", &x->fake_key) &&
         bind(x->xlib, "XSetInputFocus", &x->set_input_focus) && bind(x->xlib, "XRaiseWindow", &x->raise_window) &&
         bind(x->xlib, "XSetErrorHandler", &x->set_error_handler);
    // The display stays null unless everything was bound, so the one check below covers a missing
    // library, a missing symbol and a refused connection. The error handler is process-wide: from
    // here on, failed requests show only in return values.
    if (ok) {
        // Other programs' windows come and go while the tree is searched:
        // a window gone mid-search is an error to skip, not to exit on.
        x->set_error_handler([](Display *, XErrorEvent *) { return 0; });
        x->display = x->open_display(nullptr);
    }
    if (!x->display) {
        x_session_close(x);
        return nullptr;
    }
    return x;
}

void x_session_close(x_session *x)
{
    if (!x)
        return;
    if (x->display)
        x->close_display(x->display);
    // The libraries stay loaded: Xlib keeps process-wide state (its locks,
    // its extension hooks) that a reload would find half gone.
    delete x;
}

unsigned long x_session_find(x_session *x, const std::string &title, int timeout_ms)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    // The test comes last, so even a timeout of 0 searches once.
    do {
        if (Window w = search(x, x->default_root(x->display), title))
            return w;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    } while (std::chrono::steady_clock::now() < end);
    return 0;
}

std::string x_session_title(x_session *x, unsigned long window)
{
    char *name = nullptr;
    // A null session or window 0 is accepted here, so the result of a failed find can be passed
    // on.
    if (!x || !window || !x->fetch_name(x->display, window, &name) || !name)
        return std::string();
    std::string title(name);
    x->free(name);
    return title;
}

bool x_session_key(x_session *x, unsigned long keysym, bool down)
{
    // A keycode names a physical key, without modifiers: the keysyms for "a" and "A" normally give
    // the same one, and no Shift is pressed. 0 means that the keyboard map has no such key.
    const KeyCode code = x->keysym_to_keycode(x->display, keysym);
    if (code == 0 || !x->fake_key(x->display, code, down ? True : False, CurrentTime))
        return false;
    // Without the sync the event could wait in the client's output buffer. False keeps the events
    // already queued.
    x->sync(x->display, False);
    return true;
}

bool x_session_focus(x_session *x, unsigned long window)
{
    x->raise_window(x->display, window);
    x->set_input_focus(x->display, window, RevertToParent, CurrentTime);
    x->sync(x->display, False);
    // True says that the requests were sent, not that the server granted the focus.
    return true;
}

bool x_session_request_close(x_session *x, unsigned long window)
{
    XEvent e{};
    e.xclient.type = ClientMessage;
    e.xclient.window = window;
    e.xclient.message_type = x->intern_atom(x->display, "WM_PROTOCOLS", False);
    // Format 32 makes the server read the data as `l` items: first the protocol, then the time.
    e.xclient.format = 32;
    e.xclient.data.l[0] = static_cast<long>(x->intern_atom(x->display, "WM_DELETE_WINDOW", False));
    e.xclient.data.l[1] = CurrentTime;
    // With an empty event mask the message goes to the client that created the window. A nonzero
    // result does not mean that the window will close.
    const bool sent = x->send_event(x->display, window, False, NoEventMask, &e) != 0;
    x->sync(x->display, False);
    return sent;
}

std::vector<uint8_t> x_session_read(x_session *x, unsigned long window, int *width, int *height)
{
    XWindowAttributes a{};
    if (!x->get_window_attributes(x->display, window, &a) || a.width < 1 || a.height < 1)
        return {};
    XImage *image = x->get_image(x->display, window, 0, 0, static_cast<unsigned>(a.width),
                                 static_cast<unsigned>(a.height), AllPlanes, ZPixmap);
    if (!image)
        return {};
    std::vector<uint8_t> out;
    // Other pixel sizes are not decoded: the result stays empty, and `width` and `height` keep
    // their old values.
    if (image->bits_per_pixel == 32) {
        out.resize(static_cast<size_t>(a.width) * a.height * 3);
        for (int y = 0; y < a.height; ++y)
            for (int px = 0; px < a.width; ++px) {
                uint32_t v;
                // Rows are bytes_per_line apart, which may be more than width * 4.
                std::memcpy(&v, image->data + static_cast<size_t>(y) * image->bytes_per_line + px * 4, 4);
                uint8_t *o = &out[(static_cast<size_t>(y) * a.width + px) * 3];
                // Red is taken from bits 16 to 23, green from 8 to 15, blue from 0 to 7:
                // 0x00FF8000 becomes 255, 128, 0.
                o[0] = static_cast<uint8_t>(v >> 16);
                o[1] = static_cast<uint8_t>(v >> 8);
                o[2] = static_cast<uint8_t>(v);
            }
        *width = a.width;
        *height = a.height;
    }
    // This is what the XDestroyImage macro calls; the image carries its own pointer, so nothing
    // had to be bound for it.
    image->f.destroy_image(image);
    return out;
}
