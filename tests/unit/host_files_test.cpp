// Host files: DOS names mapped onto the data and save directories.
#include <unistd.h>

#include "tests/unit/services_fixture.h"

namespace {

using namespace services_test;
using host_files = with_dirs;

// Reads from the current position to the end and leaves closing to the caller. c is an int so that
// a byte of FFh stays distinct from EOF.
std::string read_stream(FILE* f) {
    std::string s;
    int c;
    while ((c = std::fgetc(f)) != EOF) s.push_back(char(c));
    return s;
}

TEST_F(host_files, drive_prefix_and_capitals_find_lower_case_file) {
    write_host_file(data / "zyntar.cfg", "cfg");
    char out[1100];
    host_file_resolve(host_data_dir, "ZYNTAR.CFG", out);
    EXPECT_EQ(std::string(out), (data / "zyntar.cfg").string());
    // Only the last component counts: the drive and GAMES are dropped, and ZYNTAR.CFG then matches
    // zyntar.cfg in the data directory without regard to case.
    FILE* f = host_file_open("C:\\GAMES\\ZYNTAR.CFG", "rb");
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(read_stream(f), "cfg");
    std::fclose(f);
}

TEST_F(host_files, resolve_keeps_given_spelling_when_nothing_matches) {
    char out[1100];
    host_file_resolve(host_save_dir, "New.Dat", out);
    EXPECT_EQ(std::string(out), (save / "New.Dat").string());
    // The trailing slash in "missing/" matters, because the directory and the name are joined as
    // they stand.
    host_file_resolve((root / "missing/").c_str(), "X", out);  // unlistable directory: out unchanged
    EXPECT_EQ(std::string(out), (root / "missing/X").string());
}

TEST_F(host_files, save_directory_shadows_data_directory) {
    write_host_file(data / "HISCORE.DAT", "data");
    write_host_file(save / "hiscore.dat", "save");
    // The order holds for updates too: with "r+b" the save copy is the one opened, so writes would
    // not reach the data file.
    for (const char* mode : {"rb", "r+b"}) {
        FILE* f = host_file_open("hiscore.DAT", mode);
        ASSERT_NE(f, nullptr) << mode;
        EXPECT_EQ(read_stream(f), "save") << mode;
        std::fclose(f);
    }
}

TEST_F(host_files, data_file_opens_in_place_and_writable) {
    write_host_file(data / "LEVEL.DAT", "abcd");
    FILE* f = host_file_open("level.dat", "r+b");
    ASSERT_NE(f, nullptr);
    std::fputc('X', f);
    std::fclose(f);
    // "r+b" starts at offset 0 and does not truncate, so one character replaces only the 'a'. The
    // empty save directory shows that no copy was made there.
    EXPECT_EQ(read_host_file(data / "LEVEL.DAT"), "Xbcd");
    EXPECT_EQ(entries(save), 0u);
}

TEST_F(host_files, create_overwrites_other_case_in_save_directory) {
    write_host_file(save / "Score.DAT", "old contents");
    write_host_file(data / "score.dat", "data copy");
    // Creating looks for another spelling in the save directory first. Without that, a
    // case-sensitive host would end up with Score.DAT and SCORE.DAT, which are one file to DOS.
    FILE* f = host_file_open("SCORE.DAT", "w+b");
    ASSERT_NE(f, nullptr);
    std::fputs("new", f);
    std::fclose(f);
    EXPECT_EQ(entries(save), 1u);
    EXPECT_EQ(read_host_file(save / "Score.DAT"), "new");
    EXPECT_EQ(read_host_file(data / "score.dat"), "data copy");
}

TEST_F(host_files, create_goes_to_save_directory_with_given_spelling) {
    // Nothing matches in either directory, so the file takes the name as given once "A:\" is
    // removed.
    FILE* f = host_file_open("A:\\Saved.Gam", "w+b");
    ASSERT_NE(f, nullptr);
    std::fclose(f);
    EXPECT_TRUE(fs::exists(save / "Saved.Gam"));
    EXPECT_EQ(entries(data), 0u);
}

// A data file the host will not open for writing (the running test program
// itself: Linux refuses to write a busy executable, even to root) still opens.
TEST_F(host_files, read_write_open_falls_back_to_read_only) {
    fs::path self = fs::read_symlink("/proc/self/exe");
    std::snprintf(host_data_dir, sizeof host_data_dir, "%s/", self.parent_path().c_str());
    // This is the precondition: if the host did allow writing, the open below would succeed
    // without the fallback and prove nothing.
    ASSERT_EQ(std::fopen(self.c_str(), "r+b"), nullptr);
    FILE* f = host_file_open(self.filename().c_str(), "r+b");
    ASSERT_NE(f, nullptr);
    char magic[4] = {};
    EXPECT_EQ(std::fread(magic, 1, 4, f), 4u);
    // The literal is split because a \x escape takes every hex digit that follows, and the E of
    // ELF is one.
    EXPECT_EQ(std::memcmp(magic,
                          "\x7f"
                          "ELF",
                          4),
              0);
    std::fclose(f);
}

TEST_F(host_files, missing_file_gives_no_stream) {
    EXPECT_EQ(host_file_open("NOPE.DAT", "rb"), nullptr);
    // "r+b" needs an existing file, so a missing one must not be created by the attempt.
    EXPECT_EQ(host_file_open("NOPE.DAT", "r+b"), nullptr);
}

TEST_F(host_files, delete_touches_only_save_directory) {
    write_host_file(data / "ONLY.DAT", "x");
    // A nonzero result means that nothing was deleted. A file found only in the data directory
    // counts as missing here, although opening it would work.
    EXPECT_NE(host_file_delete("ONLY.DAT"), 0);
    EXPECT_TRUE(fs::exists(data / "ONLY.DAT"));
    write_host_file(save / "gone.dat", "x");
    EXPECT_EQ(host_file_delete("C:\\GONE.DAT"), 0);
    EXPECT_FALSE(fs::exists(save / "gone.dat"));
}

// Names whose final component is empty, "." or ".." would reach a directory
// itself or its parent; they name no file at all.
TEST_F(host_files, empty_dot_and_dotdot_name_no_file) {
    write_host_file(save / "keep.dat", "k");
    // The names reach the same end in different ways: "C:" and "C:\" leave nothing after the
    // prefix, "SAVE\." leaves a dot, and "x/.." shows that a forward slash separates as well.
    for (const char* name : {"", ".", "..", "C:", "C:\\", "SAVE\\.", "A:..", "..\\..", "x/.."}) {
        for (const char* mode : {"rb", "r+b", "w+b"}) {
            FILE* f = host_file_open(name, mode);
            EXPECT_EQ(f, nullptr) << "'" << name << "' " << mode;
            // EXPECT_EQ does not end the test, so a stream opened against expectation is still
            // closed.
            if (f) std::fclose(f);
        }
        EXPECT_NE(host_file_delete(name), 0) << "'" << name << "'";
    }
    EXPECT_TRUE(fs::exists(save / "keep.dat"));
    // The counts catch what the null results can't: a file that "w+b" created under some odd name,
    // in the save directory or beside it.
    EXPECT_EQ(entries(save), 1u);
    EXPECT_EQ(entries(root), 3u);  // data, save, outside.txt
}

TEST_F(host_files, load_file_reads_whole_file) {
    // 70000 is more than 16 bits hold, so a size cut to 16 bits would come out as 4464. The
    // pattern runs through all 256 byte values, zero included.
    std::string bytes(70000, '\0');
    for (size_t i = 0; i < bytes.size(); i++) bytes[i] = char(i * 7);
    write_host_file(data / "zyntar.exe", bytes);
    uint32_t size = 0;
    uint8_t* buf = host_file_load("ZYNTAR.EXE", &size);
    ASSERT_NE(buf, nullptr);
    EXPECT_EQ(size, bytes.size());
    EXPECT_EQ(std::memcmp(buf, bytes.data(), size), 0);
    // The caller owns the buffer and releases it with free.
    std::free(buf);
    EXPECT_EQ(host_file_load("ABSENT.EXE", &size), nullptr);
    EXPECT_EQ(host_file_load("..", &size), nullptr);
}

// host_file_find_data_dir tries "<base>data/", "<base>", "data/", "./"; the test program's
// own directory holds no ZYNTAR.EXE, so the working directory decides.
TEST_F(host_files, find_data_dir_prefers_data_folder_and_sets_save_dir) {
    fs::path cwd = fs::current_path();
    // Keeps the per-user folder inside the test's own tree, since the search also sets the save
    // directory and makes sure that it exists.
    setenv("XDG_DATA_HOME", (root / "xdg").c_str(), 1);
    fs::create_directories(root / "game" / "data");
    fs::current_path(root / "game");
    write_host_file(root / "game" / "ZYNTAR.EXE", "MZ");
    host_file_find_data_dir();
    // Only the game folder itself holds the file at this point, so the search gets as far as "./",
    // after "data/" has failed.
    EXPECT_STREQ(host_data_dir, "./");
    EXPECT_STREQ(host_file_data_dir(), host_data_dir);
    // The data folder now holds it too, in small letters. It is tried before "./" and so wins.
    write_host_file(root / "game" / "data" / "zyntar.exe", "MZ");
    host_file_find_data_dir();
    EXPECT_STREQ(host_data_dir, "data/");
    EXPECT_EQ(std::string(host_save_dir), (root / "xdg" / "VEXA" / "Zyntar94").string() + "/");
    EXPECT_TRUE(fs::is_directory(host_save_dir));
    fs::current_path(cwd);
    unsetenv("XDG_DATA_HOME");
}

// After those, the per-user folder's data/: the place of an installed game.
// The list of folders tried starts with it and names each folder once, made
// absolute.
TEST_F(host_files, find_data_dir_ends_with_the_per_user_data_folder) {
    fs::path cwd = fs::current_path();
    setenv("XDG_DATA_HOME", (root / "xdg").c_str(), 1);
    fs::path user = root / "xdg" / "VEXA" / "Zyntar94" / "data";
    fs::create_directories(user);
    fs::create_directories(root / "game" / "data");
    fs::current_path(root / "game");
    // The executable's own folder is the base for the first two candidates, so the expected
    // strings are built from it.
    std::string self = fs::read_symlink("/proc/self/exe").parent_path().string() + "/";
    host_file_find_data_dir();
    EXPECT_EQ(std::string(host_data_dir), self + "data/");  // nothing found: the first candidate
    // The list's order is not the search order: the per-user folder is named first but tried last.
    // The relative "data/" and "./" appear as absolute paths under root/game.
    EXPECT_EQ(std::string(host_file_dirs_tried()), user.string() + "/, " + self + "data/, " + self + ", " +
                                                       (root / "game").string() + "/data/, " +
                                                       (root / "game").string() + "/");
    write_host_file(user / "Zyntar.Exe", "MZ");
    host_file_find_data_dir();
    EXPECT_EQ(std::string(host_data_dir), user.string() + "/");
    // The save directory is the parent of the per-user data folder, so saved files and an
    // installed game stay apart.
    EXPECT_EQ(std::string(host_save_dir), (root / "xdg" / "VEXA" / "Zyntar94").string() + "/");
    write_host_file(root / "game" / "data" / "ZYNTAR.EXE", "MZ");
    host_file_find_data_dir();
    EXPECT_STREQ(host_data_dir, "data/");  // the working directory's data/ comes before
    // Undone before the fixture is torn down, so that later tests do not start in this test's
    // folder.
    fs::current_path(cwd);
    unsetenv("XDG_DATA_HOME");
}

}  // namespace
