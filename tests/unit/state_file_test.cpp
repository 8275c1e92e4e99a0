// Saved states: a state written and read back gives every register entry its
// saved bytes, open DOS files go on from where they were, damaged or foreign
// files are refused with the machine untouched, the resumed instruction is
// finished as its poll point left it, and the hot keys reach the game only
// with Alt.
#include <SDL.h>

#include <cstddef>
#include <vector>

#include "pc/state_file.h"
#include "sound/sound.h"
#include "tests/unit/services_fixture.h"
#include "dos/file_origin.h"
#include "dos/keyboard.h"
#include "dos/pic.h"
#include "translated/translated.h"
#include "vga/vga.h"
#include "tests/unit/run_end.h"

namespace {

using namespace services_test;

// Every entry's bytes, the voice's and the handle table's but for their
// pointers, and the voice's samples (the pointers of the file table and the
// voice are compared by the tests themselves: a load makes new ones).
static_assert(offsetof(voice_regs, samples) == 0, "the voice's pointer comes first");
std::vector<uint8_t> machine_bytes() {
    std::vector<uint8_t> out;
    for (int i = 0; i < state_entry_count; i++) {
        const state_entry& e = state_entries[i];
        if (e.save_as) continue;
        const uint8_t* p = static_cast<const uint8_t*>(e.addr);
        out.insert(out.end(), p, p + e.size);
    }
    const uint8_t* regs = reinterpret_cast<const uint8_t*>(&voice);
    out.insert(out.end(), regs + sizeof voice.samples, regs + sizeof voice);
    out.insert(out.end(), dos_handles.dir, dos_handles.dir + dos_max_files);
    if (voice.samples) {
        const uint8_t* v = reinterpret_cast<const uint8_t*>(voice.samples);
        out.insert(out.end(), v, v + 2 * size_t(voice.len));
    }
    return out;
}

struct state_files : with_dirs {
    std::string slot;
    char msg[1600] = {};

