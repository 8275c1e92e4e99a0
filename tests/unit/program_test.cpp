// zyntar94 as a player starts it: a copy of the program in a directory of its
// own, with or without ZYNTAR.EXE beside it, run headless.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace fs = std::filesystem;

namespace {

struct run_result {
    int status;
    std::string err;
};

// Runs the copied program with a private home (the save directory lands there)
// and returns its exit status and standard error.
run_result run_copy(const fs::path& dir) {
    fs::path exe = dir / "zyntar94";
    fs::copy_file(ZYNTAR94_BIN, exe, fs::copy_options::overwrite_existing);
    std::string cmd = "cd '" + dir.string() + "' && env -u DISPLAY SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy HOME='" +
                      dir.string() + "' XDG_DATA_HOME='" + dir.string() +
                      "/share' timeout 300 ./zyntar94 2>&1 >/dev/null";
    FILE* p = popen(cmd.c_str(), "r");
    std::string err;
    char buf[512];
    while (size_t n = fread(buf, 1, sizeof buf, p)) err.append(buf, n);
    int st = pclose(p);
    return {WIFEXITED(st) ? WEXITSTATUS(st) : -1, err};
}

struct program : ::testing::Test {
    fs::path dir;
    void SetUp() override {
        dir = fs::temp_directory_path() / ("zyntar94-test-" + std::to_string(getpid()) + "-" +
                                           ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir);
        fs::create_directories(dir);
    }
    void TearDown() override { fs::remove_all(dir); }
};

// Run from its own folder, the program searches its data/ folder and that
// folder itself (the working directory's candidates are the same folders),
// and last the per-user data folder, which the message names first as the
// place for the game.
TEST_F(program, missing_executable_names_the_directories_it_looked_in) {
    run_result r = run_copy(dir);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "zyntar94: ZYNTAR.EXE not found: put the game in " + dir.string() +
                         "/share/VEXA/Zyntar94/data/ (also looked in " + dir.string() + "/data/, " + dir.string() +
                         "/)\n");
}

// An installed program finds the game in the per-user data folder.
TEST_F(program, executable_in_the_per_user_data_folder_is_found) {
    fs::create_directories(dir / "share" / "VEXA" / "Zyntar94" / "data");
    std::ofstream(dir / "share" / "VEXA" / "Zyntar94" / "data" / "ZYNTAR.EXE", std::ios::binary) << "MZ short";
    run_result r = run_copy(dir);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "zyntar94: ZYNTAR.EXE is damaged: the file is shorter than an executable header (8 bytes)\n");
}

TEST_F(program, damaged_executable_gets_its_own_message) {
    fs::create_directories(dir / "data");
    std::ofstream(dir / "data" / "zyntar.exe", std::ios::binary) << "MZ short";  // found case-insensitively
    run_result r = run_copy(dir);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "zyntar94: ZYNTAR.EXE is damaged: the file is shorter than an executable header (8 bytes)\n");
}

