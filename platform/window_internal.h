#pragma once

// The window-class table that the window back ends keep alike, for
// platform/*.cpp only. A class record has `used`, `name` (a char array),
// `style`, `proc` and `user`.

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "platform/window.h"

// The index of the registered class named `name`, or -1.
template <typename Class, size_t N>
int window_class_find(const Class (&classes)[N], const char *name)
{
    for (size_t i = 0; i < N; ++i)
        if (classes[i].used && std::strcmp(classes[i].name, name) == 0)
            return static_cast<int>(i);
    return -1;
}

// Registers a class in the first free record: 0, TAXI_PLATFORM_CLASS_EXISTS
// when the name is registered already, -1 for a null name or procedure, a
// name too long for the record, or a full table.
template <typename Class, size_t N>
int window_class_register(Class (&classes)[N], const char *name, uint32_t class_style,
                          taxi_platform_window_proc proc, void *user)
{
    if (!name || !proc || std::strlen(name) >= sizeof classes[0].name)
        return -1;
    if (window_class_find(classes, name) >= 0)
        return TAXI_PLATFORM_CLASS_EXISTS;
    for (Class &c : classes) {
        if (c.used)
            continue;
        c.used = 1;
        std::strcpy(c.name, name);
        c.style = class_style;
        c.proc = proc;
        c.user = user;
        return 0;
    }
    return -1;
}
