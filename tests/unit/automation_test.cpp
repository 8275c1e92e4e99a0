// The automation hooks: the key script and screenshot list parsers, their
// service in the pump passes, the timed quit and recordings. The clock is
// injected; files go to a temporary directory.
#include <SDL.h>

#include <vector>

#include "tests/unit/services_fixture.h"
#include "vga/vga.h"
#include "tests/unit/run_end.h"

namespace {

using namespace services_test;

double fake_now;
double fake_clock() { return fake_now; }

struct ev {
    uint32_t time;
    int32_t code, down;
    bool operator==(const ev&) const = default;
};

std::vector<ev> parse(const char* s, int32_t capacity = script_capacity) {
    static script_event out[script_capacity];
    int n = automation_parse_script(s, out, capacity);
    std::vector<ev> v;
    for (int i = 0; i < n; i++) v.push_back({out[i].time, out[i].code, out[i].down});
    return v;
}

TEST(automation_parse, key_scripts) {
    struct {
        const char* text;
        std::vector<ev> events;
    } cases[] = {
        {"1000:1c", {{1000, 0x1C, 1}, {1100, 0x1C, 0}}},
        {"500:14d+,1500:14d-", {{500, 0x14D, 1}, {1500, 0x14D, 0}}},
        {"500:39+2000:39-", {{500, 0x39, 1}, {2000, 0x39, 0}}},
        {"500:1c;600:1d", {{500, 0x1C, 1}, {600, 0x1C, 0}}},
        {"2000:1e,1000:1f", {{2000, 0x1E, 1}, {2100, 0x1E, 0}, {1000, 0x1F, 1}, {1100, 0x1F, 0}}},
        {" 10:1+\n 20:1-\n", {{10, 1, 1}, {20, 1, 0}}},  // a recording: one entry a line
        {"10:1+,x:2", {{10, 1, 1}}},
        {"10 2:1", {}},
        {"", {}},
        {"4294967295:1c", {{4294967295u, 0x1C, 1}, {99, 0x1C, 0}}},  // 32-bit release time
        {"5:-3+,6:0-", {{5, -1, 1}, {6, 0, 0}}},                     // negative: never sent
        {"7:14d1251000+", {{7, 0x7FFFFFFF, 1}}},                     // beyond 32 bits: saturated
    };
    for (auto& c : cases) EXPECT_EQ(parse(c.text), c.events) << c.text;
    EXPECT_TRUE(parse(nullptr).empty());
}

TEST(automation_parse, key_script_capacity) {
    std::string taps, presses;
    for (int i = 0; i < 5000; i++) taps += "1:1e,";
    for (int i = 0; i < 9000; i++) presses += "1:1e+";
    EXPECT_EQ(parse(taps.c_str()).size(), 8190u);     // 4095 taps: the next finds 8190 > 8189
    EXPECT_EQ(parse(presses.c_str()).size(), 8190u);  // 8190 presses
    EXPECT_EQ(parse(taps.c_str(), 8).size(), 6u);
}

TEST(automation_parse, screenshot_lists) {
    static shot_request out[shot_capacity];
    auto shots = [](const char* s) {
        std::vector<std::pair<uint32_t, std::string>> v;
        int n = automation_parse_shots(s, out, shot_capacity);
        for (int i = 0; i < n; i++) v.push_back({out[i].time, out[i].name});
        return v;
    };
    using list = std::vector<std::pair<uint32_t, std::string>>;
    EXPECT_EQ(shots("3000:title.bmp,9000:play.bmp"), (list{{3000, "title.bmp"}, {9000, "play.bmp"}}));
    EXPECT_EQ(shots("9000:b.bmp,3000:a.bmp,"), (list{{9000, "b.bmp"}, {3000, "a.bmp"}}));
    EXPECT_EQ(shots("1:a.bmp,oops,2:b.bmp"), (list{{1, "a.bmp"}}));
    EXPECT_EQ(shots("1:dir/x y.bmp"), (list{{1, "dir/x y.bmp"}}));
    std::string longname = "5:" + std::string(199, 'n') + "7:rest.bmp";
    EXPECT_EQ(shots(longname.c_str()), (list{{5, std::string(199, 'n')}, {7, "rest.bmp"}}));
    std::string many;
    for (int i = 0; i < 70; i++) many += std::to_string(i) + ":s.bmp,";
    EXPECT_EQ(shots(many.c_str()).size(), 64u);
}

struct pad_ev {
    uint32_t time;
    int32_t axis, input, value;
    bool operator==(const pad_ev&) const = default;
};

TEST(automation_parse, pad_scripts) {
    constexpr int32_t A = SDL_CONTROLLER_BUTTON_A, B = SDL_CONTROLLER_BUTTON_B, X = SDL_CONTROLLER_AXIS_LEFTX,
                      T = SDL_CONTROLLER_AXIS_TRIGGERRIGHT, UP = SDL_CONTROLLER_BUTTON_DPAD_UP;
    struct {
        const char* text;
        std::vector<pad_ev> events;
        int stop;  // where the parser stopped, -1 for nowhere
        int32_t capacity = pad_capacity;
    } cases[] = {
        {"1000:a", {{1000, 0, A, 1}, {1100, 0, A, 0}}, -1},
        {"500:b+,1500:b-", {{500, 0, B, 1}, {1500, 0, B, 0}}, -1},
        {"5:leftx=-32768 6:leftx=32767\n7:righttrigger=32767,8:dpup=1",
         {{5, 1, X, -32768}, {6, 1, X, 32767}, {7, 1, T, 32767}, {8, 0, UP, 1}},
         -1},
        {"  300:A,250:b+ , ", {{250, 0, B, 1}, {300, 0, A, 1}, {400, 0, A, 0}}, -1},  // time order; any case
        {"100:a,150:a+", {{100, 0, A, 1}, {150, 0, A, 1}, {200, 0, A, 0}}, -1},       // the same input twice
        {"10:a+,20:leftx", {{10, 0, A, 1}}, 6},                                       // an axis wants a value
        {"10:a+,20:leftx+", {{10, 0, A, 1}}, 6},
        {"10:a+,20:nosuch", {{10, 0, A, 1}}, 6},
        {"10:a+,x:a", {{10, 0, A, 1}}, 6},
        {"10:a+;20:b", {}, 0},
        {"10:a=2", {}, 0},  // a button is 0 or 1
        {"10:leftx=32768", {}, 0},
        {"10:righttrigger=-1", {}, 0},  // a trigger reads 0 ... 32767
        {"10:leftx=", {}, 0},
        {"10:leftx=5z", {}, 0},
        {"4294967195:a", {{4294967195u, 0, A, 1}, {4294967295u, 0, A, 0}}, -1},
        {"4294967196:a+", {}, 0},  // times stop 100 ms short of 2^32, so that a tap's release fits
        {"1:a+,2:a-,3:a", {{1, 0, A, 1}, {2, 0, A, 0}}, 10, 3},  // the tap does not fit
        {"", {}, -1},
    };
    static pad_event out[pad_capacity];
    for (auto& c : cases) {
        const char* stop = nullptr;
        int n = automation_parse_pad(c.text, out, c.capacity, &stop);
        std::vector<pad_ev> v;
        for (int i = 0; i < n; i++) v.push_back({out[i].time, out[i].axis, out[i].input, out[i].value});
        EXPECT_EQ(v, c.events) << c.text;
        EXPECT_EQ(stop ? int(stop - c.text) : -1, c.stop) << c.text;
    }
}

// A pump with the automation variables of each test.
struct hooks : with_dirs {
    fs::path cwd;
    void SetUp() override {
        with_dirs::SetUp();
        cwd = fs::current_path();
        fs::current_path(root);
        for (const char* v : {"ZYNTAR_INPUT", "ZYNTAR_SHOT", "ZYNTAR_QUIT_MS", "ZYNTAR_RECORD", "ZYNTAR_PAD"})
            unsetenv(v);
        automation_reset();
        platform_pump_reset();
        timing_now = fake_clock;
        fake_now = 0;
        vga_set_mode(0x13);
    }
    void TearDown() override {
        for (const char* v : {"ZYNTAR_INPUT", "ZYNTAR_SHOT", "ZYNTAR_QUIT_MS", "ZYNTAR_RECORD", "ZYNTAR_PAD"})
            unsetenv(v);
        automation_reset();
        platform_pump_reset();
        timing_use_virtual(0);
        vga_set_mode(3);
        fs::current_path(cwd);
        with_dirs::TearDown();
    }
    static std::vector<uint8_t> at(double t) {
        fake_now = t;
        platform_pump();
        std::vector<uint8_t> q;
        while (kb_queue_size()) q.push_back(kb_queue_pop());
        return q;
    }
    // Colours pixel 0 of the chained picture with DAC entry 1 set to r, g, b.
    static void paint(uint8_t r, uint8_t g, uint8_t b) {
        wb(0xA000, 0, 1);
        port_out(0x3C8, 1);
        port_out(0x3C9, r);
        port_out(0x3C9, g);
        port_out(0x3C9, b);
    }
};

using bytes = std::vector<uint8_t>;

TEST_F(hooks, script_entries_go_out_at_their_time_in_list_order) {
    setenv("ZYNTAR_INPUT", "1000:1c,500:14d+,1500:14d-,2000:1e,1000:1f+", 1);
    EXPECT_EQ(at(499.9), bytes{});
    EXPECT_EQ(at(500.0), (bytes{0xE0, 0x4D}));
    EXPECT_EQ(at(999.5), bytes{});
    EXPECT_EQ(at(1099.0), (bytes{0x1C, 0x1F}));
    EXPECT_EQ(at(1099.5), bytes{});  // the same millisecond: no pass
    EXPECT_EQ(at(5000.0), (bytes{0x9C, 0xE0, 0xCD, 0x1E, 0x9E}));
    EXPECT_EQ(at(6000.0), bytes{});
}

TEST_F(hooks, script_is_read_from_a_file_after_an_at_sign) {
    std::string big;  // 10,000 entries: more than a variable's 8189
    for (int i = 0; i < 5000; i++) big += std::to_string(10 * i) + ":2+\n" + std::to_string(10 * i + 5) + ":2-\n";
    write_host_file(root / "keys.txt", big);
    setenv("ZYNTAR_INPUT", "@keys.txt", 1);
    EXPECT_EQ(at(0), (bytes{0x02}));
    EXPECT_EQ(at(5), (bytes{0x82}));
    at(49989);
    EXPECT_EQ(at(49990), (bytes{0x02}));
    EXPECT_EQ(at(49995), (bytes{0x82}));
    setenv("ZYNTAR_INPUT", "@missing.txt", 1);
    automation_reset();
    run_end e = run_end_of([] { at(50000); });
    EXPECT_EQ(e.stop, machine_stop_fatal);
    EXPECT_EQ(e.err.rfind("zyntar94: cannot read the key script missing.txt: ", 0), 0u) << e.err;
}

TEST_F(hooks, screenshots_show_the_current_picture_in_list_order) {
    setenv("ZYNTAR_SHOT", "300:b.bmp,100:a.bmp,200:c.bmp,250:/no/such/dir/x.bmp,260:d.bmp", 1);
    paint(63, 0, 0);
    at(150);
    EXPECT_FALSE(fs::exists("a.bmp"));  // waits for b.bmp
    paint(0, 63, 0);
    at(300);
    for (const char* n : {"a.bmp", "b.bmp", "c.bmp", "d.bmp"}) ASSERT_TRUE(fs::exists(n)) << n;
    EXPECT_EQ(read_host_file("a.bmp"), read_host_file("b.bmp"));
    // The file holds what vga_render makes of the state now, not the last frame.
    SDL_Surface* s = SDL_LoadBMP("b.bmp");
    ASSERT_NE(s, nullptr) << SDL_GetError();
    SDL_Surface* argb = SDL_ConvertSurfaceFormat(s, SDL_PIXELFORMAT_ARGB8888, 0);
    ASSERT_EQ(argb->w, 320);
    ASSERT_EQ(argb->h, 200);
    static uint32_t expected[320 * 200];
    vga_render(expected);
    EXPECT_EQ(expected[0], 0xFF00FF00u);
    for (int y = 0; y < 200; y++)
        ASSERT_EQ(std::memcmp(static_cast<uint8_t*>(argb->pixels) + y * argb->pitch, expected + 320 * y, 1280), 0)
            << "row " << y;
    SDL_FreeSurface(argb);
    SDL_FreeSurface(s);
}

TEST_F(hooks, timed_quit_comes_after_the_screenshots_of_its_pass) {
    setenv("ZYNTAR_SHOT", "10000:last.bmp", 1);
    setenv("ZYNTAR_QUIT_MS", "10000", 1);
    at(9999);
    at(10000);  // not yet: the quit needs a later time
    EXPECT_TRUE(fs::exists("last.bmp"));
    fs::remove("last.bmp");
    EXPECT_EQ(machine_stop, machine_stop_none);
    run_end e = run_end_of([] {
        setenv("ZYNTAR_SHOT", "10001:last.bmp", 1);
        automation_reset();
        at(10001);
    });
    EXPECT_EQ(e.stop, machine_stop_exit);
    EXPECT_EQ(e.status, 0);
    EXPECT_TRUE(fs::exists("last.bmp"));
    setenv("ZYNTAR_QUIT_MS", "soon", 1);  // not a number: 0
    e = run_end_of([] { at(10002); });
    EXPECT_EQ(e.stop, machine_stop_exit);
    EXPECT_EQ(e.status, 0);
    setenv("ZYNTAR_QUIT_MS", "-1", 1);  // never
    e = run_end_of([] { at(4000000000.0); });
    EXPECT_EQ(e.stop, machine_stop_none);
}

TEST_F(hooks, recordings_hold_every_key_event_with_its_pass_time) {
    setenv("ZYNTAR_RECORD", "rec.txt", 1);
    setenv("ZYNTAR_INPUT", "20:1c,30:0", 1);
    at(5.7);
    send_key(0x14D, 1);
    at(20.2);
    at(120);
    send_key(0, 1);      // no key: not recorded
    automation_reset();  // closes the recording
    EXPECT_EQ(read_host_file("rec.txt"), "5:14d+\n20:1c+\n120:1c-\n");
    // Played back, the recording gives the same queue at the same times.
    setenv("ZYNTAR_INPUT", "@rec.txt", 1);
    unsetenv("ZYNTAR_RECORD");
    EXPECT_EQ(at(4), bytes{});
    EXPECT_EQ(at(5), (bytes{0xE0, 0x4D}));
    EXPECT_EQ(at(20), (bytes{0x1C}));
    EXPECT_EQ(at(120), (bytes{0x9C}));
}

// ZYNTAR_PAD: a virtual controller takes the place of the open one and moves
// as the script says, seen by the key mapping and by the BIOS joystick alike;
// after a saved state is loaded it stands as the script has it at the state's
// time, and the later entries come again.
TEST_F(hooks, pad_script_drives_a_virtual_controller) {
    SDL_SetHint(SDL_HINT_JOYSTICK_ALLOW_BACKGROUND_EVENTS, "0");  // the script's controller counts all the same
    ASSERT_EQ(SDL_Init(SDL_INIT_GAMECONTROLLER), 0) << SDL_GetError();
    setenv("ZYNTAR_PAD", "100:a,200:leftx=-32768,300:leftx=32767,400:righttrigger=32767,500:righttrigger=0", 1);
    bios_joystick_read = platform_joystick_read;
    // A controller plugged in with A held: the script's takes its place.
    int other = SDL_JoystickAttachVirtual(SDL_JOYSTICK_TYPE_GAMECONTROLLER, SDL_CONTROLLER_AXIS_MAX,
                                          SDL_CONTROLLER_BUTTON_MAX, 0);
    ASSERT_GE(other, 0) << SDL_GetError();
    pad = SDL_GameControllerOpen(other);
    ASSERT_NE(pad, nullptr) << SDL_GetError();
    SDL_JoystickSetVirtualButton(SDL_GameControllerGetJoystick(pad), SDL_CONTROLLER_BUTTON_A, 1);
    SDL_GameControllerUpdate();
    auto joystick = [](uint16_t dx) {
        R.ah = 0x84;
        R.dx = dx;
        bios_int(0x15);
        return R.cf ? -1 : int(R.ax);
    };
    struct step {
        double t;
        bytes keys;
        int buttons, x;
    } steps[] = {
        {50, {}, 0xF0, 128},
        {100, {0x36}, 0xE0, 128},
        {200, {0xE0, 0x4B, 0xB6}, 0xF0, 0},
        {300, {0xE0, 0xCB, 0xE0, 0x4D}, 0xF0, 255},
        {400, {0x36}, 0xF0, 255},
        {500, {0xB6}, 0xF0, 255},
    };
    for (const step& s : steps) {
        SCOPED_TRACE(s.t);
        EXPECT_EQ(at(s.t), s.keys);
        ASSERT_NE(pad, nullptr);
        EXPECT_EQ(joystick(0), s.buttons);
        EXPECT_EQ(joystick(1), s.x);
    }
    // A state taken at 250 is loaded: the stick is left again, and right at 300.
    kb.pass_now = kb.last_pump = 250;
    automation_resume();
    SDL_GameControllerUpdate();
    EXPECT_EQ(joystick(1), 0);
    at(300);
    EXPECT_EQ(joystick(1), 255);
    bios_joystick_read = nullptr;
    automation_reset();  // lets the virtual controller go
    EXPECT_EQ(pad, nullptr);
    EXPECT_EQ(SDL_NumJoysticks(), 1);
    SDL_JoystickDetachVirtual(0);
    SDL_Quit();
}

TEST_F(hooks, pad_script_entry_that_cannot_be_used_is_reported) {
    ASSERT_EQ(SDL_Init(SDL_INIT_GAMECONTROLLER), 0) << SDL_GetError();
    setenv("ZYNTAR_PAD", "10:a+,20:wheel=1,30:b+", 1);
    testing::internal::CaptureStderr();
    EXPECT_EQ(at(40), (bytes{0x36}));  // A; B never comes
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "zyntar94: ZYNTAR_PAD: cannot use the entry at \"20:wheel=1,30:b+\"; the rest is ignored\n");
    automation_reset();
    SDL_Quit();
}

TEST_F(hooks, print_screen_saves_a_png_in_the_save_directory) {
    ASSERT_EQ(SDL_Init(SDL_INIT_VIDEO), 0) << SDL_GetError();
    paint(0, 0, 63);
    SDL_Event e{};
    e.type = SDL_KEYDOWN;
    e.key.keysym.scancode = SDL_SCANCODE_PRINTSCREEN;
    SDL_PushEvent(&e);
    ::testing::internal::CaptureStdout();
    EXPECT_EQ(at(1), bytes{});
    std::string said = ::testing::internal::GetCapturedStdout();
    SDL_Quit();
    std::vector<fs::path> pngs;
    for (auto& f : fs::directory_iterator(save / "screenshots")) pngs.push_back(f.path());
    ASSERT_EQ(pngs.size(), 1u);
    EXPECT_EQ(pngs[0].extension(), ".png");
    EXPECT_NE(said.find(pngs[0].string()), std::string::npos) << said;
    std::string png = read_host_file(pngs[0]);
    EXPECT_EQ(png.substr(1, 3), "PNG");
    fs::remove_all(save / "screenshots");
}

}  // namespace
