// The libretro core (zyntar94_standin_libretro, loaded with dlopen as a front
// end loads it) on the stand-in, on each back end: the CPU time of the calling
// thread per retro_run at the title and in play (the RetroPad's fire starts a
// game, then pseudo-random moves and shots on the keyboard callback), and per
// retro_serialize + retro_unserialize pair in play; per frame not shown
// (RETRO_ENVIRONMENT_GET_AUDIO_VIDEO_ENABLE answering no video and no sound,
// as for run-ahead's hidden frames); and per frame of run-ahead of one and of
// two frames as RetroArch runs it in one instance (a hidden frame, a state
// taken, one more hidden frame for two, the frame shown, the state loaded).
// Each in two ways: as RetroArch takes the core (one state size, frames
// hidden), and as a front end that takes variable sizes and shows every
// frame, which is how the core ran run-ahead before it knew either. Best of
// a few rounds: a loaded host only ever adds time.
//
//   bench_libretro [frames] [rounds]      defaults 700 (10 s of play) and 3
#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "bench/standin_child.h"
#include "libretro/core_api.h"

#ifndef STANDIN_CORE
int main() {
    std::printf("bench_libretro: built without the stand-in's core (sanitizer build); nothing to measure\n");
    return 0;
}
#else

namespace {

libretro_core core;

const char* engine;
bool takes_variable_sizes;
int av_enable = 3;
bool hides_frames;
std::string save_dir;
retro_keyboard_event_t keyboard;
bool fire_button;

bool RETRO_CALLCONV environment(unsigned cmd, void* data) {
    switch (cmd) {
    case RETRO_ENVIRONMENT_SET_PIXEL_FORMAT: return true;
    case RETRO_ENVIRONMENT_GET_SAVE_DIRECTORY: *static_cast<const char**>(data) = save_dir.c_str(); return true;
    case RETRO_ENVIRONMENT_SET_KEYBOARD_CALLBACK:
        keyboard = static_cast<retro_keyboard_callback*>(data)->callback;
        return true;
    case RETRO_ENVIRONMENT_GET_VARIABLE: static_cast<retro_variable*>(data)->value = engine; return true;
    case RETRO_ENVIRONMENT_SET_SERIALIZATION_QUIRKS:
        if (takes_variable_sizes) *static_cast<uint64_t*>(data) |= RETRO_SERIALIZATION_QUIRK_FRONT_VARIABLE_SIZE;
        return true;
    case RETRO_ENVIRONMENT_GET_AUDIO_VIDEO_ENABLE:
        if (!hides_frames) return false;
        *static_cast<int*>(data) = av_enable;
        return true;
    default: return false;
    }
}
void RETRO_CALLCONV video(const void*, unsigned, unsigned, size_t) {}
size_t RETRO_CALLCONV audio(const int16_t*, size_t n) { return n; }
void RETRO_CALLCONV poll() {}
int16_t RETRO_CALLCONV input(unsigned port, unsigned device, unsigned, unsigned id) {
    return port == 0 && device == RETRO_DEVICE_JOYPAD && id == RETRO_DEVICE_ID_JOYPAD_B && fire_button;
}

double cpu_ms() {
    timespec t;
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}

uint32_t seed = 12345;
uint32_t next_random() {
    seed = seed * 1103515245u + 12345u;
    return (seed >> 16) & 0x7FFF;
}

// Moves and shots as a player's: now and then a new direction or a shot.
void play_input(uint64_t f) {
    if (f % 12 == 0) {
        unsigned r = next_random() % 4;
        keyboard(r == 0, RETROK_LEFT, 0, 0);
        keyboard(r == 1, RETROK_RIGHT, 0, 0);
    }
    keyboard(f % 10 < 3, RETROK_SPACE, 0, 0);
}

struct figures {
    double title, play, states, hidden, ahead1, ahead2;
};

void state_failed() {
    std::fprintf(stderr, "bench_libretro: a state could not be taken or loaded\n");
    std::exit(1);
}

// One frame of run-ahead of `ahead` frames, as RetroArch runs it in one
// instance: CPU ms.
double run_ahead_frame(uint64_t& f, int ahead, std::vector<uint8_t>& state) {
    double a = cpu_ms();
    play_input(f);
    av_enable = 0;
    core.run();
    size_t n = core.serialize_size();
    if (state.size() < n) state.resize(n);
    if (!core.serialize(state.data(), state.size())) state_failed();
    for (int i = 1; i < ahead; i++) core.run();
    av_enable = 3;
    core.run();
    if (!core.unserialize(state.data(), state.size())) state_failed();
    f++;
    return cpu_ms() - a;
}

figures measure(const std::string& exe, int frames) {
    retro_game_info info{exe.c_str(), nullptr, 0, nullptr};
    if (!core.load_game(&info)) {
        std::fprintf(stderr, "bench_libretro: the core refused %s\n", exe.c_str());
        std::exit(1);
    }
    figures r{};
    uint64_t f = 0;
    for (; f < 150; f++) core.run();  // to the title
    double t = cpu_ms();
    for (int i = 0; i < frames; i++, f++) core.run();
    r.title = (cpu_ms() - t) / frames;
    fire_button = true;
    for (int i = 0; i < 10; i++, f++) core.run();
    fire_button = false;
    for (int i = 0; i < 70; i++, f++) core.run();  // the game under way
    t = cpu_ms();
    for (int i = 0; i < frames; i++, f++) {
        play_input(f);
        core.run();
    }
    r.play = (cpu_ms() - t) / frames;
    std::vector<uint8_t> state;
    const int pairs = 200;
    double spent = 0;
    for (int i = 0; i < pairs; i++, f++) {
        play_input(f);
        core.run();
        double a = cpu_ms();
        size_t n = core.serialize_size();
        if (state.size() < n) state.resize(n);
        bool ok = core.serialize(state.data(), state.size()) && core.unserialize(state.data(), state.size());
        spent += cpu_ms() - a;
        if (!ok) state_failed();
    }
    r.states = spent / pairs;
    t = cpu_ms();
    av_enable = 0;
    for (int i = 0; i < frames; i++, f++) {
        play_input(f);
        core.run();
    }
    av_enable = 3;
    r.hidden = (cpu_ms() - t) / frames;
    spent = 0;
    for (int i = 0; i < pairs; i++) spent += run_ahead_frame(f, 1, state);
    r.ahead1 = spent / pairs;
    spent = 0;
    for (int i = 0; i < pairs; i++) spent += run_ahead_frame(f, 2, state);
    r.ahead2 = spent / pairs;
    core.unload_game();
    return r;
}

}  // namespace

