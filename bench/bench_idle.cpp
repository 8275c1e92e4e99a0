// Idle CPU: the stand-in game at its title screen (which busy-waits on the
// retrace bit every frame) on the wall clock for 10 seconds, once per back end.
// Each run is a child process (this program again, as zyntar94 would run it,
// in a fresh folder with the stand-in's data). A helper thread of the child
// takes the CPU time of the emulation thread (the main thread) and of the whole
// process and the frames presented once the start-up is over (after 2 s) and
// again at the end; the differences over the wall time between give the share
// of one core and the frame rate.
//
//   bench_idle [seconds]      default 10; set SDL_VIDEODRIVER to choose the video
//                             driver (dummy when there is no display)
#include <pthread.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

#include "bench/standin_child.h"
#include "pc/start.h"
#include "platform/platform.h"

#ifndef STANDIN_DATA
int main() {
    std::printf("bench_idle: built without the stand-in's translation (sanitizer build); nothing to measure\n");
    return 0;
}
#else

namespace {

double cpu_seconds(clockid_t c) {
    timespec t;
    clock_gettime(c, &t);
    return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

constexpr int startup_seconds = 2;
const char* report_path;
pthread_t main_thread;

struct sample {
    double wall, thread_cpu, process_cpu, frames;
};
sample at_start;

sample take_sample() {
    clockid_t main_clock;
    pthread_getcpuclockid(main_thread, &main_clock);
    return {cpu_seconds(CLOCK_MONOTONIC), cpu_seconds(main_clock), cpu_seconds(CLOCK_PROCESS_CPUTIME_ID),
            double(__atomic_load_n(&platform_frames, __ATOMIC_RELAXED))};
}

// Runs at exit (the timed quit): the figures since the first sample.
void report() {
    if (at_start.wall <= 0) return;  // ended during start-up: no figures
    sample end = take_sample();
    FILE* f = std::fopen(report_path, "w");
    if (!f) return;
    std::fprintf(f, "%f %f %f %f\n", end.wall - at_start.wall, end.thread_cpu - at_start.thread_cpu,
                 end.process_cpu - at_start.process_cpu, end.frames - at_start.frames);
    std::fclose(f);
}

// The child: zyntar94's start-up on the stand-in, which ends by the timed quit.
int run_game(int argc, char** argv) {
    report_path = argv[2];
    main_thread = pthread_self();
    std::thread([] {
        std::this_thread::sleep_for(std::chrono::seconds(startup_seconds));
        at_start = take_sample();
    }).detach();
    std::atexit(report);
    platform_init(1, argv);
    platform_end_run(start_game());
}

}  // namespace

int main(int argc, char** argv) {
    if (argc >= 3 && std::strcmp(argv[1], "--child") == 0) return run_game(argc, argv);
    int seconds = argc > 1 ? std::atoi(argv[1]) : 10;
    if (seconds <= 0) seconds = 10;
    std::string self = bench_self("bench_idle"), d = bench_standin_folder("bench_idle", STANDIN_DATA);
    if (self.empty() || d.empty()) return 1;
    const char* dir = d.c_str();
    // Without a display zyntar94 would refuse to start: the dummy driver then.
    if (!std::getenv("SDL_VIDEODRIVER") && !std::getenv("DISPLAY") && !std::getenv("WAYLAND_DISPLAY"))
        setenv("SDL_VIDEODRIVER", "dummy", 1);

    std::printf("the stand-in's title on the wall clock for %d s (video driver %s)\n", seconds,
                std::getenv("SDL_VIDEODRIVER") ? std::getenv("SDL_VIDEODRIVER") : "default");
    std::printf("%-10s %14s %14s %12s\n", "back end", "emulation", "process", "frames/s");
    for (const char* engine : {"exec", "static"}) {
        std::string rep = d + "/report-" + engine + ".txt";
        pid_t pid = fork();
        if (pid == 0) {
            if (chdir(dir) != 0) _exit(1);
            setenv("ZYNTAR_ENGINE", engine, 1);
            setenv("ZYNTAR_QUIT_MS", std::to_string((seconds + startup_seconds) * 1000).c_str(), 1);
            setenv("XDG_DATA_HOME", (d + "/home").c_str(), 1);
            unsetenv("ZYNTAR_CLOCK");
            unsetenv("ZYNTAR_INPUT");
            unsetenv("ZYNTAR_RECORD");
            execl(self.c_str(), self.c_str(), "--child", rep.c_str(), (char*)nullptr);
            _exit(127);
        }
        int status = 0;
        waitpid(pid, &status, 0);
        FILE* f = std::fopen(rep.c_str(), "r");
        double wall = 0, thread_cpu = 0, process_cpu = 0, frames = 0;
        if (!f || std::fscanf(f, "%lf %lf %lf %lf", &wall, &thread_cpu, &process_cpu, &frames) != 4 || wall <= 0) {
            std::printf("%-10s the run gave no figures (exit status %d)\n", engine, WEXITSTATUS(status));
            if (f) std::fclose(f);
            continue;
        }
        std::fclose(f);
        std::printf("%-10s %13.1f%% %13.1f%% %12.1f\n", engine, 100 * thread_cpu / wall, 100 * process_cpu / wall,
                    frames / wall);
    }
    std::system(("rm -rf '" + d + "'").c_str());
    std::printf("(share of one core: CPU time / wall time after %d s of start-up; emulation = the main thread)\n",
                startup_seconds);
    return 0;
}

#endif
