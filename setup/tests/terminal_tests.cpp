// The terminal build of setup driven through a pseudo-terminal: a whole
// session from the menu to the farewell, and the ways out that must hand
// the terminal back as it was.
#include "session.h"

#include <gtest/gtest.h>

#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <sstream>

namespace {

// Every frame the terminal build draws starts with this.
const std::string frame_start = "\x1b[?25l\x1b[1;1H";

struct pty_run {
    pid_t pid = -1;
    int master = -1;
    std::string output;
    size_t frames_seen = 0;
    int status = -1;
};

// Runs the terminal program in dir under sh, saving the terminal settings
// before and after it to stty.before and stty.after.
pty_run start(const std::string &dir)
{
    pty_run run;
    struct winsize ws = {25, 80, 0, 0};
    run.pid = forkpty(&run.master, nullptr, nullptr, &ws);
    if (run.pid == 0) {
        if (chdir(dir.c_str()) != 0)
            _exit(126);
        std::string cmd = "stty -g > stty.before; '" SETUP_TERMINAL_PATH
                          "'; echo \"rc=$?\"; stty -g > stty.after; echo END-OF-RUN";
        execl("/bin/sh", "sh", "-c", cmd.c_str(), (char *)nullptr);
        _exit(127);
    }
    EXPECT_GT(run.pid, 0);
    return run;
}

// Reads the terminal's output until pred holds or the program has gone
// quiet for a long while (a hang, reported as a failure by the caller).
template <class Pred>
bool read_until(pty_run &run, Pred pred)
{
    while (!pred()) {
        struct pollfd p = {run.master, POLLIN, 0};
        if (poll(&p, 1, 120000) <= 0)
            return false;
        char buf[4096];
        ssize_t n = read(run.master, buf, sizeof buf);
        if (n <= 0)
            return pred();
        run.output.append(buf, (size_t)n);
    }
    return true;
}

size_t count_frames(const std::string &s)
{
    size_t n = 0;
    for (size_t at = s.find(frame_start); at != std::string::npos; at = s.find(frame_start, at + 1))
        n++;
    return n;
}

// The end of the output with carriage returns dropped (the terminal
// turns each line end of the restored, cooked terminal into CR CR LF).
std::string plain_tail(const pty_run &run)
{
    std::string out;
    size_t from = run.output.size() > 400 ? run.output.size() - 400 : 0;
    for (size_t i = from; i < run.output.size(); i++)
        if (run.output[i] != '\r')
            out += run.output[i];
    return escape_text(out);
}

// Waits for the next frame to be drawn completely and returns it.
std::string next_frame(pty_run &run)
{
    size_t want = run.frames_seen + 1;
    bool ok = read_until(run, [&] {
        if (count_frames(run.output) < want)
            return false;
        size_t at = run.output.rfind(frame_start);
        return run.output.find("\x1b[0m", at + frame_start.size()) != std::string::npos &&
               run.output.compare(run.output.size() - 4, 4, "\x1b[0m") == 0;
    });
    EXPECT_TRUE(ok) << "no frame " << want << "; output ends:\n" << plain_tail(run);
    run.frames_seen = count_frames(run.output);
    return run.output.substr(run.output.rfind(frame_start));
}

void send(pty_run &run, const std::string &keys)
{
    ASSERT_EQ(write(run.master, keys.data(), keys.size()), (ssize_t)keys.size());
}

// Reads the output up to the shell's last line and reaps the shell.
void finish(pty_run &run)
{
    bool ended =
        read_until(run, [&] { return run.output.find("END-OF-RUN") != std::string::npos; });
    if (!ended) {
        ADD_FAILURE() << "the program did not end";
        kill(run.pid, SIGKILL);
    }
    waitpid(run.pid, &run.status, 0);
    close(run.master);
}

std::string file_text(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

void expect_terminal_restored(const std::string &dir)
{
    std::string before = file_text(dir + "/stty.before");
    EXPECT_FALSE(before.empty());
    EXPECT_EQ(before, file_text(dir + "/stty.after"));
}

const std::string cfg("\x01\x01\x07\x00\x40\x02\x05\x00\x10\x00\xf0\x00", 12);

TEST(terminal, whole_session)
{
    std::string dir =
        make_session_dir({{"zyntar.cfg", cfg}, {"readm.txt", "FIRST LINE\r\nSECOND\r\n"}});
    pty_run run = start(dir);

    std::string f = next_frame(run);
    EXPECT_NE(f.find("ZYNTAR94 V2.1 SETUP"), std::string::npos);
    EXPECT_NE(f.find("\u2592\u2592\u2592"), std::string::npos) << "shade border";
    EXPECT_NE(f.find("\x1b[0;34;47m"), std::string::npos) << "blue on light grey";
    EXPECT_NE(f.find("\x1b[0;37;41m"), std::string::npos) << "light grey on red";

    struct step {
        const char *keys;
        const char *shows;
    };
    const step steps[] = {
        {"\r", "FIRST LINE"},     {"\x1b", "SOUNDCARDS..."},
        {"\x1b[B", "READ ME"},    {"\x1bOB", "READ ME"},
        {"\r", "CHOOSE 1-3:"},    {"z", nullptr},
        {"3", "4:INT 10"},        {"4", "3:PORT 330"},
        {"3", "1:DMA 1"},         {"1", "EXIT SETUP"},
        {"\x1b[B", "EXIT SETUP"}, {"\r", "USE JOYSTICK ? (KEYS WILL BE DISABLED !)"},
        {"n", "EXIT SETUP"},      {"\x1b", "SAVE CONFIGURATION ? (Y/N)"},
    };
    for (const step &s : steps) {
        send(run, s.keys);
        if (s.shows == nullptr)
            continue; // an ignored key draws nothing
        f = next_frame(run);
        EXPECT_NE(f.find(s.shows), std::string::npos) << "after " << escape_text(s.keys);
    }
    EXPECT_EQ(f.find("SOUND SETUP"), std::string::npos) << "the menu is gone at the save prompt";
    send(run, "y");
    finish(run);
    std::string tail = plain_tail(run);
    size_t bye = tail.find("BYE !\\n");
    EXPECT_NE(bye, std::string::npos) << tail;
    EXPECT_NE(tail.find("rc=0\\n", bye), std::string::npos) << tail;
    EXPECT_EQ(hex_bytes(file_text(dir + "/zyntar.cfg")), "02 00 0a 00 30 03 01 00 10 00 f0 00");
    expect_terminal_restored(dir);
    remove_dir(dir);
}

struct exit_case {
    const char *what;
    bool with_cfg;
    std::vector<const char *> keys; // each sent once a frame is shown
    const char *shows;              // in the output after the end
};

void PrintTo(const exit_case &c, std::ostream *os)
{
    *os << c.what;
}

class terminal_exit : public testing::TestWithParam<exit_case> {};

TEST_P(terminal_exit, restores_terminal)
{
    const exit_case &c = GetParam();
    std::vector<session_file> files;
    if (c.with_cfg)
        files.push_back({"zyntar.cfg", cfg});
    std::string dir = make_session_dir(files);
    pty_run run = start(dir);
    for (const char *k : c.keys) {
        next_frame(run);
        send(run, k);
    }
    finish(run);
    EXPECT_NE(plain_tail(run).find(c.shows), std::string::npos) << plain_tail(run);
    expect_terminal_restored(dir);
    EXPECT_EQ(hex_bytes(file_text(dir + "/zyntar.cfg")), c.with_cfg ? hex_bytes(cfg) : "");
    remove_dir(dir);
}

INSTANTIATE_TEST_SUITE_P(
    paths, terminal_exit,
    testing::Values(
        exit_case{"missing_cfg", false, {}, "Runtime error 2: file not found.\\nrc=2\\n"},
        exit_case{"ctrl_c_at_menu", true, {"\x1b[B", "\x03"}, "^C\\nrc=255\\n"},
        exit_case{
            "ctrl_c_in_calibration", true, {"\x1b[B\x1b[B\x1b[B\r", "y", "\x03"}, "^C\\nrc=255\\n"},
        exit_case{"esc_in_calibration",
                  true,
                  {"\x1b[B\x1b[B\x1b[B\r", "y", "\x1b", "\x1b", "y"},
                  "BYE !\\n\\x1b[?25hrc=0\\n"},
        // Both Esc presses reach the program in one read: neither is lost.
        exit_case{"esc_twice_at_once",
                  true,
                  {"\x1b[B\x1b[B\x1b[B\r", "y", "\x1b\x1b", "y"},
                  "BYE !\\n\\x1b[?25hrc=0\\n"},
        exit_case{"save_no", true, {"\x1b", "n"}, "BYE !\\n\\x1b[?25hrc=0\\n"}),
    [](const testing::TestParamInfo<exit_case> &info) { return std::string(info.param.what); });

// A terminating signal while the program waits for a key.
TEST(terminal_signal, sigterm_restores_terminal)
{
    std::string dir = make_session_dir({{"zyntar.cfg", cfg}});
    pty_run run = start(dir);
    next_frame(run);
    std::string children = file_text("/proc/" + std::to_string(run.pid) + "/task/" +
                                     std::to_string(run.pid) + "/children");
    pid_t program = (pid_t)atoi(children.c_str());
    ASSERT_GT(program, 0);
    ASSERT_EQ(kill(program, SIGTERM), 0);
    finish(run);
    EXPECT_NE(run.output.find("\x1b[?1049l"), std::string::npos);
    EXPECT_NE(plain_tail(run).find("rc=143"), std::string::npos) << plain_tail(run);
    expect_terminal_restored(dir);
    remove_dir(dir);
}

} // namespace