    void SetUp() override {
        with_dirs::SetUp();
        slot = (save / "states" / "slot0.state").string();
    }
    void TearDown() override {
        sound_lock();
        std::free(voice.samples);
        voice.samples = nullptr;
        voice.len = 0;
        voice.pos = 0;
        sound_unlock();
        with_dirs::TearDown();
    }
    uint16_t dos(uint8_t ah, uint8_t al, uint16_t bx, uint16_t cx, const char* name = nullptr) {
        if (name) put_asciiz(R.ds, 0x100, name);
        R.ah = ah;
        R.al = al;
        R.bx = bx;
        R.cx = cx;
        R.dx = name ? 0x100 : 0x1000;
        dos_int21();
        EXPECT_EQ(R.cf, 0) << "int 21h ah=" << int(ah);
        return R.ax;
    }
    std::string read(uint16_t h, uint16_t n) {
        uint16_t got = dos(0x3F, 0, h, n);
        std::string s;
        for (uint16_t i = 0; i < got; i++) s.push_back(char(rb(R.ds, uint16_t(0x1000 + i))));
        return s;
    }
    void write(uint16_t h, const std::string& bytes) {
        for (size_t i = 0; i < bytes.size(); i++) wb(R.ds, uint16_t(0x1000 + i), uint8_t(bytes[i]));
        dos(0x40, 0, h, uint16_t(bytes.size()));
    }
    void give_voice(std::initializer_list<int16_t> samples) {
        sound_lock();
        std::free(voice.samples);
        voice.samples = static_cast<int16_t*>(std::malloc(samples.size() * 2));
        std::copy(samples.begin(), samples.end(), voice.samples);
        voice.len = int32_t(samples.size());
        voice.pos = 1;
        sound_unlock();
    }
    std::vector<uint8_t> slot_bytes() {
        std::string s = read_host_file(slot);
        return {s.begin(), s.end()};
    }
    void put_slot(const std::vector<uint8_t>& b) { write_host_file(slot, std::string(b.begin(), b.end())); }
};

TEST_F(state_files, load_gives_back_every_entry_the_voice_and_the_open_files) {
    write_host_file(data / "levels.dat", "0123456789");
    uint16_t in = dos(0x3D, 0, 0, 0, "LEVELS.DAT");
    EXPECT_EQ(read(in, 4), "0123");
    uint16_t out = dos(0x3C, 0, 0, 0, "SCORES.HI");
    write(out, "abc");
    R.ax = 0x1234;
    M[0x54321] = 0x77;
    vga_planes[2 * 65536 + 100] = 0x42;
    vga.dac[30] = 0x3F;
    kb.queue[0] = 0x1E;
    kb.tail = 1;
    timing.next_tick_ms = 1234.5;
    give_voice({10, -20, 30});
    ASSERT_TRUE(state_save(slot.c_str(), msg, sizeof msg)) << msg;
    std::vector<uint8_t> saved = machine_bytes();

    // The run goes on and changes everything.
    EXPECT_EQ(read(in, 3), "456");
    write(out, "def");
    R.ax = 0;
    M[0x54321] = 0;
    vga_planes[2 * 65536 + 100] = 0;
    vga.dac[30] = 0;
    kb.tail = 0;
    timing.next_tick_ms = 0;
    give_voice({1, 2});
    dos(0x42, 1, in, 0);  // a seek forgets which way the stream moved last
    dos(0x3E, 0, in, 0);

    ASSERT_TRUE(state_load(slot.c_str(), msg, sizeof msg)) << msg;
    EXPECT_TRUE(machine_bytes() == saved) << "an entry differs from the saved state";
    ASSERT_EQ(voice.len, 3);
    EXPECT_EQ(voice.samples[2], 30);
    EXPECT_EQ(read(in, 3), "456") << "the read goes on from where the state was saved";
    write(out, "XY");  // reopened in place, without losing what was written
    dos(0x3E, 0, out, 0);
    EXPECT_EQ(read_host_file(save / "SCORES.HI"), "abcXYf");
    EXPECT_EQ(entries(save / "states"), 1u) << "the temporary file is left behind";
}

// A state names its open files by folder and name, never by host path: taken
// to another machine, whose folders lie elsewhere, it finds them there.
TEST_F(state_files, open_files_are_found_in_the_folders_of_the_loading_machine) {
    write_host_file(data / "levels.dat", "0123456789");
    uint16_t in = dos(0x3D, 0, 0, 0, "LEVELS.DAT");
    EXPECT_EQ(read(in, 4), "0123");
    uint16_t out = dos(0x3C, 0, 0, 0, "SCORES.HI");
    write(out, "abc");
    ASSERT_TRUE(state_save(slot.c_str(), msg, sizeof msg)) << msg;
    std::string image = read_host_file(slot);
    EXPECT_EQ(image.find(root.string()), std::string::npos) << "the state holds a host path";

    // The other machine: the same files in folders of its own.
    fs::path other_data = root / "elsewhere" / "data", other_save = root / "elsewhere" / "save";
    fs::create_directories(other_data);
    fs::create_directories(other_save);
    write_host_file(other_data / "levels.dat", "0123456789");
    write_host_file(other_save / "SCORES.HI", "abc");
    std::snprintf(host_data_dir, sizeof host_data_dir, "%s/", other_data.c_str());
    std::snprintf(host_save_dir, sizeof host_save_dir, "%s/", other_save.c_str());
    ASSERT_TRUE(state_load(slot.c_str(), msg, sizeof msg)) << msg;
    EXPECT_EQ(read(in, 3), "456");
    write(out, "XY");
    dos(0x3E, 0, out, 0);
    EXPECT_EQ(read_host_file(other_save / "SCORES.HI"), "abcXY");
    EXPECT_EQ(read_host_file(save / "SCORES.HI"), "abc") << "the first machine's file was written";
}

// The wall clock goes on from the saved time: its origin moves at the load.
// The fixed size a front end is told holds the state with a voice as long as
// its room and every file open, to the byte: one sample more is too much.
TEST_F(state_files, the_room_holds_every_state_up_to_the_longest_voice) {
    std::vector<uint8_t> image;
    size_t at_room = 0;
    for (uint32_t len : {0u, 3u, voice_room_samples, voice_room_samples + 1}) {
        SCOPED_TRACE(len);
        sound_lock();
        std::free(voice.samples);
        voice.samples = len ? static_cast<int16_t*>(std::calloc(len, 2)) : nullptr;
        voice.len = int32_t(len);
        sound_unlock();
        state_write_image(image);
        if (len <= voice_room_samples) EXPECT_LE(image.size(), state_image_room());
        if (len == voice_room_samples) at_room = image.size();
    }
    EXPECT_EQ(image.size(), at_room + 2);
    // With the voice at its room, what is left over is the room of the open
    // files, none of which is open here.
    EXPECT_EQ(state_image_room() - at_room, dos_files_state.room - (dos_max_files + sizeof dos_handles.dir));
}

TEST_F(state_files, wall_clock_goes_on_from_the_saved_time) {
    ASSERT_EQ(SDL_Init(SDL_INIT_TIMER), 0) << SDL_GetError();
    timing_use_virtual(0);
    timing_perf_freq = SDL_GetPerformanceFrequency();
    timing_t0 = SDL_GetPerformanceCounter() - 5 * timing_perf_freq;  // 5 s into the run
    ASSERT_TRUE(state_save(slot.c_str(), msg, sizeof msg)) << msg;
    timing_t0 = SDL_GetPerformanceCounter() - 60 * timing_perf_freq;  // a minute later
    ASSERT_TRUE(state_load(slot.c_str(), msg, sizeof msg)) << msg;
    double now = now_ms();
    timing_perf_freq = 0;
    SDL_Quit();
    EXPECT_GE(now, 5000.0);
    EXPECT_LT(now, 6000.0);
}

// A state image with a change, and whether the checksum is made to fit it
// again (so that the checks behind it are reached).
struct refusal_case {
    const char* name;
    void (*spoil)(std::vector<uint8_t>& b, state_files& t);
    bool fix_checksum;
    const char* message;
};

void set_u64(std::vector<uint8_t>& b, size_t at, uint64_t v) { std::memcpy(b.data() + at, &v, 8); }

// The offset of a record's bytes in the image.
size_t record_at(const std::vector<uint8_t>& b, const char* name) {
    size_t p = state_header_bytes;
    while (p < b.size()) {
        uint8_t n = b[p];
        uint32_t size;
        std::memcpy(&size, &b[p + 1 + n], 4);
        if (std::string(reinterpret_cast<const char*>(&b[p + 1]), n) == name) return p + 5 + n;
        p += 5 + n + size;
    }
    ADD_FAILURE() << "no record " << name;
    return 0;
}

const refusal_case refusals[] = {
    {"flipped payload byte", [](std::vector<uint8_t>& b, state_files&) { b[b.size() / 2] ^= 0x10; }, false,
     "damaged (checksum)"},
    {"cut short", [](std::vector<uint8_t>& b, state_files&) { b.resize(b.size() - 1); }, false, "damaged (cut short)"},
    {"only a header", [](std::vector<uint8_t>& b, state_files&) { b.resize(state_header_bytes); }, false,
     "damaged (cut short)"},
    {"not a state", [](std::vector<uint8_t>& b, state_files&) { b[0] = 'X'; }, false, "is no saved state"},
    {"another format version", [](std::vector<uint8_t>& b, state_files&) { b[8]++; }, false, "another version"},
    {"another program",
     [](std::vector<uint8_t>&, state_files&) { M[linear(uint16_t(load_seg + engine_map()->segs[0].seg), 0)] ^= 0xFF; },
     false, "belongs to another program"},
    {"a record renamed", [](std::vector<uint8_t>& b, state_files&) { b[record_at(b, "pic") - 6] = 'P'; }, true,
     "does not fit"},
    {"key queue index out of range",
     [](std::vector<uint8_t>& b, state_files&) { b[record_at(b, "kb") + offsetof(kb_regs, head)] = 64; }, true,
     "outside the machine"},
    {"attribute index past its registers",
     [](std::vector<uint8_t>& b, state_files&) { b[record_at(b, "vga") + offsetof(vga_regs, attr_idx)] = 0x20; }, true,
     "outside the machine"},
    {"palette component past blue",
     [](std::vector<uint8_t>& b, state_files&) { b[record_at(b, "vga") + offsetof(vga_regs, dac_rcomp)] = 3; }, true,
     "outside the machine"},
    {"taken inside a nested run",
     [](std::vector<uint8_t>& b, state_files&) { b[record_at(b, "interrupt_nesting")] = 1; }, true,
     "outside the machine"},
    {"negative voice rate",
     [](std::vector<uint8_t>& b, state_files&) { b[record_at(b, "voice") + offsetof(voice_saved, rate) + 3] = 0x80; },
     true, "outside the machine"},
    {"voice length disagrees with its samples",
     [](std::vector<uint8_t>& b, state_files&) { b[record_at(b, "voice") + offsetof(voice_saved, len)] = 4; }, true,
     "outside the machine"},
    // Handles 0-4 closed, then handle 5's flag, folder, name length and name.
    {"a file in no folder of the game",
     [](std::vector<uint8_t>& b, state_files&) { b[record_at(b, "dos_handles") + 5 + 1] = 2; }, true,
     "levels.dat, open when it was saved, lies outside the game's folders"},
    {"a file in a folder below the game's",
     [](std::vector<uint8_t>& b, state_files&) { b[record_at(b, "dos_handles") + 5 + 4 + 1] = '/'; }, true,
     "lies outside the game's folders"},
    {"an open file vanished",
     [](std::vector<uint8_t>&, state_files& t) { std::filesystem::remove(t.data / "levels.dat"); }, false,
     "open when it was saved, is gone"},
};

TEST_F(state_files, refused_loads_leave_the_machine_untouched) {
    for (const refusal_case& c : refusals) {
        SCOPED_TRACE(c.name);
        reset_machine();
        close_all_files();
        write_host_file(data / "levels.dat", "0123456789");
        uint16_t in = dos(0x3D, 0, 0, 0, "LEVELS.DAT");
        ASSERT_EQ(in, 5);
        give_voice({5, 6});
        R.bx = 0xBEEF;
        ASSERT_TRUE(state_save(slot.c_str(), msg, sizeof msg)) << msg;
        std::vector<uint8_t> b = slot_bytes();
        c.spoil(b, *this);
        if (c.fix_checksum)
            set_u64(b, 32, state_checksum(b.data() + state_header_bytes, b.size() - state_header_bytes));
        put_slot(b);

        R.bx = 0x1111;  // the run went on after the save
        EXPECT_EQ(read(in, 2), "01");
        std::vector<uint8_t> before = machine_bytes();
        FILE* stream = dos_handles.streams[in];
        int16_t* samples = voice.samples;
        EXPECT_FALSE(state_load(slot.c_str(), msg, sizeof msg));
        EXPECT_NE(std::strstr(msg, c.message), nullptr) << msg;
        EXPECT_TRUE(machine_bytes() == before) << "a refused load changed the machine";
        EXPECT_EQ(dos_handles.streams[in], stream);
        EXPECT_EQ(voice.samples, samples);
        EXPECT_EQ(read(in, 2), "23");
    }
}

// The instruction that carried the saved poll point is finished as its poll
// left it: a taken backward jump goes to its target, an IN reads its port.
TEST(state_resume, finishes_the_instruction_of_the_poll_point) {
    struct resume_case {
        const char* name;
        std::vector<uint8_t> code;  // at 1000:0010
        uint16_t ip, ax;
    };
    const resume_case cases[] = {
        {"loop back", {0xE2, 0xFC}, 0x000E, 0x0000},       // LOOP 000E
        {"jnz back", {0x75, 0xF0}, 0x0002, 0x0000},        // JNZ 0002
        {"jmp short back", {0xEB, 0xFE}, 0x0010, 0x0000},  // JMP $
        {"in al, 60h", {0xE4, 0x60}, 0x0012, 0x00AB},      // the keyboard latch
        {"in al, dx", {0xEC}, 0x0011, 0x005A},             // DX = 21h: the interrupt mask
    };
    for (const resume_case& c : cases) {
        SCOPED_TRACE(c.name);
        reset_machine();
        kb.kb_latch = 0xAB;
        pic.pic_mask = 0x5A;
        R.cs = load_seg;
        R.ip = 0x10;
        R.ax = 0;
        R.dx = 0x21;
        for (size_t i = 0; i < c.code.size(); i++) M[linear(load_seg, uint16_t(0x10 + i))] = c.code[i];
        state_resume_insn();
        EXPECT_EQ(R.ip, c.ip);
        EXPECT_EQ(R.ax, c.ax);
        EXPECT_EQ(R.cs, load_seg);
    }
}

// A state that names an instruction without a poll point (a backward near
// call, a forward jump, plain arithmetic) is refused, not run on from there.
TEST(state_resume, refuses_an_instruction_without_a_poll_point) {
    const std::vector<uint8_t> codes[] = {
        {0xE8, 0xF0, 0xFF},  // CALL 0003 (backward, but a call)
        {0xEB, 0x10},        // JMP 0022 (forward)
        {0x40},              // INC AX
    };
    for (const std::vector<uint8_t>& code : codes) {
        run_end e = run_end_of([&] {
            reset_machine();
            R.cs = load_seg;
            R.ip = 0x10;
            for (size_t i = 0; i < code.size(); i++) M[linear(load_seg, uint16_t(0x10 + i))] = code[i];
            state_resume_insn();
        });
        EXPECT_EQ(e.stop, machine_stop_fatal);
        EXPECT_NE(e.err.find("which is no poll point"), std::string::npos) << e.err;
        EXPECT_EQ(R.ip, 0x10);  // nothing of it was run
    }
}

struct hot_keys : ::testing::Test {
    static void SetUpTestSuite() { ASSERT_EQ(SDL_Init(SDL_INIT_VIDEO), 0) << SDL_GetError(); }
    static void TearDownTestSuite() { SDL_Quit(); }
    static SDL_KeyboardEvent key(SDL_Scancode sc, int down, Uint16 mod, int repeat = 0) {
        SDL_KeyboardEvent k{};
        k.type = down ? SDL_KEYDOWN : SDL_KEYUP;
        k.repeat = Uint8(repeat);
        k.keysym.scancode = sc;
        k.keysym.mod = mod;
        return k;
    }
};

TEST_F(hot_keys, alt_f5_saves_alt_f9_loads_and_the_function_key_stays_with_the_host) {
    struct step {
        SDL_KeyboardEvent k;
        int taken;
        int32_t request;
    };
    const step steps[] = {
        {key(SDL_SCANCODE_F5, 1, KMOD_NONE), 0, state_request_none},  // F5 alone is the game's
        {key(SDL_SCANCODE_F5, 0, KMOD_NONE), 0, state_request_none},
        {key(SDL_SCANCODE_F5, 1, KMOD_LALT), 1, state_request_save},
        {key(SDL_SCANCODE_F5, 1, KMOD_LALT, 1), 1, state_request_none},  // a repeat asks nothing more
        {key(SDL_SCANCODE_F5, 0, KMOD_NONE), 1, state_request_none},     // released after Alt: still the host's
        {key(SDL_SCANCODE_F9, 1, KMOD_RALT), 1, state_request_load},
        {key(SDL_SCANCODE_F9, 0, KMOD_RALT), 1, state_request_none},
        {key(SDL_SCANCODE_F9, 0, KMOD_NONE), 0, state_request_none},  // a release with nothing held
        {key(SDL_SCANCODE_F6, 1, KMOD_LALT), 0, state_request_none},
    };
    for (size_t i = 0; i < sizeof steps / sizeof steps[0]; i++) {
        SCOPED_TRACE(i);
        state_request = state_request_none;
        EXPECT_EQ(state_hot_key(steps[i].k), steps[i].taken);
        EXPECT_EQ(state_request, steps[i].request);
    }
    state_request = state_request_none;
}

// Through the event pump: Alt reaches the game, F5 neither pressed nor released.
TEST_F(hot_keys, the_pump_queues_alt_but_not_the_function_key) {
    timing_use_virtual(1);
    platform_pump_reset();  // the next pass runs
    state_request = state_request_none;
    const SDL_KeyboardEvent keys[] = {
        key(SDL_SCANCODE_LALT, 1, KMOD_LALT),
        key(SDL_SCANCODE_F5, 1, KMOD_LALT),
        key(SDL_SCANCODE_LALT, 0, KMOD_NONE),
        key(SDL_SCANCODE_F5, 0, KMOD_NONE),
    };
    for (const SDL_KeyboardEvent& k : keys) {
        SDL_Event e{};
        e.key = k;
        e.type = k.type;
        ASSERT_EQ(SDL_PushEvent(&e), 1) << SDL_GetError();
    }
    platform_pump();
    std::vector<uint8_t> queued;
    while (kb_queue_size()) queued.push_back(kb_queue_pop());
    EXPECT_EQ(queued, (std::vector<uint8_t>{0x38, 0xB8}));
    EXPECT_EQ(state_request, state_request_save);
    state_request = state_request_none;
    timing_use_virtual(0);
    platform_pump_reset();
}

}  // namespace