// The program started with arguments and environment settings (NAME=VALUE,
// or -u NAME to unset one) in dir, with its output kept apart.
struct args_result {
    int status;
    std::string out, err;
};
args_result run_args(const fs::path& dir, const std::string& args, const std::string& env) {
    fs::path exe = dir / "zyntar94";
    if (!fs::exists(exe)) fs::copy_file(ZYNTAR94_BIN, exe);
    std::string d = "'" + dir.string() + "'";
    std::string cmd = "cd " + d + " && env -u DISPLAY SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy HOME=" + d +
                      " XDG_DATA_HOME=" + d + "/share env " + env + " timeout 300 ./zyntar94 " + args +
                      " > out.txt 2> err.txt";
    int st = std::system(cmd.c_str());
    auto slurp = [&](const char* name) {
        std::ifstream in(dir / name, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    };
    return {WIFEXITED(st) ? WEXITSTATUS(st) : -1, slurp("out.txt"), slurp("err.txt")};
}

// What each command line does to a run: status, standard output and error.
// Runs that play get the timed quit and a screenshot, which shows that the
// game named ran.
TEST_F(program, command_line_statuses_and_messages) {
    std::string d = dir.string();
    fs::create_directories(dir / "games/flat");
    fs::create_directories(dir / "games/nested/data");
    fs::create_directories(dir / "games/empty");
    fs::copy_file(STANDIN_EXE, dir / "games/flat/ZYNTAR.EXE");
    fs::copy_file(STANDIN_EXE, dir / "games/nested/data/zyntar.exe");
    fs::create_directories(dir / "data");
    std::ofstream(dir / "data/ZYNTAR.EXE", std::ios::binary) << "MZ";  // the one searched for: never taken instead
    const std::string play = "ZYNTAR_CLOCK=virtual ZYNTAR_QUIT_MS=1500 ZYNTAR_SHOT=1000:shot.bmp";
    const std::string usage = "Usage: zyntar94 [OPTION]... [GAME]\n";
    const std::string version = "zyntar94 " ZYNTAR_VERSION_EXPECTED " (executor only)\n";
    struct {
        std::string args, env;
        int status;
        std::string out, err;  // out: the start of standard output
        bool shot;             // a game ran
    } cases[] = {
        {"--help", "", 0, usage, "", false},
        {"-h -f", "", 0, usage, "", false},
        {"--version", "", 0, version, "", false},
        {"-V", "", 0, version, "", false},
        {"--no-such-option", "", 2, "",
         "zyntar94: unknown option \"--no-such-option\" (zyntar94 --help lists the options)\n", false},
        {"games/flat games/nested", "", 2, "",
         "zyntar94: one game at a time: \"games/flat\" and \"games/nested\" (zyntar94 --help)\n", false},
        {"--scale=smooth", "", 2, "", "zyntar94: unknown scale mode \"smooth\" (nearest, sharp or integer)\n", false},
        {"games/flat", play, 0, "", "", true},
        {"-f games/nested --scale=sharp", play, 0, "", "", true},
        {"--scale=integer " + d + "/games/flat/ZYNTAR.EXE -f", play, 0, "", "", true},
        {"games/empty", play, 1, "",
         "zyntar94: ZYNTAR.EXE not found in games/empty (looked in games/empty/ and games/empty/data/)\n", false},
        {"games/none", play, 1, "", "zyntar94: ZYNTAR.EXE not found at games/none (No such file or directory)\n",
         false},
    };
    for (auto& c : cases) {
        fs::remove(dir / "shot.bmp");
        args_result r = run_args(dir, c.args, c.env);
        EXPECT_EQ(r.status, c.status) << c.args << ": " << r.err;
        EXPECT_EQ(r.out.substr(0, c.out.size()), c.out) << c.args;
        if (c.out.empty()) EXPECT_EQ(r.out, "") << c.args;
        EXPECT_EQ(r.err, c.err) << c.args;
        EXPECT_EQ(fs::exists(dir / "shot.bmp"), c.shot) << c.args;
    }
    EXPECT_EQ(run_args(dir, "-h", "").out, run_args(dir, "--help", "").out);
}

// Without a display SDL would settle on a driver that shows nothing: the
// program says so and ends, unless SDL_VIDEODRIVER asks for that.
TEST_F(program, no_display_ends_with_one_line_unless_asked_for) {
    if (fs::exists("/dev/dri")) GTEST_SKIP() << "this machine has a graphics device SDL may draw on without X";
    fs::create_directories(dir / "data");
    fs::copy_file(STANDIN_EXE, dir / "data/ZYNTAR.EXE");
    const std::string headless = "-u SDL_VIDEODRIVER -u WAYLAND_DISPLAY -u XDG_RUNTIME_DIR ZYNTAR_QUIT_MS=1000";
    args_result r = run_args(dir, "", headless);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err,
              "zyntar94: no display found: run zyntar94 on a desktop, or set SDL_VIDEODRIVER=offscreen to run without "
              "a window on purpose\n");
    // The offscreen driver's graphics library leaves memory behind at the
    // end, which the sanitizer build would report as ours.
    for (const char* driver : {"offscreen", "dummy"}) {
        r = run_args(dir, "", headless + " ASAN_OPTIONS=detect_leaks=0 SDL_VIDEODRIVER=" + driver);
        EXPECT_EQ(r.status, 0) << driver << ": " << r.err;
        EXPECT_EQ(r.err, "") << driver;
    }
}

// Without an audio device: one line, not the audio library's own account (an
// empty ALSA configuration has no device, on any machine).
TEST_F(program, no_audio_device_is_one_line) {
    fs::create_directories(dir / "data");
    fs::copy_file(STANDIN_EXE, dir / "data/ZYNTAR.EXE");
    std::ofstream(dir / "empty.conf") << "";
    args_result r =
        run_args(dir, "", "SDL_AUDIODRIVER=alsa ALSA_CONFIG_PATH=" + dir.string() + "/empty.conf ZYNTAR_QUIT_MS=1000");
    EXPECT_EQ(r.status, 0) << r.err;
    const std::string head = "zyntar94: no audio device (", tail = "): playing without sound\n";
    EXPECT_EQ(r.err.rfind(head, 0), 0u) << r.err;
    EXPECT_TRUE(r.err.size() > tail.size() && r.err.compare(r.err.size() - tail.size(), tail.size(), tail) == 0)
        << r.err;
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
}

}  // namespace
