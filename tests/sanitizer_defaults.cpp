// Sanitizer defaults linked into every test program, and into the program and
// the benchmarks of the sanitizer build, so that they run the same under plain
// ctest, by hand and under scripts/check, whose scripts/lsan.supp says the same.
//
// The leak check's suppressions name only what system libraries keep at exit,
// by library; nothing of our own. SDL's video start opens a D-Bus connection
// whose buffers D-Bus keeps until process exit. Mesa's GLX context creation
// keeps a buffer allocated inside the DRI driver, which is unloaded before the
// leak check runs: only full unwinding at each allocation
// (fast_unwind_on_malloc=0, which the window tests get from CTest) reaches the
// frames through libGLX_mesa.so, which stays loaded.
extern "C" const char *__lsan_default_suppressions()
{
    return "leak:libdbus-1.so\n"
           "leak:libGLX_mesa.so\n";
}

// The leak check stays on in full; only the runtime's tracking of
// __tls_get_addr is off. Loaded modules with thread_local data (Mesa's
// libLLVM, used on the thread that draws) get their TLS blocks from malloc,
// through the sanitizer's own allocator. gcc 12's runtime guesses each block's
// extent: when a block happens to start 16 bytes into a page it takes the
// allocator's chunk header in front of it for a TLS header, records a range
// such as 0xa57-0x1800001b59, and the leak check faults reading it at exit
// ("Tracer caught signal 11 ... LeakSanitizer has encountered a fatal error").
// Where a block lands is set by every allocation before it, so any change of
// code, paths, libraries or thread count can move one there. Without the
// tracking no range is guessed; the blocks are still scanned, as heap chunks
// that the dynamic linker allocated and the threads' TLS vectors point to.
extern "C" const char *__lsan_default_options()
{
    return "intercept_tls_get_addr=0";
}
