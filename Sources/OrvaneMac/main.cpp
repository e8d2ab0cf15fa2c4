#include "OrvaneMacApp.h"

#if defined(__GLIBC__)
#include <malloc.h>
#endif

int main(int argc, char** argv) {
#if defined(__GLIBC__)
    // glibc raises its mmap and trim thresholds after the first large block
    // is freed (up to 32 and 64 MiB), and from then on keeps that much freed
    // memory in each thread's arena for good. A huge copy passes through
    // growing buffers on the reader's and the store's threads, so fixed
    // thresholds give those megabytes back once the copy is stored.
    mallopt(M_MMAP_THRESHOLD, 1 << 20);
    mallopt(M_TRIM_THRESHOLD, 1 << 20);
#endif
    return orvane::OrvaneMacApp::main(argc, argv);
}
