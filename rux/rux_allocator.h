// The C library's allocator as the programs set it for their run mode. A build frees large
// blocks (a long document's text, its lists) between others that stay: with the library's
// sliding threshold, blocks of that size soon come from the heap, and the pages they leave
// stay in the process beside the tables made later. A fixed threshold keeps every block of
// 256 KB or more in a mapping of its own, given back when it is freed. Only the build mode
// asks for it: the other modes keep the library's own choice.
#pragma once

#include <cstring>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

inline void tune_allocator_rux(int argc, char **argv)
{
#if defined(__GLIBC__)
    constexpr int kBuildMmapThreshold = 256 * 1024;
    for (int i = 1; i < argc; i++)
        if (strcmp(argv[i], "-build") == 0) {
            mallopt(M_MMAP_THRESHOLD, kBuildMmapThreshold);
            return;
        }
#else
    (void)argc;
    (void)argv;
#endif
}
