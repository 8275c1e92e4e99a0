/*
 * Turns a session's script texts into steps, sets up and removes the directory it runs in, and
 * builds the transcript that is compared with a golden file. The parsed steps are walked by
 * take_step, which shares one session_log with log_event, log_out and log_snap, so screens, output
 * and events land in the order they happened. log_finish closes the log and needs result.exit_code
 * set beforehand and the directory still in place, so remove_dir comes after it.
 */
#include "session.h"

#include <gtest/gtest.h>

#include <dirent.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <sstream>

namespace {

struct key_name {
    const char *name;
    uint16_t key;
};

// High byte scan code, low byte character: enter is scan code 1Ch with character 0Dh, and the
// arrows have character 0. The zero word of brk stands for Ctrl+Break.
const key_name key_names[] = {
    {"up", 0x4800},    {"down", 0x5000}, {"left", 0x4B00},  {"right", 0x4D00},
    {"enter", 0x1C0D}, {"esc", 0x011B},  {"space", 0x3920}, {"brk", 0x0000},
};

// Splits at white space, so an empty script gives no steps and a space key has to be spelled out
// by name.
std::vector<std::string> words(const std::string &text)
{
    std::vector<std::string> out;
    std::istringstream in(text);
    std::string w;
    while (in >> w)
        out.push_back(w);
    return out;
}

// A missing file and an empty one both give an empty string; only exists tells them apart.
std::string read_file(const std::string &path, bool *exists)
{
    std::ifstream in(path, std::ios::binary);
    *exists = bool(in);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

} // namespace

std::vector<script_step> parse_keys(const std::string &text)
{
    std::vector<script_step> steps;
    for (const std::string &w : words(text)) {
        script_step step{w == "snap", 0, 0, 0};
        bool known = step.snap;
        for (const key_name &k : key_names)
            if (w == k.name) {
                step.key = k.key;
                known = true;
            }
        // Six characters are the prefix and four hex digits: "x:1C0D" gives 0x1C0D, the same word
        // as enter.
        if (!known && w.size() == 6 && w.compare(0, 2, "x:") == 0) {
            step.key = (uint16_t)strtoul(w.c_str() + 2, nullptr, 16);
            known = true;
        }
        if (!known && w.size() == 1) {
            // The scan code stays 0, so "y" becomes 0x0079. Going through uint8_t keeps a byte
            // above 7Fh from being sign-extended into the scan code.
            step.key = (uint8_t)w[0];
            known = true;
        }
        if (!known)
            ADD_FAILURE() << "unknown key in script: " << w;
        // An unknown word, once reported, still takes its place in the list, with key word 0.
        steps.push_back(step);
    }
    return steps;
}

std::vector<script_step> parse_joystick(const std::string &text)
{
    std::vector<script_step> steps;
    for (const std::string &w : words(text)) {
        script_step step{w == "snap", 0, 0, 0};
        if (!step.snap) {
            size_t colon = w.find(':');
            if (colon == std::string::npos)
                ADD_FAILURE() << "bad joystick reading in script: " << w;
            else {
                // "b0:140" gives buttons 0xB0 and x 140.
                step.buttons = (uint8_t)strtoul(w.substr(0, colon).c_str(), nullptr, 16);
                step.x = (uint16_t)strtoul(w.c_str() + colon + 1, nullptr, 10);
            }
        }
        steps.push_back(step);
    }
    return steps;
}

std::string dump_page(const uint8_t *page, const char *label)
{
    std::string out = std::string("screen ") + label + "\n";
    char buf[40];
    for (int row = 0; row < 25; row++) {
        const uint8_t *cells = page + row * 160;
        int same = 0;
        // Counts the rows below that equal this one. With rows 5 to 7 alike, row 5 is written in
        // full; at row 6 same is 1, the note says 2 more rows, and the loop goes on at row 8.
        while (row + same + 1 < 25 && memcmp(cells, cells + (same + 1) * 160, 160) == 0)
            same++;
        if (row > 0 && memcmp(cells, cells - 160, 160) == 0) {
            snprintf(buf, sizeof buf, "  (%d more rows as above)\n", same + 1);
            out += buf;
            row += same;
            continue;
        }
        out += '|';
        for (int col = 0; col < 80; col++) {
            uint8_t c = cells[col * 2];
            if (c == 0xB1)
                out += "\u2592";
            else
                out += c >= 0x20 && c < 0x7F ? (char)c : '?';
        }
        out += '|';
        for (int col = 0; col < 80;) {
            int run = 1;
            // A row of one attribute 17h becomes " 17x80"; the runs of a row add up to 80.
            while (col + run < 80 && cells[(col + run) * 2 + 1] == cells[col * 2 + 1])
                run++;
            snprintf(buf, sizeof buf, " %02Xx%d", cells[col * 2 + 1], run);
            out += buf;
            col += run;
        }
        out += '\n';
    }
    return out;
}

std::string make_session_dir(const std::vector<session_file> &files)
{
    const char *tmp = getenv("TMPDIR");
    std::string pattern =
        std::string(tmp != nullptr && *tmp != 0 ? tmp : "/tmp") + "/setup-test-XXXXXX";
    // mkdtemp writes the final name over the X's, so it needs a writable, zero-terminated copy.
    std::vector<char> buf(pattern.begin(), pattern.end());
    buf.push_back(0);
    if (mkdtemp(buf.data()) == nullptr) {
        ADD_FAILURE() << "cannot make a temporary directory";
        return "";
    }
    std::string dir = buf.data();
    for (const session_file &f : files) {
        std::string path = dir + "/" + f.name;
        switch (f.kind) {
        case file_directory: mkdir(path.c_str(), 0755); break;
        // Opening /dev/full works but writing to it fails with "no space left", which plays a full
        // disk.
        case file_disk_full: EXPECT_EQ(symlink("/dev/full", path.c_str()), 0); break;
        case file_plain:
        case file_read_only: {
            std::ofstream out(path, std::ios::binary);
            out << f.content;
            out.close();
            // Write protection comes last, after the content has been written and closed.
            if (f.kind == file_read_only)
                chmod(path.c_str(), 0444);
            break;
        }
        }
    }
    return dir;
}

void remove_dir(const std::string &dir)
{
    // make_session_dir returns an empty name on failure, and there is nothing to remove then.
    if (dir.empty())
        return;
    DIR *d = opendir(dir.c_str());
    if (d != nullptr) {
        while (dirent *e = readdir(d)) {
            std::string n = e->d_name;
            if (n == "." || n == "..")
                continue;
            std::string path = dir + "/" + n;
            // unlink takes files and the links themselves, not their targets; it fails on a
            // directory, which rmdir then removes if it is empty.
            if (unlink(path.c_str()) != 0)
                rmdir(path.c_str());
        }
        closedir(d);
    }
    rmdir(dir.c_str());
}

void read_cfg(const std::string &dir, session_result &result)
{
    struct stat st;
    std::string path = dir + "/zyntar.cfg";
    // lstat does not follow links, so the disk-full link counts as no file. Following it would
    // make read_file read /dev/full, which supplies zero bytes without end.
    result.cfg_exists = lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
    bool exists = false;
    result.cfg = result.cfg_exists ? read_file(path, &exists) : "";
}

std::string hex_bytes(const std::string &bytes)
{
    std::string out;
    char buf[4];
    for (unsigned char c : bytes) {
        snprintf(buf, sizeof buf, "%s%02x", out.empty() ? "" : " ", c);
        out += buf;
    }
    return out;
}

std::string escape_text(const std::string &text)
{
    std::string out;
    char buf[8];
    for (unsigned char c : text) {
        // The backslash falls through to the hex form, \x5c, so a \n in the transcript always
        // means a real line end.
        if (c == '\r')
            out += "\\r";
        else if (c == '\n')
            out += "\\n";
        else if (c >= 0x20 && c < 0x7F && c != '\\')
            out += (char)c;
        else {
            snprintf(buf, sizeof buf, "\\x%02x", c);
            out += buf;
        }
    }
    return out;
}

void expect_golden(const char *name, const std::string &transcript)
{
    std::string path = std::string(SETUP_GOLDEN_DIR) + "/" + name + ".txt";
    const char *update = getenv("SETUP_UPDATE_GOLDEN");
    // Update mode writes the file and compares nothing.
    if (update != nullptr && std::string(update) == "1") {
        std::ofstream out(path, std::ios::binary);
        out << transcript;
        return;
    }
    bool exists = false;
    std::string golden = read_file(path, &exists);
    ASSERT_TRUE(exists) << "missing golden file " << path;
    EXPECT_EQ(golden, transcript) << "transcript differs from " << path;
}

namespace {

void log_flush_out(session_log &log)
{
    if (!log.out.empty())
        log.text += "out \"" + escape_text(log.out) + "\"\n";
    log.out.clear();
}

} // namespace

void log_event(session_log &log, const std::string &line)
{
    // Pending output goes first, or it would appear after an event that it preceded.
    log_flush_out(log);
    log.text += line + "\n";
}

void log_out(session_log &log, const char *bytes, size_t length)
{
    log.out.append(bytes, length);
}

void log_snap(session_log &log, const uint8_t *page)
{
    log_flush_out(log);
    std::string label = "snap " + std::to_string(++log.snaps);
    std::string now((const char *)page, 4000);
    // Compares with the previous snap only, all 4000 bytes (25 rows of 160). The first snap is
    // written in full because last_snap is still empty, and the number goes up either way.
    if (now == log.last_snap)
        log.text += "screen " + label + " as before\n";
    else
        log.text += dump_page(page, label.c_str());
    log.last_snap = now;
}

// Leaves pos on the returned step, so the caller must advance it before asking again. A snap is
// therefore recorded only at the next request, when the program has dealt with the key before it.
// The pointer is valid as long as steps is not changed.
const script_step *take_step(session_log &log, const std::vector<script_step> &steps, size_t &pos,
                             const uint8_t *page, const char *script)
{
    for (; pos < steps.size() && steps[pos].snap; pos++)
        log_snap(log, page);
    if (pos < steps.size())
        return &steps[pos];
    log_event(log, std::string(script) + " script exhausted");
    return nullptr;
}

void log_finish(session_log &log, session_result &result, const uint8_t *page,
                const std::string &dir)
{
    // log_event also flushes pending output, so the lines below can be appended to the text
    // directly.
    log_event(log, "exit " + std::to_string(result.exit_code));
    log.text += dump_page(page, "at exit");
    read_cfg(dir, result);
    // An empty file leaves nothing after the name, while a missing one gives "none".
    log.text +=
        "zyntar.cfg " + (result.cfg_exists ? hex_bytes(result.cfg) : std::string("none")) + "\n";
    result.transcript = log.text;
}
