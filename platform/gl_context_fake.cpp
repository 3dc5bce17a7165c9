// A GL back end without GL, for code that sets up and presents but draws
// nothing under test.
#include "platform/gl_context.h"

// Stands in for a GL back end by keeping counts and flags in one record supplied by the caller,
// which travels through the function table as self. Both creation paths end in make, which hands
// out a small heap object cast to the opaque context type; destroy casts it back and deletes it.
// Calls that take a context test the pointer only for null, so size, interval and swap count
// belong to the record and are shared by its contexts.
struct fake_gl_context {
    taxi_platform_gl_fake *owner;
};

namespace {

taxi_platform_gl_fake *fake_of(void *self) { return static_cast<taxi_platform_gl_fake *>(self); }

// A refused creation returns before the record is touched, so its counts stay as they were.
int make(taxi_platform_gl_fake *fake, taxi_platform_gl_context **out)
{
    if (!out || fake->fail_create)
        return -1;
    fake->contexts += 1;
    fake->current = 1;
    *out = reinterpret_cast<taxi_platform_gl_context *>(new fake_gl_context{fake});
    return 0;
}

int fake_create_for_window(void *self, taxi_platform_window *window, taxi_platform_gl_context **out)
{
    if (!window)
        return -1;
    return make(fake_of(self), out);
}

int fake_create_headless(void *self, int32_t width, int32_t height, taxi_platform_gl_context **out)
{
    taxi_platform_gl_fake *fake = fake_of(self);
    if (width < 1 || height < 1)
        return -1;
    if (make(fake, out) != 0)
        return -1;
    // Stored only once make has succeeded. The window path sets no size, so drawable_size then
    // reports whatever the record already holds.
    fake->width = width;
    fake->height = height;
    return 0;
}

int fake_make_current(void *self, taxi_platform_gl_context *context)
{
    fake_of(self)->current = context ? 1 : 0;
    return 0;
}

void *fake_get_proc(void *, const char *) { return nullptr; }

int fake_swap_interval(void *self, taxi_platform_gl_context *context, int interval)
{
    taxi_platform_gl_fake *fake = fake_of(self);
    if (!context)
        return 0;
    // Noted whatever the planted answer is; a null context returns earlier and leaves the last
    // interval alone.
    fake->last_interval = interval;
    return fake->swap_interval_answer;
}

int fake_swap(void *self, taxi_platform_gl_context *context)
{
    taxi_platform_gl_fake *fake = fake_of(self);
    if (!context || fake->fail_swap)
        return -1;
    fake->swaps += 1;
    return 0;
}

int fake_drawable_size(void *self, taxi_platform_gl_context *context, int32_t *width, int32_t *height)
{
    taxi_platform_gl_fake *fake = fake_of(self);
    if (!context || !width || !height)
        return -1;
    *width = fake->width;
    *height = fake->height;
    return 0;
}

int fake_destroy(void *self, taxi_platform_gl_context *context)
{
    taxi_platform_gl_fake *fake = fake_of(self);
    if (!context)
        return -1;
    fake->contexts -= 1;
    fake->current = 0;
    delete reinterpret_cast<fake_gl_context *>(context);
    return 0;
}

} // namespace

void taxi_platform_gl_ops_fake(taxi_platform_gl_ops *out, taxi_platform_gl_fake *fake)
{
    if (!out || !fake)
        return;
    out->self = fake;
    out->create_for_window = fake_create_for_window;
    out->create_headless = fake_create_headless;
    out->make_current = fake_make_current;
    out->get_proc = fake_get_proc;
    out->swap_interval = fake_swap_interval;
    out->swap = fake_swap;
    out->drawable_size = fake_drawable_size;
    out->destroy = fake_destroy;
}
