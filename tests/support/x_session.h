#pragma once

// A person at the X server of the tests: finds a window by its title,
// holds and releases keys through the XTest extension (synthetic key
// events the server treats as real ones, delivered to the focused window),
// asks the window to close as a window manager does, and reads the window's
// pixels back. The X libraries are opened at run time, so that the tests
// build without their development files; a session without them, or
// without a display, is not usable.

#include <cstdint>
#include <string>
#include <vector>

struct x_session;

// Connects to $DISPLAY; null when there is none or the libraries are
// missing.
x_session *x_session_open();
void x_session_close(x_session *x);

// The first top-level window whose title starts with `title`, waiting up to
// `timeout_ms`; 0 when none came.
unsigned long x_session_find(x_session *x, const std::string &title, int timeout_ms);

// The window's title now; empty when it has none or cannot be read.
std::string x_session_title(x_session *x, unsigned long window);

// Presses (down 1) or releases (down 0) the key of an X keysym (XK_Up...).
bool x_session_key(x_session *x, unsigned long keysym, bool down);

// Raises the window and gives it the keyboard focus, as a click on it
// would.
bool x_session_focus(x_session *x, unsigned long window);

// Sends the window the close request that a window manager sends when its
// close button is pressed.
bool x_session_request_close(x_session *x, unsigned long window);

// The window's pixels, RGB rows top first; empty when it cannot be read.
std::vector<uint8_t> x_session_read(x_session *x, unsigned long window, int *width, int *height);
