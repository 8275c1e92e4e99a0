// Standard error closed off for a moment: while SDL probes the display and
// audio libraries, they write their own diagnostics there (a screenful from
// the audio library when there is no sound card, a line from the Wayland
// library when there is no session); SDL reports the failure itself through
// SDL_GetError, and zyntar94 says what matters in one line of its own. On
// Windows the libraries say nothing, and standard error stays as it is.
#pragma once
#include <cstdio>
#ifndef _WIN32
#include <fcntl.h>
#include <unistd.h>
#endif

// Returns what stderr_restore needs (-1: standard error was left as it is).
inline int stderr_quiet() {
#ifdef _WIN32
    return -1;
#else
    std::fflush(stderr);
    int saved = fcntl(2, F_DUPFD_CLOEXEC, 3);
    if (saved < 0) return -1;
    int null = open("/dev/null", O_WRONLY | O_CLOEXEC);
    if (null < 0 || dup2(null, 2) < 0) {
        if (null >= 0) close(null);
        close(saved);
        return -1;
    }
    close(null);
    return saved;
#endif
}

inline void stderr_restore(int saved) {
#ifndef _WIN32
    if (saved < 0) return;
    std::fflush(stderr);
    dup2(saved, 2);
    close(saved);
#endif
}
