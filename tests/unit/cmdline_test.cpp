// zyntar94's command line: what each set of arguments asks for, the version
// line with the back end the build holds, the per-user folder named in the
// usage text, and what the usage text covers.
#include <gtest/gtest.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "pc/options.h"
#include "platform/cmdline.h"
#include "platform/platform.h"
#include "translated/translated.h"

namespace {

// The expected refusal in full, with the option quoted as it was typed. The tests compare whole
// messages, so a change of wording in the parser has to be made here too.
std::string unknown(const char* option) {
    return std::string("unknown option \"") + option + "\" (zyntar94 --help lists the options)";
}
// Quotes just the part after "--scale=", so an empty mode shows as a pair of quotes with nothing
// between them.
std::string unknown_mode(const char* mode) {
    return std::string("unknown scale mode \"") + mode + "\" (nearest, sharp or integer)";
}

// The options parsed from zyntar94's arguments, and the arguments as one line
// for messages.
cmdline_options parse(const std::vector<const char*>& args, std::string* what) {
    // The parser takes char** as main does, hence the casts. The strings behind them are literals,
    // so the parser must not write to them. Unlike main's argv, this one has no null pointer at
    // its end: the count alone tells where it stops.
    std::vector<char*> argv{const_cast<char*>("zyntar94")};
    for (const char* a : args) {
        argv.push_back(const_cast<char*>(a));
        *what += std::string(" ") + a;
    }
    cmdline_options o;
    cmdline_parse(int(argv.size()), argv.data(), &o);
    return o;
}

TEST(cmdline, arguments_and_what_they_ask_for) {
    const int run = cmdline_run, help = cmdline_help, version = cmdline_version, refuse = cmdline_refuse;
    const int nearest = scale_nearest, sharp = scale_sharp, integer = scale_integer;
    // The values expected for each command line. Parsing stops at the first help, version or
    // refusal, and what was read before it stays: "-f --help games" has fullscreen 1 but no game,
    // and "a b" is refused with "a" as the game.
    struct {
        std::vector<const char*> args;
        int action, fullscreen, scale;
        const char* game;
        std::string message;  // a refusal's line
    } cases[] = {
        {{}, run, 0, nearest, nullptr, ""},
        {{"-f"}, run, 1, nearest, nullptr, ""},
        {{"--fullscreen"}, run, 1, nearest, nullptr, ""},
        {{"games/zyntar"}, run, 0, nearest, "games/zyntar", ""},
        // options and the game in any order
        {{"--scale=integer", "games/zyntar", "-f"}, run, 1, integer, "games/zyntar", ""},
        {{"C:\\Games\\ZYNTAR.EXE", "--scale=sharp"}, run, 0, sharp, "C:\\Games\\ZYNTAR.EXE", ""},
        {{"--scale=sharp", "--scale=nearest"}, run, 0, nearest, nullptr, ""},  // the last counts
        // "--" ends the options: a game whose folder starts with -
        {{"-f", "--", "-f"}, run, 1, nearest, "-f", ""},
        {{"-h"}, help, 0, nearest, nullptr, ""},
        {{"-f", "--help", "games"}, help, 1, nearest, nullptr, ""},
        {{"-V"}, version, 0, nearest, nullptr, ""},
        {{"--version", "--bogus"}, version, 0, nearest, nullptr, ""},  // the first one counts
        {{"--bogus", "--version"}, refuse, 0, nearest, nullptr, unknown("--bogus")},
        // options are exact: letter case, more characters, a separate value
        {{"-F"}, refuse, 0, nearest, nullptr, unknown("-F")},
        {{"--fullscreen=1"}, refuse, 0, nearest, nullptr, unknown("--fullscreen=1")},
        {{"--scale", "sharp"}, refuse, 0, nearest, nullptr, unknown("--scale")},
        {{"-"}, refuse, 0, nearest, nullptr, unknown("-")},
        {{"--scale=Sharp"}, refuse, 0, nearest, nullptr, unknown_mode("Sharp")},
        {{"--scale="}, refuse, 0, nearest, nullptr, unknown_mode("")},
        {{"a", "b"}, refuse, 0, nearest, "a", "one game at a time: \"a\" and \"b\" (zyntar94 --help)"},
    };
    for (auto& c : cases) {
        std::string what;
        cmdline_options o = parse(c.args, &what);
        EXPECT_EQ(o.action, c.action) << what;
        EXPECT_EQ(o.fullscreen, c.fullscreen) << what;
        EXPECT_EQ(o.scale, c.scale) << what;
        // A std::string cannot be made from a null pointer, so no game becomes "(none)" on both
        // sides before they are compared.
        EXPECT_EQ(o.game ? std::string(o.game) : "(none)", c.game ? std::string(c.game) : "(none)") << what;
        EXPECT_EQ(o.message, c.message) << what;
    }
}

TEST(cmdline, volume_in_percent) {
    auto refused = [](const char* v) {
        return std::string("volume \"") + v + "\" is not a whole number from 0 to 100";
    };
    // A refused volume leaves the default of 100 in place. The refused rows are those a plain
    // strtol would let through or cut short: it skips the space in " 5", stops at the % of "50%"
    // and reads "" as 0. 4294967346 would turn into 50 if cut to 32 bits.
    struct {
        std::vector<const char*> args;
        int action, volume;
        std::string message;
    } cases[] = {
        {{}, cmdline_run, 100, ""},
        {{"--volume=0"}, cmdline_run, 0, ""},
        {{"--volume=100"}, cmdline_run, 100, ""},
        {{"--volume=37", "-f"}, cmdline_run, 37, ""},
        {{"--volume=007"}, cmdline_run, 7, ""},
        {{"--volume=80", "--volume=20"}, cmdline_run, 20, ""},  // the last counts
        {{"--volume=101"}, cmdline_refuse, 100, refused("101")},
        {{"--volume=-1"}, cmdline_refuse, 100, refused("-1")},
        {{"--volume="}, cmdline_refuse, 100, refused("")},
        {{"--volume=50%"}, cmdline_refuse, 100, refused("50%")},
        {{"--volume= 5"}, cmdline_refuse, 100, refused(" 5")},
        {{"--volume=4294967346"}, cmdline_refuse, 100, refused("4294967346")},  // 50 past 2^32
        {{"--volume", "50"}, cmdline_refuse, 100, unknown("--volume")},
    };
    for (auto& c : cases) {
        std::string what;
        cmdline_options o = parse(c.args, &what);
        EXPECT_EQ(o.action, c.action) << what;
        EXPECT_EQ(o.volume, c.volume) << what;
        EXPECT_EQ(o.message, c.message) << what;
    }
}

TEST(cmdline, version_line_names_the_back_end) {
    char line[200];
    // The linked translation is a global that the whole test program shares, so it is kept here
    // and put back after the second line is made. A null pointer stands for a build with the
    // executor alone.
    const static_translation* linked = static_translation_linked;
    static_translation_linked = nullptr;
    cmdline_version_line(line, sizeof line);
    EXPECT_EQ(std::string(line), "zyntar94 " ZYNTAR_VERSION_EXPECTED " (executor only)");
    // The digest starts with a zero digit to show that the line pads it to 16 hex digits.
    static const static_translation t = {&code_map_main, 0x0123456789abcdefull, nullptr};
    static_translation_linked = &t;
    cmdline_version_line(line, sizeof line);
    static_translation_linked = linked;
    EXPECT_EQ(std::string(line), "zyntar94 " ZYNTAR_VERSION_EXPECTED
                                 " (static translation of the code with digest 0123456789abcdef, executor for other "
                                 "code)");
}

// Sets (or with nullptr unsets) an environment variable for one scope.
struct env_var {
    std::string name, old;
    // Tells a variable that was not set from one set to the empty string; old is empty in both
    // cases.
    bool had;
    env_var(const char* n, const char* v) : name(n) {
        const char* o = std::getenv(n);
        had = o != nullptr;
        // The value is copied before setenv or unsetenv runs, since either may invalidate the
        // pointer from getenv.
        if (had) old = o;
        if (v) setenv(n, v, 1);
        else unsetenv(n);
    }
    ~env_var() {
        if (had) setenv(name.c_str(), old.c_str(), 1);
        else unsetenv(name.c_str());
    }
};

TEST(cmdline, per_user_folder_as_sdl_makes_it) {
    // XDG_DATA_HOME wins over HOME, and only HOME gets ".local/share" added. A slash at the end of
    // either is not doubled. With neither set, the result is a phrase for the usage text and not a
    // path.
    struct {
        const char *xdg, *home, *want;
    } cases[] = {
        {"/data/me", "/home/me", "/data/me/VEXA/Zyntar94/"},
        {"/data/me/", "/home/me", "/data/me/VEXA/Zyntar94/"},
        {nullptr, "/home/me", "/home/me/.local/share/VEXA/Zyntar94/"},
        {nullptr, "/home/me/", "/home/me/.local/share/VEXA/Zyntar94/"},
        {nullptr, nullptr, "the game's data folder (neither XDG_DATA_HOME nor HOME is set)"},
    };
    for (auto& c : cases) {
        // Both variables are set or unset in every round, so the user's own environment never
        // reaches the result. They are restored at the end of each round.
        env_var xdg("XDG_DATA_HOME", c.xdg), home("HOME", c.home);
        char out[300];
        cmdline_user_folder(out, sizeof out);
        EXPECT_EQ(std::string(out), c.want) << (c.xdg ? c.xdg : "-") << " " << (c.home ? c.home : "-");
    }
}

// The SDL program's and dosrun's run choices come from the environment, read
// once at start-up: each variable sets its own choice, the others keep theirs;
// the clock is always chosen.
TEST(cmdline, environment_fills_the_run_options) {
    // The six variables, then the options expected. The clock comes out as 1 for "virtual", even
    // with a recording; otherwise as 2 with a recording and 0 without. An empty record name counts
    // as no recording. An empty engine or wav name replaces the old one, but an empty save or load
    // time keeps it, while "0" is a time like any other.
    struct {
        const char *engine, *clock, *record, *save, *load, *wav;
        const char* want_engine;
        int want_clock;
        int64_t want_save, want_load;
        const char *want_wav, *want_err;
    } cases[] = {
        {nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, "kept", 0, 7, 8, "kept.wav", ""},
        {"static", "virtual", nullptr, "1500", "2500", "out.wav", "static", 1, 1500, 2500, "out.wav", ""},
        {"exec", "wall", "", "", "", "", "exec", 0, 7, 8, "", ""},
        {"", nullptr, "rec.txt", "0", nullptr, nullptr, "", 2, 0, 8, "kept.wav", ""},
        {nullptr, "virtual", "rec.txt", nullptr, nullptr, nullptr, "kept", 1, 7, 8, "kept.wav", ""},
        {nullptr, "fast", "rec.txt", nullptr, nullptr, nullptr, "kept", 2, 7, 8, "kept.wav",
         "zyntar94: ZYNTAR_CLOCK=fast is not known (use \"virtual\"); using the wall clock\n"},
        {nullptr, "fast", nullptr, nullptr, nullptr, nullptr, "kept", 0, 7, 8, "kept.wav",
         "zyntar94: ZYNTAR_CLOCK=fast is not known (use \"virtual\"); using the wall clock\n"},
    };
    for (auto& c : cases) {
        env_var engine("ZYNTAR_ENGINE", c.engine), clock("ZYNTAR_CLOCK", c.clock), record("ZYNTAR_RECORD", c.record),
            save("ZYNTAR_STATE_SAVE_MS", c.save), load("ZYNTAR_STATE_LOAD_MS", c.load), wav("ZYNTAR_WAV", c.wav);
        // The options start with values that no variable in the table sets, so a kept choice can
        // be told from a new one. The clock starts as 5, which no row expects, to show that it is
        // chosen even when ZYNTAR_CLOCK is not set.
        pc_options o;
        o.engine = "kept";
        o.clock = 5;
        o.state_save_ms = 7;
        o.state_load_ms = 8;
        o.wav = "kept.wav";
        // The capture spans just this one call, so err holds its warnings and nothing else. An
        // unknown clock warns and is then treated as if none had been given; "wall" is accepted
        // without a word.
        testing::internal::CaptureStderr();
        cmdline_environment(&o);
        std::string err = testing::internal::GetCapturedStderr();
        std::string what = std::string(c.engine ? c.engine : "-") + " " + (c.clock ? c.clock : "-") + " " +
                           (c.record ? c.record : "-") + " " + (c.save ? c.save : "-");
        EXPECT_STREQ(o.engine, c.want_engine) << what;
        // The source names the variable in every row, also where the engine itself was kept.
        EXPECT_STREQ(o.engine_source, "ZYNTAR_ENGINE") << what;
        EXPECT_EQ(o.clock, c.want_clock) << what;
        EXPECT_EQ(o.state_save_ms, c.want_save) << what;
        EXPECT_EQ(o.state_load_ms, c.want_load) << what;
        EXPECT_STREQ(o.wav, c.want_wav) << what;
        EXPECT_EQ(err, c.want_err) << what;
    }
}

TEST(cmdline, usage_names_options_keys_folder_and_environment) {
    // HOME can stay as it is, because XDG_DATA_HOME decides the folder when both are set.
    env_var xdg("XDG_DATA_HOME", "/data/me");
    char* text = nullptr;
    size_t size = 0;
    // cmdline_usage writes to a FILE, so the stream collects the text in memory. text and size are
    // valid only once the stream is flushed or closed, which is why fclose comes before the string
    // is made. The buffer then belongs to the test, which frees it.
    FILE* f = open_memstream(&text, &size);
    cmdline_usage(f);
    std::fclose(f);
    std::string usage(text, size);
    std::free(text);
    // rfind with position 0 can match only at the very start, so this checks how the text begins.
    EXPECT_EQ(usage.rfind("Usage: zyntar94 [OPTION]... [GAME]\n", 0), 0u) << usage;
    const char* items[] = {
        "-f, --fullscreen",
        "--scale=MODE",
        "nearest (default), sharp or integer",
        "-h, --help",
        "-V, --version",
        "Alt+Enter",
        "Print Screen",
        "Alt+F5, Alt+F9",
        "--volume=N",
        "Alt+M",
        "Per-user folder: /data/me/VEXA/Zyntar94/",
        "keys.ini",
        "ZYNTAR_INPUT=",
        "ZYNTAR_SHOT=",
        "ZYNTAR_QUIT_MS=",
        "ZYNTAR_RECORD=",
        "ZYNTAR_CLOCK=",
        "ZYNTAR_WAV=",
        "ZYNTAR_ENGINE=",
        "ZYNTAR_STATE_SAVE_MS=",
        "ZYNTAR_STATE_LOAD_MS=",
        "SDL_VIDEODRIVER=offscreen",
    };
    // Each item may stand anywhere in the text; their order is not checked.
    for (const char* item : items) EXPECT_NE(usage.find(item), std::string::npos) << item;
    // An environment variable gets one line: every line there starts with a name.
    size_t from = usage.find("Environment:\n");
    // Has to stop the test: with from at npos the search below would give npos too, and adding 1
    // would wrap to 0 and check the text from its first line.
    ASSERT_NE(from, std::string::npos);
    // at is the start of each line after the heading. The loop ends when the last newline puts at
    // on usage.size(), so the usage text has to end with a newline, and the environment section
    // has to be its last. The cast is there because isupper takes no negative values other than
    // EOF.
    for (size_t at = usage.find('\n', from) + 1; at < usage.size(); at = usage.find('\n', at) + 1)
        EXPECT_TRUE(usage.compare(at, 2, "  ") == 0 && std::isupper(static_cast<unsigned char>(usage[at + 2])))
            << usage.substr(at);
}

}  // namespace
