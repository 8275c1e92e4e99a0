// zyntar94's command line, its usage text and its version line.
#include "platform/cmdline.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "pc/options.h"
#include "platform/platform.h"
#include "translated/translated.h"

#ifndef ZYNTAR_VERSION
#error "ZYNTAR_VERSION comes from the project's version in CMakeLists.txt"
#endif

// Turns arguments and environment variables into plain values, and builds the texts that describe
// the program. cmdline_parse sets the defaults and walks the arguments while action stays
// cmdline_run; its option helpers either store a value or call refuse, which puts the reason in
// message and so ends the walk. Parsing prints nothing and does not exit: the caller acts on
// action. The environment goes into a separate pc_options, where most fields are touched only if
// their variable is set. The usage text gets its folder line from cmdline_user_folder.
static void refuse(cmdline_options* o, const char* fmt, const char* a, const char* b = "") {
    o->action = cmdline_refuse;
    // A format with a single %s leaves b unused, which printf allows. A long argument is cut to
    // fit message, still NUL-terminated.
    std::snprintf(o->message, sizeof o->message, fmt, a, b);
}

// --scale=MODE: sets the mode, or refuses a name it does not know.
static void scale_option(cmdline_options* o, const char* name) {
    // The position of a name is the value stored in scale, so "sharp" gives 1: keep the order in
    // step with the scale_ constants. Eight bytes just hold the seven letters of "nearest" or
    // "integer" and the NUL.
    static const char names[][8] = {"nearest", "sharp", "integer"};
    for (int m = 0; m < 3; m++)
        if (std::strcmp(name, names[m]) == 0) {
            o->scale = m;
            return;
        }
    // Names are compared whole and case counts, so "Sharp" or an empty name ends here. A new mode
    // also has to go into this message, the loop's limit and the usage text.
    refuse(o, "unknown scale mode \"%s\" (nearest, sharp or integer)", name);
}

// --volume=N: a whole number of percent from 0 to 100, digits only.
static void volume_option(cmdline_options* o, const char* text) {
    int v = 0;
    // The loop stops once v passes 100, so v never exceeds 1009 and cannot overflow however many
    // digits follow: "1000" goes 1, 10, 100, 1000 and is refused.
    const char* p = text;
    while (*p >= '0' && *p <= '9' && v <= 100) v = v * 10 + (*p++ - '0');
    // In order: no digit at all (empty or "-5"), something after the digits ("50%"), too large.
    // Leading zeros pass, so "007" is 7.
    if (p == text || *p || v > 100) {
        refuse(o, "volume \"%s\" is not a whole number from 0 to 100", text);
        return;
    }
    o->volume = v;
}

void cmdline_parse(int argc, char** argv, cmdline_options* o) {
    // Every field gets its default before the first argument is read, so o may come in
    // uninitialised.
    o->action = cmdline_run;
    o->fullscreen = 0;
    o->scale = scale_nearest;
    o->volume = 100;
    o->game = nullptr;
    o->message[0] = 0;
    bool options = true;  // "--" ends them: what follows is the game's path
    // The first help, version or refusal stops the loop, so "--help --bad" shows the help while
    // "--bad --help" is refused. Values stored before that stay in o.
    for (int i = 1; i < argc && o->action == cmdline_run; i++) {
        const char* a = argv[i];
        // A lone "-" counts as an unknown option. After "--" this test fails for good, so even a
        // second "--" is taken as the path.
        if (options && a[0] == '-') {
            if (std::strcmp(a, "--") == 0) options = false;
            else if (std::strcmp(a, "-f") == 0 || std::strcmp(a, "--fullscreen") == 0) o->fullscreen = 1;
            else if (std::strncmp(a, "--scale=", 8) == 0) scale_option(o, a + 8);
            else if (std::strncmp(a, "--volume=", 9) == 0) volume_option(o, a + 9);
            else if (std::strcmp(a, "-h") == 0 || std::strcmp(a, "--help") == 0) o->action = cmdline_help;
            else if (std::strcmp(a, "-V") == 0 || std::strcmp(a, "--version") == 0) o->action = cmdline_version;
            else refuse(o, "unknown option \"%s\" (zyntar94 --help lists the options)", a);
        } else if (o->game) {
            refuse(o, "one game at a time: \"%s\" and \"%s\" (zyntar94 --help)", o->game, a);
        } else {
            // Keeps the pointer into argv, not a copy, so argv must outlive o.
            o->game = a;
        }
    }
}

void cmdline_environment(pc_options* o) {
    const char* engine = std::getenv("ZYNTAR_ENGINE");
    if (engine) o->engine = engine;
    const char* c = std::getenv("ZYNTAR_CLOCK");
    const char* rec = std::getenv("ZYNTAR_RECORD");
    // An empty ZYNTAR_CLOCK counts as unset and draws no warning.
    if (c && *c && std::strcmp(c, "virtual") != 0 && std::strcmp(c, "wall") != 0)
        std::fprintf(stderr, "zyntar94: ZYNTAR_CLOCK=%s is not known (use \"virtual\"); using the wall clock\n", c);
    // 1 is the virtual clock, 2 the virtual clock paced to the wall, 0 the wall clock. An explicit
    // "virtual" wins over ZYNTAR_RECORD.
    if (c && std::strcmp(c, "virtual") == 0) o->clock = 1;
    else o->clock = rec && *rec ? 2 : 0;  // a recording must replay exactly: virtual time, paced to the wall
    const char* s = std::getenv("ZYNTAR_STATE_SAVE_MS");
    const char* l = std::getenv("ZYNTAR_STATE_LOAD_MS");
    // An empty value leaves the time already in o. strtoul stops at the first character that is no
    // digit, so "1500ms" gives 1500.
    if (s && *s) o->state_save_ms = int64_t(std::strtoul(s, nullptr, 10));
    if (l && *l) o->state_load_ms = int64_t(std::strtoul(l, nullptr, 10));
    const char* wav = std::getenv("ZYNTAR_WAV");
    if (wav) o->wav = wav;
}

