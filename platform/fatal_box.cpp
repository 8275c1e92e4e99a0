// The end of a fatal run in the SDL program: fatal's message in an error box
// (not with the video drivers that show nothing), then status 1.
#include <SDL.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#ifndef _WIN32
#include <pthread.h>
#include <sys/wait.h>
#include <unistd.h>
#endif
#ifdef __linux__
#include <sys/prctl.h>
#endif

#include "core/machine.h"
#include "platform/platform.h"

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

void fatal_end_process() {
    const char* msg = machine_fatal_message();
    if (fatal_box_wanted()) fatal_box(msg);
    platform_end_process(1);
}
