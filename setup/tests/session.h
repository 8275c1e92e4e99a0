// Whole runs of the setup program for the tests: a key script, a joystick
// script and the files of the current directory go in; a transcript of what
// the program did (screens, cursor shapes, standard output, exit code) and
// the bytes of zyntar.cfg come out. The same transcript is produced by the
// program logic on a scripted machine and by SETUP.EXE on the emulated PC,
// so both are compared with the same golden files.
#pragma once
#include <stdint.h>

#include <string>
#include <vector>

// One step of a script: a key word (scan code, character) for the BIOS key
// read, a joystick reading, or a request to record the screen.
struct script_step {
    bool snap;
    uint16_t key;
    uint8_t buttons;
    uint16_t x;
};

// Keys: names (up down left right enter esc space brk snap), "x:HHHH" for a
// raw key word, or a single character. Joystick: "BB:X" with the button
// byte in hex and X in decimal, or snap.
std::vector<script_step> parse_keys(const std::string &text);
std::vector<script_step> parse_joystick(const std::string &text);

// A file put into the program's directory before the run.
enum file_kind { file_plain, file_directory, file_disk_full, file_read_only };
struct session_file {
    std::string name;
    std::string content;
    file_kind kind = file_plain;
};

struct session {
    const char *name; // golden file name, or nullptr
    std::vector<session_file> files;
    const char *keys;
    const char *joystick;
};

// Exit code of a run that was stopped because a script ran out or the
// program did something the test machine does not serve.
const int session_stopped = 1000;

// What one run of the program left behind.
struct session_result {
    std::string transcript; // event log with screens
    int exit_code = -1;
    bool cfg_exists = false;
    std::string cfg; // bytes of zyntar.cfg after the run
};

// Records the 80 x 25 page as text: one line per row with the characters
// between bars (B1h as a medium shade, other bytes outside printable ASCII
// as '?') and the attributes run-length coded as AAxN; a row repeated
// below is written once with the number of repeats.
std::string dump_page(const uint8_t *page, const char *label);

// A fresh directory holding the session's files; removed by remove_dir.
std::string make_session_dir(const std::vector<session_file> &files);
void remove_dir(const std::string &dir);
// Reads zyntar.cfg of the directory into the result.
void read_cfg(const std::string &dir, session_result &result);

// Compares with setup/tests/golden/<name>.txt; with SETUP_UPDATE_GOLDEN=1 in
// the environment the golden file is written instead.
void expect_golden(const char *name, const std::string &transcript);

std::string hex_bytes(const std::string &bytes);
std::string escape_text(const std::string &text);

// The runs: the logic on the scripted machine, and SETUP.EXE on Unicorn.
session_result run_logic(const session &s);
session_result run_dos(const session &s, uint8_t start_mode = 3, uint8_t *mode_after = nullptr);

// Event log shared by both runs; consecutive writes to standard output are
// joined into one "out" line.
struct session_log {
    std::string text;
    std::string out;
    int snaps = 0;
    std::string last_snap; // the page at the last snap
};
void log_event(session_log &log, const std::string &line);
void log_out(session_log &log, const char *bytes, size_t length);
void log_snap(session_log &log, const uint8_t *page);
// Records the screen for each snap at pos, then takes the next step; nullptr
// (with the stop logged) when the script has run out.
const script_step *take_step(session_log &log, const std::vector<script_step> &steps, size_t &pos,
                             const uint8_t *page, const char *script);
// Ends the log with the exit code, the last screen and zyntar.cfg.
void log_finish(session_log &log, session_result &result, const uint8_t *page,
                const std::string &dir);