void cmdline_user_folder(char* out, size_t n) {
#ifdef _WIN32
    const char* appdata = std::getenv("APPDATA");
    // The fallback is an argument, not part of the format, so its percent signs are printed as
    // they stand.
    std::snprintf(out, n, "%s\\VEXA\\Zyntar94\\", appdata && *appdata ? appdata : "%APPDATA%");
#else
    // As SDL_GetPrefPath makes it: $XDG_DATA_HOME/, else $HOME/.local/share/.
    const char* base = std::getenv("XDG_DATA_HOME");
    const char* append = "/";
    if (!base) {
        base = std::getenv("HOME");
        append = "/.local/share/";
    }
    // This also guards the index below: an empty base has no last character to look at.
    if (!base || !*base) {
        std::snprintf(out, n, "the game's data folder (neither XDG_DATA_HOME nor HOME is set)");
        return;
    }
    // Skips the leading slash of append to avoid a double one: HOME=/home/u/ gives
    // /home/u/.local/share/VEXA/Zyntar94/.
    if (base[std::strlen(base) - 1] == '/') append++;
    std::snprintf(out, n, "%s%sVEXA/Zyntar94/", base, append);
#endif
}

void cmdline_version_line(char* out, size_t n) {
    // Null when the build holds no translation.
    const static_translation* t = static_translation_linked;
    if (!t) {
        std::snprintf(out, n, "zyntar94 %s (executor only)", ZYNTAR_VERSION);
        return;
    }
    // The digest is padded with zeros to 16 hex digits; the cast matches %llx whatever integer
    // type it has.
    std::snprintf(out, n, "zyntar94 %s (static translation of the code with digest %016llx, executor for other code)",
                  ZYNTAR_VERSION, static_cast<unsigned long long>(t->digest));
}

void cmdline_usage(FILE* out) {
    char user[1100];
    // Must run before the print, which reads user. The usage text is itself a format with one %s,
    // so a literal percent sign added to it has to be doubled.
    cmdline_user_folder(user, sizeof user);
    std::fprintf(out,
                 "Usage: zyntar94 [OPTION]... [GAME]\n"
                 "Plays Zyntar '94 from the game's own ZYNTAR.EXE on an emulated PC.\n"
                 "\n"
                 "GAME is a folder that holds ZYNTAR.EXE and the game's files (or a data folder that\n"
                 "does), or the path of ZYNTAR.EXE itself. Without it, zyntar94 looks in the data\n"
                 "folder beside the program, beside the program, in ./data and in the current folder.\n"
                 "\n"
                 "Options:\n"
                 "  -f, --fullscreen   start in full screen\n"
                 "  --scale=MODE       how the picture fills the window: nearest (default), sharp or integer\n"
                 "  --volume=N         sound volume in percent, 0 to 100 (default 100)\n"
                 "  -h, --help         show this text and end\n"
                 "  -V, --version      show the version and the back end of this build and end\n"
                 "  --                 what follows is GAME, even when it starts with -\n"
                 "\n"
                 "Keys:\n"
                 "  the keyboard       every key reaches the game as the PC's (Left Ctrl and Space also fire)\n"
                 "  game controller    stick or d-pad: arrows, A or right trigger: fire, B Enter, Start F1,\n"
                 "                     Back Esc, Y F2\n"
                 "  Alt+Enter          switch between the window and full screen\n"
                 "  Print Screen       save the picture as a PNG in screenshots/ in the per-user folder\n"
                 "  Alt+F5, Alt+F9     save the whole machine to the state slot, load it again\n"
                 "  Alt+M              sound off and on again\n"
                 "  closing the window ends the program\n"
                 "\n"
                 "Per-user folder: %s\n"
                 "  what the game writes, keys.ini (key remapping), screenshots/, states/\n"
                 "\n"
                 "Environment:\n"
                 "  ZYNTAR_INPUT=T:CODE,...   key script: at T ms the PC key CODE (hex; + held, - released); @FILE\n"
                 "  ZYNTAR_SHOT=T:FILE,...    save 320 x 200 BMP pictures at those times\n"
                 "  ZYNTAR_QUIT_MS=T          end the run with status 0 after T ms\n"
                 "  ZYNTAR_RECORD=FILE        record every key event as a key script\n"
                 "  ZYNTAR_CLOCK=virtual      reproducible runs on a virtual clock (wall: the default)\n"
                 "  ZYNTAR_WAV=FILE           record the sound as a WAV file\n"
                 "  ZYNTAR_ENGINE=static      force a back end: static (the translation) or exec (the executor)\n"
                 "  ZYNTAR_STATE_SAVE_MS=T    save the state to the slot at T ms (as Alt+F5)\n"
                 "  ZYNTAR_STATE_LOAD_MS=T    load the state from the slot at T ms (as Alt+F9)\n"
                 "  SDL_VIDEODRIVER=offscreen run without a window on purpose\n",
                 user);
}
