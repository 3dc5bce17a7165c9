// LeakSanitizer suppressions linked into every test program, so that the tests
// pass the same under plain ctest as under scripts/check, whose
// scripts/lsan.supp says the same. Only what system libraries keep at exit is
// named, by library; nothing of our own.
//
// SDL's video start opens a D-Bus connection whose buffers D-Bus keeps until
// process exit. Mesa's GLX context creation keeps a buffer allocated inside
// the DRI driver, which is unloaded before the leak check runs: only full
// unwinding at each allocation (fast_unwind_on_malloc=0, which the window
// tests get from CTest) reaches the frames through libGLX_mesa.so, which stays
// loaded.
extern "C" const char *__lsan_default_suppressions()
{
    return "leak:libdbus-1.so\n"
           "leak:libGLX_mesa.so\n";
}
