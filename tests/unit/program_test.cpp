// zyntar94 as a player starts it: a copy of the program in a directory of its
// own, with or without ZYNTAR.EXE beside it, run headless.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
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
                      "/share' timeout 20 ./zyntar94 2>&1 >/dev/null";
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

}  // namespace
