// The event pump as a player drives it: SDL key events pushed into SDL's own
// queue (dummy video driver), a virtual game controller, Alt+Enter, the window
// closing, and the key queue's full rules. The pump's clock is injected.
#include <SDL.h>

#include <functional>
#include <vector>

#include "sound/sound.h"
#include "tests/unit/services_fixture.h"
#include "tests/unit/run_end.h"

namespace {

using namespace services_test;

// Milliseconds as the pump sees them. They move only when a test moves them, so the result of a
// pass never depends on how fast the machine runs.
double fake_now;
double fake_clock() { return fake_now; }

// Empties the key queue, oldest byte first. Each check therefore sees only the bytes queued since
// the last drain, and a byte left unread would show up in the next comparison.
std::vector<uint8_t> drain_queue() {
    std::vector<uint8_t> out;
    while (kb_queue_size()) out.push_back(kb_queue_pop());
    return out;
}

// One key event to push. The defaults let a plain press or release be written as {scancode, down};
// repeat marks an auto-repeat, and mod is the modifier state at that moment.
struct key {
    SDL_Scancode sc;
    int down;
    int repeat = 0;
    Uint16 mod = KMOD_NONE;
};

// SDL_PushEvent does not alter SDL's own keyboard state, so a held Alt has to travel in the
// event's mod field; pushing an Alt press beforehand is not enough. The assertion returns from
// this helper only, so the calling test runs on after a failed push.
void push_key(const key& k) {
    SDL_Event e{};
    e.type = k.down ? SDL_KEYDOWN : SDL_KEYUP;
    e.key.state = k.down ? SDL_PRESSED : SDL_RELEASED;
    e.key.repeat = Uint8(k.repeat);
    e.key.keysym.scancode = k.sc;
    e.key.keysym.mod = k.mod;
    e.key.windowID = win ? SDL_GetWindowID(win) : 0;
    ASSERT_EQ(SDL_PushEvent(&e), 1) << SDL_GetError();
}

struct pump : ::testing::Test {
    // Runs once for each suite. The fixtures derived from this one inherit it, so each of them
    // starts SDL and creates its own window. The hint is set before SDL_Init so that it is in
    // force when the controller subsystem starts.
    static void SetUpTestSuite() {
        // The dummy driver's window never has focus, which would mute the controller.
        SDL_SetHint(SDL_HINT_JOYSTICK_ALLOW_BACKGROUND_EVENTS, "1");
        ASSERT_EQ(SDL_Init(SDL_INIT_VIDEO | SDL_INIT_GAMECONTROLLER), 0) << SDL_GetError();
        win = SDL_CreateWindow("pump test", 0, 0, 320, 240, SDL_WINDOW_RESIZABLE);
        ASSERT_NE(win, nullptr) << SDL_GetError();
    }
    static void TearDownTestSuite() {
        SDL_DestroyWindow(win);
        // Cleared because win is shared with the code under test and outlives this suite; push_key
        // also takes null to mean window ID 0.
        win = nullptr;
        SDL_Quit();
    }
    // Brings back a known state. Events left by the window or an earlier test are thrown away,
    // full screen left on by an Alt+Enter test is undone, and the first pass is spent before the
    // reset so that nothing it did reaches the test.
    void SetUp() override {
        timing_now = fake_clock;
        fake_now = 1;
        SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
        SDL_SetWindowFullscreen(win, 0);
        platform_pump();  // the first pass reads the (empty) automation lists
        platform_pump_reset();
    }
    void TearDown() override {
        SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
        // The mute flag is a global that Alt+M flips, so a test that failed halfway would
        // otherwise leave later ones muted.
        sound_muted.store(0);
        timing_use_virtual(0);
        platform_pump_reset();
    }
    // One pass of the pump in the next millisecond.
    static void pass() {
        // The clock has to move first: a second pump call within the same millisecond leaves SDL's
        // events unread, and the test would find an empty queue.
        fake_now += 1;
        platform_pump();
    }
};

// A batch of key events and the exact bytes they leave in the queue, in order.
struct key_case {
    const char* name;
    std::vector<key> keys;
    std::vector<uint8_t> queued;
};

// A press queues the code's low seven bits and a release the same byte with 0x80 added; a code
// with 0x100 set gets an E0 prefix each time. Right arrow, 0x14D, is thus E0 4D when pressed and
// E0 CD when released. Space and Left Ctrl send Right Shift (36, then B6) ahead of their own byte,
// on the press and on the release.
TEST_F(pump, keys_become_scan_codes) {
    const key_case cases[] = {
        {"Space also holds Right Shift", {{SDL_SCANCODE_SPACE, 1}, {SDL_SCANCODE_SPACE, 0}}, {0x36, 0x39, 0xB6, 0xB9}},
        {"Left Ctrl also holds Right Shift",
         {{SDL_SCANCODE_LCTRL, 1}, {SDL_SCANCODE_LCTRL, 0}},
         {0x36, 0x1D, 0xB6, 0x9D}},
        {"Right arrow is extended", {{SDL_SCANCODE_RIGHT, 1}, {SDL_SCANCODE_RIGHT, 0}}, {0xE0, 0x4D, 0xE0, 0xCD}},
        {"keypad 6 is not", {{SDL_SCANCODE_KP_6, 1}, {SDL_SCANCODE_KP_6, 0}}, {0x4D, 0xCD}},
        {"Right Alt", {{SDL_SCANCODE_RALT, 1}, {SDL_SCANCODE_RALT, 0}}, {0xE0, 0x38, 0xE0, 0xB8}},
        {"keypad Enter", {{SDL_SCANCODE_KP_ENTER, 1}}, {0xE0, 0x1C}},
        {"Escape and F12",
         {{SDL_SCANCODE_ESCAPE, 1}, {SDL_SCANCODE_F12, 1}, {SDL_SCANCODE_F12, 0}},
         {0x01, 0x58, 0xD8}},
        {"a held key is made once",
         {{SDL_SCANCODE_A, 1}, {SDL_SCANCODE_A, 1, 1}, {SDL_SCANCODE_A, 1, 1}, {SDL_SCANCODE_A, 0}},
         {0x1E, 0x9E}},
        {"unmapped keys send nothing",
         {{SDL_SCANCODE_NUMLOCKCLEAR, 1},
          {SDL_SCANCODE_KP_DIVIDE, 1},
          {SDL_SCANCODE_LGUI, 1},
          {SDL_SCANCODE_SCROLLLOCK, 0}},
         {}},
        {"Alt+Enter toggles, Return's release still reaches the game",
         {{SDL_SCANCODE_LALT, 1},
          {SDL_SCANCODE_RETURN, 1, 0, KMOD_LALT},
          {SDL_SCANCODE_RETURN, 0, 0, KMOD_LALT},
          {SDL_SCANCODE_LALT, 0}},
         {0x38, 0x9C, 0xB8}},
        {"Alt+M: neither M nor its release reaches the game",
         {{SDL_SCANCODE_LALT, 1},
          {SDL_SCANCODE_M, 1, 0, KMOD_LALT},
          {SDL_SCANCODE_M, 1, 1, KMOD_LALT},
          {SDL_SCANCODE_M, 0, 0, KMOD_LALT},
          {SDL_SCANCODE_LALT, 0}},
         {0x38, 0xB8}},
        {"Alt+M with Alt let go first: M's release is still held back",
         {{SDL_SCANCODE_RALT, 1}, {SDL_SCANCODE_M, 1, 0, KMOD_RALT}, {SDL_SCANCODE_RALT, 0}, {SDL_SCANCODE_M, 0}},
         {0xE0, 0x38, 0xE0, 0xB8}},
        {"M without Alt is a key", {{SDL_SCANCODE_M, 1}, {SDL_SCANCODE_M, 0}}, {0x32, 0xB2}},
    };
    for (const key_case& c : cases) {
        // The whole batch is pushed before a single pass, so this also checks that one pass
        // handles all waiting events in order. Nothing is reset between cases: keypad Enter and
        // Escape stay pressed through the cases after them, so a new case should not press a key
        // that an earlier one left down.
        for (const key& k : c.keys) push_key(k);
        pass();
        EXPECT_EQ(drain_queue(), c.queued) << c.name;
    }
}

TEST_F(pump, alt_enter_toggles_desktop_full_screen_on_every_key_down) {
    auto full = [] {
        // SDL_WINDOW_FULLSCREEN_DESKTOP consists of two bits, one of them the plain
        // SDL_WINDOW_FULLSCREEN flag. Testing for non-zero would also accept ordinary full screen,
        // so the masked value is compared with the whole constant.
        return (SDL_GetWindowFlags(win) & SDL_WINDOW_FULLSCREEN_DESKTOP) == SDL_WINDOW_FULLSCREEN_DESKTOP;
    };
    ASSERT_FALSE(full());
    push_key({SDL_SCANCODE_RETURN, 1, 0, KMOD_RALT});
    pass();
    EXPECT_TRUE(full());
    push_key({SDL_SCANCODE_RETURN, 1, 1, KMOD_RALT});  // an auto-repeat toggles again
    pass();
    EXPECT_FALSE(full());
    push_key({SDL_SCANCODE_RETURN, 1, 0, KMOD_LSHIFT});  // Return without Alt is a key
    pass();
    EXPECT_FALSE(full());
    // The queue was not drained on the way, so this covers all three passes: both Alt+Return
    // presses sent nothing, and only the Return with Shift left its 1C.
    EXPECT_EQ(drain_queue(), std::vector<uint8_t>{0x1C});
}

// Unlike Alt+Enter, Alt+M acts on the first key-down only, so holding it does not flicker the
// sound. Either Alt key works.
TEST_F(pump, alt_m_turns_the_sound_off_and_on_again) {
    ASSERT_EQ(sound_muted.load(), 0);
    push_key({SDL_SCANCODE_M, 1, 0, KMOD_LALT});
    pass();
    EXPECT_EQ(sound_muted.load(), 1);
    push_key({SDL_SCANCODE_M, 1, 1, KMOD_LALT});  // held: no change
    push_key({SDL_SCANCODE_M, 0, 0, KMOD_LALT});
    pass();
    EXPECT_EQ(sound_muted.load(), 1);
    push_key({SDL_SCANCODE_M, 1, 0, KMOD_RALT});
    push_key({SDL_SCANCODE_M, 0, 0, KMOD_RALT});
    pass();
    EXPECT_EQ(sound_muted.load(), 0);
    push_key({SDL_SCANCODE_M, 1, 0, KMOD_LSHIFT});  // M without Alt is a key
    pass();
    EXPECT_EQ(sound_muted.load(), 0);
    // Covers every pass above. The two Alt+M presses, the repeat and both releases queued nothing;
    // the single 32 comes from M with Shift.
    EXPECT_EQ(drain_queue(), std::vector<uint8_t>{0x32});
}

// The queue takes 63 bytes. With 61 waiting, E0 4D just fits; with 62, the E0 takes the last place
// and the 4D is dropped; with 63, nothing goes in. The codes go straight to send_key, without SDL
// events.
TEST_F(pump, a_full_queue_drops_bytes_and_never_overwrites) {
    struct {
        int waiting;
        int32_t code;
        std::vector<uint8_t> added;
    } cases[] = {
        {61, 0x14D, {0xE0, 0x4D}}, {62, 0x14D, {0xE0}},  // a lone prefix can remain
        {63, 0x14D, {}},           {62, 0x1E, {0x1E}},  {63, 0x1E, {}},
    };
    for (auto& c : cases) {
        platform_pump_reset();
        // The filler bytes are their own positions, 0, 1, 2 and so on, so a waiting byte that was
        // overwritten or moved shows up in the check below.
        for (int i = 0; i < c.waiting; i++) kb_queue_push(uint8_t(i));
        send_key(c.code, 1);
        std::vector<uint8_t> q = drain_queue();
        // Has to stop the test on a mismatch: the indexing and the iterator arithmetic below would
        // run past the end of a shorter vector.
        ASSERT_EQ(q.size(), size_t(c.waiting) + c.added.size()) << c.waiting << " waiting, code " << c.code;
        for (int i = 0; i < c.waiting; i++) EXPECT_EQ(q[i], i);
        EXPECT_EQ(std::vector<uint8_t>(q.begin() + c.waiting, q.end()), c.added);
        // The program is told the key is held only when its code went in whole.
        EXPECT_EQ(kb_code_in(kb.held, c.code), c.added.size() == (c.code & 0x100 ? 2u : 1u))
            << c.waiting << " waiting, code " << c.code;
    }
}

// A state loaded while the player holds nothing: what it holds is released
// (the releases in code order), once.
TEST_F(pump, a_loaded_state_releases_the_keys_nobody_holds) {
    const struct {
        const char* name;
        std::vector<int32_t> held;
        std::vector<uint8_t> queued;
    } cases[] = {
        {"nothing held", {}, {}},
        {"Right Shift and Right", {0x14D, 0x36}, {0xB6, 0xE0, 0xCD}},
        {"Escape", {0x01}, {0x81}},
        {"Left, from a controller unplugged since", {0x14B}, {0xE0, 0xCB}},
    };
    for (const auto& c : cases) {
        platform_pump_reset();
        // Writes the held set directly, as a loaded state would, so no make code enters the queue
        // and the bytes seen later are the releases alone. The second case lists 0x14D before
        // 0x36, yet B6 comes out ahead of E0 CD, which shows that the order is by code and not by
        // insertion.
        for (int32_t code : c.held) kb_code_put(kb.held, code, true);
        // Entry 0 is the controller's Left input, code 0x14B. It is set only where Left is among
        // the held codes, so the two records agree as they would in a saved state.
        kb_pad_state[0] = kb_code_in(kb.held, 0x14B);
        input_state_loaded();
        pass();
        EXPECT_EQ(drain_queue(), c.queued) << c.name;
        for (int32_t code : c.held) EXPECT_FALSE(kb_code_in(kb.held, code)) << c.name << ", code " << code;
        EXPECT_EQ(kb_pad_state[0], 0) << c.name << ": a later controller has nothing to release";
        // input_state_loaded only asks for the alignment and the next pass carries it out, so a
        // second pass is needed to show that the request has been used up.
        pass();
        EXPECT_TRUE(drain_queue().empty()) << c.name << ": aligned once";
    }
}

TEST_F(pump, one_pass_per_millisecond) {
    push_key({SDL_SCANCODE_Q, 1});
    pass();
    push_key({SDL_SCANCODE_W, 1});
    // Q was taken in millisecond 2 and the clock has not moved since, so this call must leave W
    // waiting. The first drain sees only 10 (Q), and 11 (W) arrives with the next pass.
    platform_pump();  // the same millisecond: events wait in SDL's queue
    EXPECT_EQ(drain_queue(), std::vector<uint8_t>{0x10});
    pass();
    EXPECT_EQ(drain_queue(), std::vector<uint8_t>{0x11});
}

// Compares each entry with all those before it, which covers every pair once. A zero code is ruled
// out because key_map_code returns 0 for a scancode that has no entry, as with Print Screen below.
TEST_F(pump, the_key_map_has_every_scancode_once) {
    for (int i = 0; i < key_map_size; i++) {
        EXPECT_NE(key_map[i].code, 0);
        for (int j = 0; j < i; j++) EXPECT_NE(key_map[i].scancode, key_map[j].scancode) << i << " " << j;
    }
    EXPECT_EQ(key_map_code(SDL_SCANCODE_DELETE), 0x153);
    EXPECT_EQ(key_map_code(SDL_SCANCODE_O), 0x18);
    EXPECT_EQ(key_map_code(SDL_SCANCODE_PRINTSCREEN), 0);
}

// The quit event is handled inside pass(), so the program ends there; run_end_of catches that end
// and hands back how it stopped and with what status.
TEST_F(pump, closing_the_window_ends_the_program_with_status_0) {
    run_end e = run_end_of([&] {
        SDL_Event ev{};
        ev.type = SDL_QUIT;
        SDL_PushEvent(&ev);
        pass();
    });
    EXPECT_EQ(e.stop, machine_stop_exit);
    EXPECT_EQ(e.status, 0);
}

// A virtual controller whose axes and buttons are SDL's controller axes and
// buttons by number.
struct controller : pump {
    // The device index from SDL, or -1 until the virtual controller is attached. Detaching needs
    // this index, not the joystick pointer.
    int index = -1;
    // Borrowed from pad, which the pump opens. It is not closed here and must not be used once pad
    // has been closed.
    SDL_Joystick* joy = nullptr;
    void SetUp() override {
        pump::SetUp();
        index = SDL_JoystickAttachVirtual(SDL_JOYSTICK_TYPE_GAMECONTROLLER, SDL_CONTROLLER_AXIS_MAX,
                                          SDL_CONTROLLER_BUTTON_MAX, 0);
        ASSERT_GE(index, 0) << SDL_GetError();
        pass();  // the pump opens it from its device event
        ASSERT_NE(pad, nullptr);
        joy = SDL_GameControllerGetJoystick(pad);
    }
    void TearDown() override {
        // The unplugging test ends with pad already null and the device detached; hence the test
        // here, and the detach result below is not checked.
        if (pad) SDL_GameControllerClose(pad);
        pad = nullptr;
        SDL_JoystickDetachVirtual(index);
        pump::TearDown();
    }
    // For a trigger, adding 32766 before dividing by 32767 rounds up. For v = 16001 the quotient
    // is 32003, giving a raw -765; for 0 it gives -32768 and for 32767 it gives 32767. The largest
    // product still fits a 32-bit int. Trigger values must not be negative. SDL applies the new
    // value at its next joystick update, so a pass has to follow before any key appears.
    void axis(SDL_GameControllerAxis a, int v) {
        // SDL maps a trigger's full range -32768 ... 32767 onto 0 ... 32767:
        // the smallest raw value that reads as v.
        if (a == SDL_CONTROLLER_AXIS_TRIGGERLEFT || a == SDL_CONTROLLER_AXIS_TRIGGERRIGHT)
            v = (v * 65535 + 32766) / 32767 - 32768;
        SDL_JoystickSetVirtualAxis(joy, a, Sint16(v));
    }
    void button(SDL_GameControllerButton b, int down) { SDL_JoystickSetVirtualButton(joy, b, Uint8(down)); }
};

// The steps build on one another: each starts from the stick and button positions the last one
// left, so their order matters. Limits are exclusive, and each is tried on both sides: 12000 for
// left and right, 20000 for up, 16000 for the trigger.
TEST_F(controller, sticks_and_buttons_become_keys_on_their_edges) {
    struct step {
        const char* name;
        std::function<void(controller&)> act;
        std::vector<uint8_t> queued;
    } steps[] = {
        {"LEFTX -12000 is not left", [](controller& c) { c.axis(SDL_CONTROLLER_AXIS_LEFTX, -12000); }, {}},
        {"LEFTX -12001 is", [](controller& c) { c.axis(SDL_CONTROLLER_AXIS_LEFTX, -12001); }, {0xE0, 0x4B}},
        {"held: nothing more", [](controller& c) { c.axis(SDL_CONTROLLER_AXIS_LEFTX, -32768); }, {}},
        {"released", [](controller& c) { c.axis(SDL_CONTROLLER_AXIS_LEFTX, 0); }, {0xE0, 0xCB}},
        {"LEFTX 12001 is right", [](controller& c) { c.axis(SDL_CONTROLLER_AXIS_LEFTX, 12001); }, {0xE0, 0x4D}},
        {"d-pad right keeps it",
         [](controller& c) {
             // Both changes land in the same pass. The d-pad and the stick feed one Right input,
             // which is still on when the pump looks, so there is no edge and no byte.
             c.button(SDL_CONTROLLER_BUTTON_DPAD_RIGHT, 1);
             c.axis(SDL_CONTROLLER_AXIS_LEFTX, 0);
         },
         {}},
        {"d-pad right released", [](controller& c) { c.button(SDL_CONTROLLER_BUTTON_DPAD_RIGHT, 0); }, {0xE0, 0xCD}},
        {"LEFTY -20000 is not up", [](controller& c) { c.axis(SDL_CONTROLLER_AXIS_LEFTY, -20000); }, {}},
        {"LEFTY -20001 is", [](controller& c) { c.axis(SDL_CONTROLLER_AXIS_LEFTY, -20001); }, {0xE0, 0x48}},
        {"stick down releases up and sends nothing of its own",
         [](controller& c) { c.axis(SDL_CONTROLLER_AXIS_LEFTY, 32767); },
         {0xE0, 0xC8}},
        {"B, Start, Back, Y",
         [](controller& c) {
             c.button(SDL_CONTROLLER_BUTTON_B, 1);
             c.button(SDL_CONTROLLER_BUTTON_START, 1);
             c.button(SDL_CONTROLLER_BUTTON_BACK, 1);
             c.button(SDL_CONTROLLER_BUTTON_Y, 1);
             c.button(SDL_CONTROLLER_BUTTON_X, 1);  // not mapped
         },
         {0x1C, 0x3B, 0x01, 0x3C}},
        {"A and the trigger share Right Shift",
         [](controller& c) {
             // Unlike the d-pad and stick, these are two separate inputs that happen to send the
             // same code. Each reports its own edges, hence two makes here, and later a break for
             // A while the trigger is still down.
             c.button(SDL_CONTROLLER_BUTTON_A, 1);
             c.axis(SDL_CONTROLLER_AXIS_TRIGGERRIGHT, 16001);
         },
         {0x36, 0x36}},
        {"releasing A while the trigger is held breaks it",
         [](controller& c) { c.button(SDL_CONTROLLER_BUTTON_A, 0); },
         {0xB6}},
        {"trigger at 16000 is released",
         [](controller& c) { c.axis(SDL_CONTROLLER_AXIS_TRIGGERRIGHT, 16000); },
         {0xB6}},
    };
    for (auto& s : steps) {
        s.act(*this);
        pass();
        EXPECT_EQ(drain_queue(), s.queued) << s.name;
    }
}

TEST_F(controller, unplugging_while_held_leaves_no_break_code) {
    axis(SDL_CONTROLLER_AXIS_LEFTX, -20000);
    pass();
    EXPECT_EQ(drain_queue(), (std::vector<uint8_t>{0xE0, 0x4B}));
    ASSERT_EQ(SDL_JoystickDetachVirtual(index), 0);
    pass();
    EXPECT_EQ(pad, nullptr);
    // A further pass with no controller: the held Left must not turn into a late E0 CB just
    // because there is nothing left to read.
    pass();
    EXPECT_TRUE(drain_queue().empty());
    EXPECT_EQ(kb_pad_state[0], 1);  // kept for the next controller
}

// A state saved while the stick was held left, loaded while the d-pad holds
// right: left is released, right pressed, and the controller's edges go on
// from there.
TEST_F(controller, a_loaded_state_is_set_against_the_controller) {
    // No pass runs between this and the load, so the pump first meets the d-pad when it aligns the
    // loaded state. Left is held only in that state and is released first (E0 CB); Right is held
    // only on the device and is then pressed (E0 4D).
    button(SDL_CONTROLLER_BUTTON_DPAD_RIGHT, 1);
    kb_code_put(kb.held, 0x14B, true);
    kb_pad_state[0] = 1;
    input_state_loaded();
    pass();
    EXPECT_EQ(drain_queue(), (std::vector<uint8_t>{0xE0, 0xCB, 0xE0, 0x4D}));
    EXPECT_EQ(kb_pad_state[0], 0);
    EXPECT_EQ(kb_pad_state[1], 1);
    pass();
    EXPECT_TRUE(drain_queue().empty());
    // The alignment recorded Right as held, so letting it go is an ordinary edge and sends its
    // break code.
    button(SDL_CONTROLLER_BUTTON_DPAD_RIGHT, 0);
    pass();
    EXPECT_EQ(drain_queue(), (std::vector<uint8_t>{0xE0, 0xCD}));
}

// keys.ini: what the player's own file changes, and that it changes nothing
// when it is absent.
struct keys_file : controller {
    fs::path dir;
    std::string err;  // standard error while the file was read
    void SetUp() override {
        controller::SetUp();
        // mkdtemp writes the unique name over the X characters, so this must be a writable array
        // and not a pointer to a literal.
        char tmpl[] = "/tmp/zyntar_keys_XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir = tmpl;
    }
    void TearDown() override {
        fs::remove_all(dir);
        controller::TearDown();
    }
    // Null text writes no file, so the loader is given a path that does not exist. Standard error
    // is captured around the loader call alone, which keeps other output out of err.
    void load(const char* text) {
        if (text) write_host_file(dir / "keys.ini", text);
        testing::internal::CaptureStderr();
        input_load_keys((dir / "keys.ini").c_str());
        err = testing::internal::GetCapturedStderr();
    }
};

// The file's lines also try the accepted forms: a comment, an empty line, names in another letter
// case, spaces around the parts, none around the equals sign, and a carriage return at the end.
// Codes are hexadecimal, with 0x100 marking an extended key, so 14d sends E0 4D. Code 0 silences a
// key.
TEST_F(keys_file, maps_keys_and_buttons_in_place_of_their_defaults) {
    load(
        "# my keys\n"
        "\n"
        "key Space = 1c\n"
        "  key   left ctrl=0  \r\n"
        "key Keypad 6 = 14d\n"
        "button x = 39\n"
        "button a = 150\n");
    EXPECT_EQ(err, "");
    const key_case cases[] = {
        {"Space is Enter alone, no Right Shift", {{SDL_SCANCODE_SPACE, 1}, {SDL_SCANCODE_SPACE, 0}}, {0x1C, 0x9C}},
        {"Left Ctrl sends nothing", {{SDL_SCANCODE_LCTRL, 1}, {SDL_SCANCODE_LCTRL, 0}}, {}},
        {"keypad 6 is the extended Right arrow",
         {{SDL_SCANCODE_KP_6, 1}, {SDL_SCANCODE_KP_6, 0}},
         {0xE0, 0x4D, 0xE0, 0xCD}},
        {"a held remapped key is made once",
         {{SDL_SCANCODE_SPACE, 1}, {SDL_SCANCODE_SPACE, 1, 1}, {SDL_SCANCODE_SPACE, 0}},
         {0x1C, 0x9C}},
        {"other keys keep theirs", {{SDL_SCANCODE_RETURN, 1}, {SDL_SCANCODE_RCTRL, 1}}, {0x1C, 0xE0, 0x1D}},
    };
    for (const key_case& c : cases) {
        for (const key& k : c.keys) push_key(k);
        pass();
        EXPECT_EQ(drain_queue(), c.queued) << c.name;
    }
    struct step {
        const char* name;
        std::function<void(keys_file&)> act;
        std::vector<uint8_t> queued;
        int a_state;  // kb_pad_state of the default A input
    } steps[] = {
        {"X, unmapped by default, is Space", [](keys_file& c) { c.button(SDL_CONTROLLER_BUTTON_X, 1); }, {0x39}, 0},
        {"A is the Down arrow", [](keys_file& c) { c.button(SDL_CONTROLLER_BUTTON_A, 1); }, {0xE0, 0x50}, 0},
        {"the trigger keeps Right Shift",
         [](keys_file& c) { c.axis(SDL_CONTROLLER_AXIS_TRIGGERRIGHT, 20000); },
         {0x36},
         0},
        {"both released",
         [](keys_file& c) {
             // All three change before one pass, so the bytes follow the pump's own order and not
             // that of these calls: the trigger's B6, then A's E0 D0, then X's B9.
             c.button(SDL_CONTROLLER_BUTTON_X, 0);
             c.button(SDL_CONTROLLER_BUTTON_A, 0);
             c.axis(SDL_CONTROLLER_AXIS_TRIGGERRIGHT, 0);
         },
         {0xB6, 0xE0, 0xD0, 0xB9},
         0},
        {"B keeps Enter", [](keys_file& c) { c.button(SDL_CONTROLLER_BUTTON_B, 1); }, {0x1C}, 0},
    };
    for (auto& s : steps) {
        s.act(*this);
        pass();
        EXPECT_EQ(drain_queue(), s.queued) << s.name;
        // Entry 3 belongs to A's default input. Once A is remapped it must stay 0 even while A is
        // down; otherwise A would send Right Shift as well as the Down arrow.
        EXPECT_EQ(kb_pad_state[3], s.a_state) << s.name;
    }
    EXPECT_EQ(kb_pad_state[4], 1);  // B through its default input
}

TEST_F(keys_file, a_line_that_cannot_be_used_is_reported_once_with_its_number) {
    load(
        "key Foo = 1c\n"         // 1
        "key Q = 1e\n"           // 2: applies
        "button turbo = 39\n"    // 3
        "key W = zz\n"           // 4
        "key E = 1b6\n"          // 5: a break code, not a key
        "key R = 200\n"          // 6
        "key T\n"                // 7
        "keys Y = 10\n"          // 8
        "# key U = 10\n"         // a comment
        "button b = \n"          // 10
        "button start = 3c\n");  // 11: applies
    EXPECT_EQ(err,
              "zyntar94: keys.ini line 1: unknown key name \"Foo\"\n"
              "zyntar94: keys.ini line 3: unknown button name \"turbo\"\n"
              "zyntar94: keys.ini line 4: bad PC code \"zz\"\n"
              "zyntar94: keys.ini line 5: bad PC code \"1b6\"\n"
              "zyntar94: keys.ini line 6: bad PC code \"200\"\n"
              "zyntar94: keys.ini line 7: expected \"key NAME = CODE\" or \"button NAME = CODE\"\n"
              "zyntar94: keys.ini line 8: expected \"key NAME = CODE\" or \"button NAME = CODE\"\n"
              "zyntar94: keys.ini line 10: bad PC code \"\"\n");
    for (SDL_Scancode sc : {SDL_SCANCODE_Q, SDL_SCANCODE_W, SDL_SCANCODE_E, SDL_SCANCODE_R, SDL_SCANCODE_T,
                            SDL_SCANCODE_Y, SDL_SCANCODE_U})
        push_key({sc, 1});
    button(SDL_CONTROLLER_BUTTON_B, 1);
    button(SDL_CONTROLLER_BUTTON_START, 1);
    pass();
    // Q sends its new 1E and Start its new 3C. W, E, R, T, Y and U keep 11 to 16 and B keeps 1C,
    // so a rejected line leaves the default alone and does not silence the key.
    EXPECT_EQ(drain_queue(), (std::vector<uint8_t>{0x1E, 0x11, 0x12, 0x13, 0x14, 0x15, 0x16, 0x1C, 0x3C}));
}

// A missing file is not an error, so nothing is printed. The three 36 bytes are the Right Shift
// sent with Space, with Left Ctrl and by A; X sends nothing, and A is back on its default entry 3.
TEST_F(keys_file, without_the_file_the_defaults_apply) {
    load(nullptr);
    EXPECT_EQ(err, "");
    push_key({SDL_SCANCODE_SPACE, 1});
    push_key({SDL_SCANCODE_LCTRL, 1});
    push_key({SDL_SCANCODE_KP_6, 1});
    button(SDL_CONTROLLER_BUTTON_A, 1);
    button(SDL_CONTROLLER_BUTTON_X, 1);
    pass();
    EXPECT_EQ(drain_queue(), (std::vector<uint8_t>{0x36, 0x39, 0x36, 0x1D, 0x4D, 0x36}));
    EXPECT_EQ(kb_pad_state[3], 1);
}

}  // namespace
