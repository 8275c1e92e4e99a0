// CPU time per frame on the virtual clock: the stand-in game at its title (no
// keys) and in play (a fixed pseudo-random key script: moves, fire, Enter now
// and then so a finished game starts again), on each back end, as zyntar94
// runs it with ZYNTAR_CLOCK=virtual and the dummy video and audio drivers.
//
// Each figure comes from two runs of a child process (this program again, as
// zyntar94 would start it, in a fresh folder with the stand-in's data) that end
// by the timed quit at two virtual times; the child writes the CPU time of its
// main thread (the emulation) when it ends. The difference over the frames
// between the two times (70.086 a virtual second) is the cost of one frame,
// start-up and the first seconds cancelled out. The best of a few rounds is
// printed, as a loaded host only ever adds time.
//
//   bench_frame [virtual seconds] [rounds]      defaults 10 and 3
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "bench/standin_child.h"
#include "pc/start.h"
#include "platform/platform.h"

#ifndef STANDIN_DATA
int main() {
    std::printf("bench_frame: built without the stand-in's translation (sanitizer build); nothing to measure\n");
    return 0;
}
#else

namespace {

const char* report_path;

double thread_cpu_ms() {
    timespec t;
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}

// The timed quit ends the child from its main thread: the CPU time so far.
void report() {
    FILE* f = std::fopen(report_path, "w");
    if (!f) return;
    std::fprintf(f, "%f\n", thread_cpu_ms());
    std::fclose(f);
}

int run_game(char** argv) {
    report_path = argv[2];
    std::atexit(report);
    platform_init(1, argv);
    platform_end_run(start_game());
}

// A key script for play: Space starts the game at 1.7 s; then every 60-400 ms
// of virtual time one of: hold or release Left or Right, tap fire (Space,
// which is also Right Shift), tap Enter (a finished game: name entry, then a
// new game from the title).
std::string play_script(uint32_t until_ms) {
    std::string s = "1700:39";
    uint32_t seed = 12345, t = 2200;
    auto next = [&seed] {
        seed = seed * 1103515245u + 12345u;
        return (seed >> 16) & 0x7FFF;
    };
    int held = 0;  // 0 none, else the code held
    while (t < until_ms) {
        t += 60 + next() % 340;
        char e[64];
        switch (next() % 6) {
        case 0:
        case 1: {
            int code = next() % 2 ? 0x14B : 0x14D;
            if (held) std::snprintf(e, sizeof e, ",%u:%x-", t, unsigned(held));
            else e[0] = 0;
            s += e;
            std::snprintf(e, sizeof e, ",%u:%x+", t + 1, unsigned(code));
            held = code;
            break;
        }
        case 2:
            if (!held) continue;
            std::snprintf(e, sizeof e, ",%u:%x-", t, unsigned(held));
            held = 0;
            break;
        case 5: std::snprintf(e, sizeof e, ",%u:1c", t); break;
        default: std::snprintf(e, sizeof e, ",%u:39", t); break;
        }
        s += e;
    }
    return s;
}

// One child run to the timed quit at quit_ms: the main thread's CPU ms, or -1.
double child_run(const std::string& self, const std::string& dir, const char* engine, const std::string& keys,
                 uint32_t quit_ms) {
    std::string rep = dir + "/report.txt";
    std::remove(rep.c_str());
    pid_t pid = fork();
    if (pid == 0) {
        if (chdir(dir.c_str()) != 0) _exit(1);
        setenv("ZYNTAR_ENGINE", engine, 1);
        setenv("ZYNTAR_CLOCK", "virtual", 1);
        setenv("ZYNTAR_QUIT_MS", std::to_string(quit_ms).c_str(), 1);
        setenv("ZYNTAR_INPUT", keys.c_str(), 1);
        setenv("XDG_DATA_HOME", (dir + "/home").c_str(), 1);
        setenv("SDL_VIDEODRIVER", "dummy", 1);
        setenv("SDL_AUDIODRIVER", "dummy", 1);
        unsetenv("ZYNTAR_RECORD");
        unsetenv("ZYNTAR_WAV");
        unsetenv("ZYNTAR_SHOT");
        execl(self.c_str(), self.c_str(), "--child", rep.c_str(), (char*)nullptr);
        _exit(127);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    FILE* f = std::fopen(rep.c_str(), "r");
    double ms = -1;
    if (!f || std::fscanf(f, "%lf", &ms) != 1) ms = -1;
    if (f) std::fclose(f);
    std::system(("rm -rf '" + dir + "/home'").c_str());
    return ms;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc >= 3 && std::strcmp(argv[1], "--child") == 0) return run_game(argv);
    int seconds = argc > 1 ? std::atoi(argv[1]) : 10;
    int rounds = argc > 2 ? std::atoi(argv[2]) : 3;
    if (seconds <= 0) seconds = 10;
    if (rounds <= 0) rounds = 3;
    std::string self = bench_self("bench_frame"), d = bench_standin_folder("bench_frame", STANDIN_DATA);
    if (self.empty() || d.empty()) return 1;

    const uint32_t from_ms = 3000, to_ms = from_ms + uint32_t(seconds) * 1000;
    const double frames = (to_ms - from_ms) * 70.086 / 1000.0;
    std::printf("CPU time of the emulation per 70.086 Hz frame on the virtual clock, virtual %u..%u ms, best of %d\n",
                unsigned(from_ms), unsigned(to_ms), rounds);
    std::printf("%-8s %-8s %12s\n", "scene", "back end", "ms/frame");
    struct scene {
        const char* name;
        std::string keys;
    } scenes[] = {{"title", ""}, {"play", play_script(to_ms)}};
    for (const scene& s : scenes)
        for (const char* engine : {"exec", "static"}) {
            double best = -1;
            for (int r = 0; r < rounds; r++) {
                double a = child_run(self, d, engine, s.keys, from_ms);
                double b = child_run(self, d, engine, s.keys, to_ms);
                if (a < 0 || b < 0) continue;
                double per = (b - a) / frames;
                if (best < 0 || per < best) best = per;
            }
            if (best < 0) std::printf("%-8s %-8s %12s\n", s.name, engine, "no figures");
            else std::printf("%-8s %-8s %12.3f\n", s.name, engine, best);
        }
    std::system(("rm -rf '" + d + "'").c_str());
    return 0;
}

#endif
