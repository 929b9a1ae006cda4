#pragma once
// CPU time the calling thread has used, nanoseconds (CLOCK_THREAD_CPUTIME_ID): what the
// session's per-frame figures count.
#include <time.h>

inline long long threadCpuNs() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return (long long)t.tv_sec * 1000000000LL + t.tv_nsec;
}
