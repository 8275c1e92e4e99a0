// Machine state, fatal error reporting and the top-level run loop.
#include "core/machine.h"

#include <SDL.h>
#include <cerrno>
#include <csignal>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#ifndef _WIN32
#include <pthread.h>
#include <sys/wait.h>
#include <unistd.h>
#endif
#ifdef __linux__
#include <sys/prctl.h>
#endif

#include "core/state_file.h"
#include "platform/platform.h"
#include "translated/translated.h"

machine_regs R;
uint8_t M[mem_size];

uint8_t mem_read_above(uint32_t a) {
    a &= 0xFFFFF;
    if (a - vga_window <= 0xFFFFu) return vga_read(a - vga_window);
    return M[a];
}

void mem_write_above(uint32_t a, uint8_t v) {
    a &= 0xFFFFF;
    if (a - vga_window <= 0xFFFFu) vga_write(a - vga_window, v);
    else if (a < rom_start) M[a] = v;
}

uint16_t mem_read_word_slow(uint16_t seg, uint16_t off) {
    uint8_t lo = rb(seg, off);
    uint8_t hi = rb(seg, uint16_t(off + 1));
    return uint16_t(lo | (hi << 8));
}

void mem_write_word_slow(uint16_t seg, uint16_t off, uint16_t v) {
    wb(seg, off, uint8_t(v));
    wb(seg, uint16_t(off + 1), uint8_t(v >> 8));
}

uint64_t perf_freq;
uint64_t t0;
double next_tick_ms;
uint16_t dos_free_seg;
int32_t nest_exit;
void (*machine_exit_hook)(int status);

// With the dummy video driver there is nobody to close a message box, and SDL
// would still try the desktop's own box and wait for it: headless runs skip it,
// whether asked for or settled on by SDL.
static bool fatal_box_wanted() {
    return !platform_headless_driver(std::getenv("SDL_VIDEODRIVER")) &&
           !platform_headless_driver(SDL_GetCurrentVideoDriver());
}

#ifdef _WIN32
static void fatal_signal(int) { std::_Exit(1); }

static void fatal_box(const char* msg) {
    // SDL's own handlers would only queue a quit event that nobody reads
    // while the box waits: a console's Ctrl+C ends us here.
    std::signal(SIGTERM, fatal_signal);
    std::signal(SIGINT, fatal_signal);
    SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_ERROR, "Zyntar '94", msg, nullptr);
}
#else
// SDL shows the box from a process of its own (a fork that opens its own
// display connection, or a dialog program on Wayland), and that process holds
// our window's display connection too. Ended by a signal while the box waits,
// we must take it along, or the box and our window would stay on the screen
// with nobody to own them. So the box runs in a child of ours that leads a
// process group of its own, which SDL's helper joins: SIGTERM or SIGINT ends
// the whole group and waits for it, and only then ends us.
static volatile sig_atomic_t box_group;

static void reap_group(pid_t group) {
    for (;;) {
        if (waitpid(-group, nullptr, 0) > 0) continue;
        if (errno != EINTR) return;  // ECHILD: none left
    }
}

static void box_end(int) {
    int saved = errno;
    pid_t group = box_group;
    if (group > 0) {
        kill(-group, SIGKILL);
        reap_group(group);
    }
    errno = saved;
    _exit(1);
}

// In the box's process: our end (by any signal, even SIGKILL) ends the group.
static void box_orphaned(int) { kill(0, SIGKILL); }

static void fatal_box(const char* msg) {
#ifdef __linux__
    // The helper SDL forks is the child of our child: when that one is
    // killed, the helper is handed to us to be waited for.
    prctl(PR_SET_CHILD_SUBREAPER, 1);
#endif
    sigset_t stop, old;
    sigemptyset(&stop);
    sigaddset(&stop, SIGTERM);
    sigaddset(&stop, SIGINT);
    pthread_sigmask(SIG_BLOCK, &stop, &old);  // until box_group is known
    std::signal(SIGTERM, box_end);
    std::signal(SIGINT, box_end);
    pid_t parent = getpid();
    pid_t box = fork();
    if (box == 0) {
        setpgid(0, 0);
        std::signal(SIGTERM, box_orphaned);
        std::signal(SIGINT, SIG_DFL);
#ifdef __linux__
        prctl(PR_SET_PDEATHSIG, SIGTERM);
        if (getppid() != parent) kill(0, SIGKILL);
#endif
        pthread_sigmask(SIG_SETMASK, &old, nullptr);
        SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_ERROR, "Zyntar '94", msg, nullptr);
        _exit(0);
    }
    if (box > 0) {
        setpgid(box, box);
        box_group = box;
    }
    pthread_sigmask(SIG_SETMASK, &old, nullptr);
    if (box < 0) {  // no process to spare: the box in this one
        SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_ERROR, "Zyntar '94", msg, nullptr);
        return;
    }
    reap_group(box);
}
#endif

void fatal(const char* fmt, ...) {
    char msg[512];
    va_list ap;
    va_start(ap, fmt);
    std::vsnprintf(msg, sizeof msg, fmt, ap);
    va_end(ap);
    std::fprintf(stderr, "zyntar94: %s\n", msg);
    std::fflush(stderr);
    if (machine_exit_hook) machine_exit_hook(1);
    if (fatal_box_wanted()) fatal_box(msg);
    platform_end_process(1);
}

void bad_target() {
    fatal("jump to unknown code at %04X:%04X (image seg %04X)", R.cs, R.ip, uint16_t(R.cs - load_seg));
}

void bad_insn(uint16_t ip, const char* text) {
    fatal("unsupported instruction at %04X:%04X: %s", uint16_t(R.cs - load_seg), ip, text);
}

void divide_error(uint16_t ip) {
    fatal("Runtime error 200 (division by zero) at %04X:%04X", uint16_t(R.cs - load_seg), ip);
}

// The top-level run loop. Its poll points are the one place where a machine
// state (core/state.h) may be taken and later resumed: inside poll_service
// while interrupt_nesting is 0, so that no handler runs nested and nest_exit is
// 0, and the host stack holds only this loop, run_segment and the instruction
// that carries the poll point. R.ip then names that instruction (a taken
// backward jump, JCXZ or LOOP, or an IN); everything it does before its poll
// is done (LOOP's CX decrement, the branch test, the counter decrement). A
// resumed run therefore goes on with the rest of it: a jump continues at its
// target, an IN reads its port and continues with the next instruction; then
// this loop as usual. Re-running the instruction at R.ip would repeat LOOP's
// decrement and the poll. A loaded state leaves the host stack of the run it
// replaces by a jump back to here, and state_resume_insn does that rest.
void machine_run() {
    if (setjmp(state_resume_jump) != 0) state_resume_insn();
    state_resume_armed = 1;
    while (nest_exit == 0) run_segment(uint16_t(R.cs - load_seg));
    nest_exit = 0;
    platform_quit(0);
}
