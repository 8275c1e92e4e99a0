// What the tests' libretro front ends share: a failed check ends the run with
// a line on standard output saying why, and the core's log, when nothing else
// is to be done with it, goes to standard error.
#pragma once
#include <libretro.h>

#include <cstdarg>
#include <cstdio>
#include <cstdlib>

[[noreturn]] inline void fail(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
inline void fail(const char* fmt, ...) {
    va_list ap;
    va_start(ap, fmt);
    std::fputs("FAIL: ", stdout);
    std::vprintf(fmt, ap);
    std::fputc('\n', stdout);
    va_end(ap);
    std::exit(1);
}

inline void RETRO_CALLCONV log_to_stderr(retro_log_level, const char* fmt, ...) {
    va_list ap;
    va_start(ap, fmt);
    std::vfprintf(stderr, fmt, ap);
    va_end(ap);
}
