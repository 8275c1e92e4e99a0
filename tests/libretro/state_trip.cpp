// A small libretro front end, built for Linux and (with MinGW) for Windows, to
// carry the core's states from one system to the other: it plays the game
// with the same RetroPad input on every frame number, takes or loads a state,
// and writes the state and the last picture to files, so that a script can
// compare them across the two builds.
//
//   libretro_state_trip CORE EXE ENGINE N M STATE_OUT PICTURE_OUT [STATE_IN]
//
// Without STATE_IN: plays frames 0 to N-1, writes the state then to
// STATE_OUT, plays frames N to N+M-1 and writes the last one's picture (320 x
// 200, 0xXXRRGGBB words) to PICTURE_OUT. With STATE_IN: loads the game, loads
// STATE_IN before the first frame (a state taken at frame N), writes the state
// taken right after the load to STATE_OUT and plays frames N to N+M-1 as
// above. The front end allocates the state buffer once, as RetroArch does.
// ENGINE is the core option "Back end" (auto, static or exec). Exit status 0
// when every call succeeded, 1 otherwise (with a line saying why).
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "libretro/core_api.h"
#include "tests/libretro/frontend_util.h"

namespace {

libretro_core core;
std::string save_dir, engine;
uint64_t frame;  // the frame being played
std::vector<uint8_t> picture(320 * 200 * 4);

bool RETRO_CALLCONV environment(unsigned cmd, void* data) {
    switch (cmd) {
    case RETRO_ENVIRONMENT_GET_LOG_INTERFACE: static_cast<retro_log_callback*>(data)->log = log_to_stderr; return true;
    case RETRO_ENVIRONMENT_SET_PIXEL_FORMAT:
        return *static_cast<const retro_pixel_format*>(data) == RETRO_PIXEL_FORMAT_XRGB8888;
    case RETRO_ENVIRONMENT_GET_SAVE_DIRECTORY: *static_cast<const char**>(data) = save_dir.c_str(); return true;
    case RETRO_ENVIRONMENT_GET_VARIABLE: {
        auto* v = static_cast<retro_variable*>(data);
        if (std::strcmp(v->key, "zyntar94_backend") != 0) return false;
        v->value = engine.c_str();
        return true;
    }
    case RETRO_ENVIRONMENT_GET_VARIABLE_UPDATE: *static_cast<bool*>(data) = false; return true;
    case RETRO_ENVIRONMENT_SET_SERIALIZATION_QUIRKS:  // variable sizes are not acknowledged
    case RETRO_ENVIRONMENT_SET_VARIABLES:
    case RETRO_ENVIRONMENT_SET_SUPPORT_NO_GAME: return true;
    default: return false;
    }
}

void RETRO_CALLCONV video(const void* data, unsigned w, unsigned h, size_t pitch) {
    if (!data || w != 320 || h != 200) fail("frame %llu: a picture of %ux%u", (unsigned long long)frame, w, h);
    for (unsigned y = 0; y < h; y++)
        std::memcpy(&picture[y * 320 * 4], static_cast<const uint8_t*>(data) + y * pitch, 320 * 4);
}
void RETRO_CALLCONV audio_sample(int16_t, int16_t) {}
size_t RETRO_CALLCONV audio_batch(const int16_t*, size_t frames) { return frames; }
void RETRO_CALLCONV input_poll() {}

// The RetroPad by frame number: fire starts a game (frames 120 to 124), then
// the ship goes right and left by turns of 40 frames, firing now and then.
int16_t RETRO_CALLCONV input_state(unsigned port, unsigned device, unsigned, unsigned id) {
    if (port != 0 || device != RETRO_DEVICE_JOYPAD) return 0;
    bool playing = frame >= 140;
    switch (id) {
    case RETRO_DEVICE_ID_JOYPAD_B: return (frame >= 120 && frame < 125) || (playing && frame % 12 < 2);
    case RETRO_DEVICE_ID_JOYPAD_RIGHT: return playing && (frame / 40) % 2 == 0;
    case RETRO_DEVICE_ID_JOYPAD_LEFT: return playing && (frame / 40) % 2 == 1;
    default: return 0;
    }
}

void write_file(const char* path, const std::vector<uint8_t>& bytes) {
    FILE* f = std::fopen(path, "wb");
    if (!f || std::fwrite(bytes.data(), 1, bytes.size(), f) != bytes.size() || std::fclose(f) != 0)
        fail("cannot write %s", path);
}

std::vector<uint8_t> read_file(const char* path) {
    FILE* f = std::fopen(path, "rb");
    if (!f) fail("cannot read %s", path);
    std::vector<uint8_t> bytes;
    uint8_t chunk[65536];
    size_t n;
    while ((n = std::fread(chunk, 1, sizeof chunk, f)) > 0) bytes.insert(bytes.end(), chunk, chunk + n);
    std::fclose(f);
    return bytes;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 8 && argc != 9) {
        std::fprintf(stderr, "usage: libretro_state_trip CORE EXE ENGINE N M STATE_OUT PICTURE_OUT [STATE_IN]\n");
        return 2;
    }
    const char *exe = argv[2], *state_out = argv[6], *picture_out = argv[7], *state_in = argc == 9 ? argv[8] : nullptr;
    engine = argv[3];
    uint64_t n = std::strtoull(argv[4], nullptr, 10), m = std::strtoull(argv[5], nullptr, 10);
    std::string exe_path = exe;
    save_dir = exe_path.substr(0, exe_path.find_last_of("/\\") + 1);
    if (!libretro_core_open(core, argv[1])) return 1;
    core.set_environment(environment);
    core.init();
    core.set_video_refresh(video);
    core.set_audio_sample(audio_sample);
    core.set_audio_sample_batch(audio_batch);
    core.set_input_poll(input_poll);
    core.set_input_state(input_state);
    retro_game_info info{exe, nullptr, 0, nullptr};
    if (!core.load_game(&info)) fail("the core refused %s", exe);
    std::vector<uint8_t> state(core.serialize_size());
    if (state.size() < 1000000) fail("a state of %llu bytes", (unsigned long long)state.size());
    if (state_in) {
        std::vector<uint8_t> in = read_file(state_in);
        if (!core.unserialize(in.data(), in.size())) fail("the core refused the state %s", state_in);
        frame = n;
    } else {
        for (; frame < n; frame++) core.run();
    }
    if (!core.serialize(state.data(), state.size())) fail("no state at frame %llu", (unsigned long long)frame);
    write_file(state_out, state);
    for (; frame < n + m; frame++) core.run();
    write_file(picture_out, picture);
    core.unload_game();
    core.deinit();
    std::printf("ok: %s frames %llu to %llu on %s\n", state_in ? "loaded a state, then" : "played",
                (unsigned long long)(state_in ? n : 0), (unsigned long long)(n + m - 1), engine.c_str());
    return 0;
}
