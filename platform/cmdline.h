// zyntar94's command line: the options and the game's folder or executable,
// read into plain values before anything else starts; the usage text and the
// version line.
#pragma once
#include <cstddef>
#include <cstdio>

enum cmdline_action {
    cmdline_run,      // play
    cmdline_help,     // -h, --help: usage on standard output, status 0
    cmdline_version,  // -V, --version: one line on standard output, status 0
    cmdline_refuse,   // a bad argument: message on standard error, status 2
};

struct cmdline_options {
    int action;         // cmdline_action; the first of help, version or a refusal in the arguments counts
    int fullscreen;     // -f, --fullscreen
    int scale;          // --scale=MODE (the last one given), a scale_ mode of platform.h
    int volume;         // --volume=N (the last one given): 0..100 percent, 100 by default
    const char* game;   // the game's folder or executable (an argument of argv), or nullptr: searched for
    char message[400];  // cmdline_refuse: the line for standard error, without "zyntar94: " and newline
};

void cmdline_parse(int argc, char** argv, cmdline_options* o);

// The run's choices from the environment, read once at start-up by the SDL
// program and dosrun (platform_init): ZYNTAR_ENGINE, ZYNTAR_STATE_SAVE_MS,
// ZYNTAR_STATE_LOAD_MS and ZYNTAR_WAV where set (the others keep their value
// in o); and always the clock: ZYNTAR_CLOCK=virtual the virtual clock, else
// with ZYNTAR_RECORD set the virtual clock paced to the wall, else the wall
// clock (an unknown ZYNTAR_CLOCK is named on standard error).
struct pc_options;
void cmdline_environment(pc_options* o);

// The usage text: options, keys, the per-user folder and the environment
// variables, one line each.
void cmdline_usage(FILE* out);

// "zyntar94 VERSION (BACK END)": the version the build was configured with and
// the back ends it holds (the executor only, or a static translation, named by
// the digest of the code it was made from, and the executor).
void cmdline_version_line(char* out, size_t n);

// The per-user folder as SDL names it, without creating it: on Linux
// $XDG_DATA_HOME/VEXA/Zyntar94/ or ~/.local/share/VEXA/Zyntar94/, on Windows
// %APPDATA%\VEXA\Zyntar94\.
void cmdline_user_folder(char* out, size_t n);
