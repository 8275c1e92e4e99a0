// The native libretro core's side of the state tests of the WebAssembly
// module: the same runs as web_tool.js's save and continue, on a core loaded
// with dlopen, so that states pass between the two and their runs compare.
//
//   web_native_states save CORE EXE ENGINE FRAMES OUT.state
//   web_native_states continue CORE EXE ENGINE STATE FRAMES OUT
// (see web_tool.js). Exit status 0 when every check holds, 1 otherwise.
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "libretro/core_api.h"
#include "tests/libretro/frontend_util.h"

namespace fs = std::filesystem;

namespace {

// The libretro callbacks carry no pointer of the caller's, so what they exchange with the runs is
// kept in these globals.
libretro_core core;
std::string engine, save_dir;
retro_keyboard_event_t keyboard;
bool ended;
uint32_t picture[320 * 200];
std::vector<int16_t> frame_sound;

// Answers the few requests the runs need and refuses the rest with false. Only XRGB8888 is
// accepted, because picture holds one 32-bit value per pixel. GET_VARIABLE gives the ENGINE
// argument for any key asked. Strings are handed out as pointers into the globals, so these have
// to stay unchanged while the core may use them.
bool RETRO_CALLCONV environment(unsigned cmd, void* data) {
    switch (cmd) {
    case RETRO_ENVIRONMENT_GET_LOG_INTERFACE: static_cast<retro_log_callback*>(data)->log = log_to_stderr; return true;
    case RETRO_ENVIRONMENT_SET_PIXEL_FORMAT:
        return *static_cast<retro_pixel_format*>(data) == RETRO_PIXEL_FORMAT_XRGB8888;
    case RETRO_ENVIRONMENT_GET_SAVE_DIRECTORY: *static_cast<const char**>(data) = save_dir.c_str(); return true;
    case RETRO_ENVIRONMENT_SET_KEYBOARD_CALLBACK:
        keyboard = static_cast<retro_keyboard_callback*>(data)->callback;
        return true;
    case RETRO_ENVIRONMENT_GET_VARIABLE: static_cast<retro_variable*>(data)->value = engine.c_str(); return true;
    case RETRO_ENVIRONMENT_GET_VARIABLE_UPDATE: *static_cast<bool*>(data) = false; return true;
    case RETRO_ENVIRONMENT_SHUTDOWN: ended = true; return true;
    default: return false;
    }
}

void RETRO_CALLCONV video(const void* data, unsigned w, unsigned h, size_t pitch) {
    // A null pointer means a repeated frame in libretro; it is refused here, so a picture that
    // gets hashed has always been delivered in full.
    if (!data || w != 320 || h != 200) fail("a frame of %ux%u", w, h);
    // Copied row by row because the pitch may be wider than the 320 * 4 = 1280 bytes of pixels.
    for (unsigned y = 0; y < h; y++)
        std::memcpy(&picture[y * 320], static_cast<const uint8_t*>(data) + y * pitch, 1280);
}

// Samples come as left and right pairs, and the left one is kept: frame_sound has one value per
// audio frame. Returning frames tells the core that all were taken.
size_t RETRO_CALLCONV audio_batch(const int16_t* data, size_t frames) {
    for (size_t i = 0; i < frames; i++) frame_sound.push_back(data[2 * i]);
    return frames;
}
void RETRO_CALLCONV audio_sample(int16_t, int16_t) {}
void RETRO_CALLCONV input_poll() {}
// Joypads and other polled devices report nothing; the keys reach the core through its keyboard
// callback.
int16_t RETRO_CALLCONV input_state(unsigned, unsigned, unsigned, unsigned) { return 0; }

// The core with the game in a folder of its own beside OUT (a copy of EXE's
// folder, the executable as ZYNTAR.EXE) and an empty save folder.
void start(const char* core_path, const char* exe, const std::string& out) {
    if (!libretro_core_open(core, core_path)) std::exit(1);
    // The callbacks are set before init, since a libretro core may already call the environment
    // there.
    core.set_environment(environment);
    core.set_video_refresh(video);
    core.set_audio_sample(audio_sample);
    core.set_audio_sample_batch(audio_batch);
    core.set_input_poll(input_poll);
    core.set_input_state(input_state);
    core.init();
    fs::path game = out + ".game", saves = out + ".saves";
    // Both folders are emptied first, so files of an earlier run with the same OUT cannot
    // influence this one.
    fs::remove_all(game);
    fs::remove_all(saves);
    fs::create_directories(game);
    fs::create_directories(saves);
    // Takes just the regular files directly in the folder, not its subfolders. EXE itself is
    // passed over and copied below under its fixed name.
    for (const auto& e : fs::directory_iterator(fs::path(exe).parent_path()))
        if (e.is_regular_file() && e.path() != fs::path(exe)) fs::copy_file(e.path(), game / e.path().filename());
    fs::copy_file(exe, game / "ZYNTAR.EXE");
    // Has to be set before load_game, where the core may ask for the save folder.
    save_dir = saves.string();
    std::string path = (game / "ZYNTAR.EXE").string();
    retro_game_info info{path.c_str(), nullptr, 0, nullptr};
    if (!core.load_game(&info)) fail("the core refused %s", exe);
}

// web_tool.js's state pattern.
void pattern_keys(uint64_t f) {
    // Right is held for frames 0 to 24 of every 40 and space for frames 0 to 3 of every 9. The
    // keys depend on the frame number alone, so a continued run that counts on from the saved
    // frame gets the same ones. The core must have registered its keyboard callback by then.
    if (f % 40 == 0) keyboard(true, RETROK_RIGHT, 0, 0);
    if (f % 40 == 25) keyboard(false, RETROK_RIGHT, 0, 0);
    if (f % 9 == 0) keyboard(true, RETROK_SPACE, 0, 0);
    if (f % 9 == 4) keyboard(false, RETROK_SPACE, 0, 0);
}

void run_frame(uint64_t f) {
    // Emptied before the core runs, so that afterwards it holds the sound of this one frame.
    frame_sound.clear();
    core.run();
    if (ended) fail("the program ended at frame %llu", (unsigned long long)f);
}

uint32_t picture_hash() {
    // 32-bit FNV-1a over the bytes of each pixel, low byte first. The unused top byte is counted
    // as 0, so two pictures with the same colours hash alike whatever a core leaves in it.
    uint32_t h = 0x811c9dc5;
    for (uint32_t p : picture)
        for (int i = 0; i < 4; i++) h = (h ^ (i < 3 ? (p >> (8 * i)) & 0xFF : 0)) * 0x01000193;
    return h;
}

int save(const char* core_path, const char* exe, uint64_t frames, const char* out) {
    start(core_path, exe, out);
    for (uint64_t f = 0; f < frames; f++) {
        pattern_keys(f);
        run_frame(f);
    }
    // The size is asked for after the frames have run, and the buffer passed to serialize is
    // exactly that long.
    std::vector<uint8_t> state(core.serialize_size());
    if (state.empty() || !core.serialize(state.data(), state.size())) fail("no state");
    FILE* f = std::fopen(out, "wb");
    // Closing is checked too, because buffered data may fail to reach the disk only then.
    if (!f || std::fwrite(state.data(), 1, state.size(), f) != state.size() || std::fclose(f) != 0)
        fail("cannot write %s", out);
    std::printf("ok: a state of %zu bytes after %llu frames\n", state.size(), (unsigned long long)frames);
    return 0;
}

int continue_from(const char* core_path, const char* exe, const char* state_path, uint64_t frames,
                  const std::string& out) {
    start(core_path, exe, out);
    // The state is loaded into a core that has already run a frame; what that frame did is
    // replaced by the state.
    run_frame(0);
    FILE* f = std::fopen(state_path, "rb");
    if (!f) fail("cannot read %s", state_path);
    std::vector<uint8_t> state;
    // c is an int so that a byte of 0xFF is not mistaken for EOF.
    for (int c; (c = std::fgetc(f)) != EOF;) state.push_back(uint8_t(c));
    std::fclose(f);
    if (!core.unserialize(state.data(), state.size())) fail("the state was refused");
    uint64_t payload, from;
    // A state is 40 bytes of header, with the payload's size at 24, then the payload, then at
    // least 16 bytes more, the second eight of which hold the frame number. With a payload of 1000
    // the state needs 1056 bytes and the frame number is at 1048.
    std::memcpy(&payload, state.data() + 24, 8);
    if (40 + payload + 16 > state.size()) fail("%s is no state of the core", state_path);
    std::memcpy(&from, state.data() + 40 + payload + 8, 8);
    FILE* pictures = std::fopen((out + ".pictures").c_str(), "wb");
    FILE* sound = std::fopen((out + ".sound").c_str(), "wb");
    if (!pictures || !sound) fail("cannot write %s.*", out.c_str());
    for (uint64_t i = 0; i < frames; i++) {
        // Counting goes on from the saved frame, so the key pattern carries on where the saving
        // run stopped.
        pattern_keys(from + i);
        run_frame(from + i);
        uint32_t h = picture_hash();
        // One 4-byte hash per frame in .pictures. The .sound output is the raw 16-bit samples end
        // to end, with no mark between frames.
        std::fwrite(&h, 4, 1, pictures);
        std::fwrite(frame_sound.data(), 2, frame_sound.size(), sound);
    }
    std::fclose(pictures);
    std::fclose(sound);
    std::printf("ok: %llu frames from frame %llu\n", (unsigned long long)frames, (unsigned long long)from);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    std::string mode = argc > 1 ? argv[1] : "";
    // argc includes the program's name: save takes six arguments and continue seven, as STATE
    // comes before FRAMES.
    if (!((mode == "save" && argc == 7) || (mode == "continue" && argc == 8))) {
        std::fprintf(stderr,
                     "usage: web_native_states save CORE EXE ENGINE FRAMES OUT.state | "
                     "continue CORE EXE ENGINE STATE FRAMES OUT\n");
        return 2;
    }
    // Set before either run starts, since the core can ask for its variables while it is being
    // loaded.
    engine = argv[4];
    if (mode == "save") return save(argv[2], argv[3], std::strtoull(argv[5], nullptr, 10), argv[6]);
    return continue_from(argv[2], argv[3], argv[5], std::strtoull(argv[6], nullptr, 10), argv[7]);
}
