// kestrive-assetgen OUTDIR: writes the synthetic asset set into OUTDIR.
#include <cstdio>

#include "tools/assetgen/assetgen.h"

// Exits with 2 on wrong usage, 1 when a generation step fails and 0 on success; the list of
// written files is printed only after every step has succeeded.
int main(int argc, char **argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "Usage: kestrive-assetgen OUTDIR\n");
        return 2;
    }
    assetgen_output out;
    out.root = argv[1];
    const char *failed = "";
    if (assetgen_write_all(&out, &failed) != 0) {
        std::fprintf(stderr, "Asset generation failed in step %s.\n", failed);
        return 1;
    }
    for (const std::string &name : out.written)
        std::printf("ASSETGEN: %s/%s\n", out.root.c_str(), name.c_str());
    std::printf("ASSETGEN: %zu files written to %s\n", out.written.size(), out.root.c_str());
    return 0;
}
