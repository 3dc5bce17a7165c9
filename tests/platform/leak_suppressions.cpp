// The platform tests start SDL's video, which leaves D-Bus buffers behind at
// exit; the leak checker is told so here too, so that the tests also pass
// when ctest runs without scripts/check (which uses scripts/lsan.supp).
extern "C" const char *__lsan_default_suppressions()
{
    return "leak:libdbus-1.so\n";
}