int main(int argc, char** argv) {
    int frames = argc > 1 ? std::atoi(argv[1]) : 700;
    int rounds = argc > 2 ? std::atoi(argv[2]) : 3;
    if (frames <= 0) frames = 700;
    if (rounds <= 0) rounds = 3;
    if (!libretro_core_open(core, STANDIN_CORE)) return 1;
    std::string dir = bench_standin_folder("bench_libretro", STANDIN_DATA);
    if (dir.empty()) return 1;
    save_dir = dir + "/saves";
    if (std::system(("mkdir -p '" + save_dir + "'").c_str()) != 0) return 1;
    core.set_environment(environment);
    core.set_video_refresh(video);
    core.set_audio_sample_batch(audio);
    core.set_input_poll(poll);
    core.set_input_state(input);
    core.init();

    std::printf("the stand-in through the libretro core: CPU ms of the calling thread, best of %d rounds\n", rounds);
    std::printf("%-8s %-22s %8s %8s %10s %8s %11s %11s\n", "back end", "front end", "title", "play", "save+load",
                "hidden", "run-ahead 1", "run-ahead 2");
    for (const char* e : {"exec", "static"})
        for (bool as_retroarch : {true, false}) {
            engine = e;
            takes_variable_sizes = !as_retroarch;
            hides_frames = as_retroarch;
            figures best{1e9, 1e9, 1e9, 1e9, 1e9, 1e9};
            for (int r = 0; r < rounds; r++) {
                std::system(("rm -rf '" + save_dir + "'/*").c_str());
                figures m = measure(dir + "/data/ZYNTAR.EXE", frames);
                for (auto field : {&figures::title, &figures::play, &figures::states, &figures::hidden,
                                   &figures::ahead1, &figures::ahead2})
                    if (m.*field < best.*field) best.*field = m.*field;
            }
            std::printf("%-8s %-22s %8.3f %8.3f %10.3f %8.3f %11.3f %11.3f\n", e,
                        as_retroarch ? "one size, hides frames" : "variable, shows all", best.title, best.play,
                        best.states, best.hidden, best.ahead1, best.ahead2);
        }
    std::system(("rm -rf '" + dir + "'").c_str());
    return 0;
}

#endif
