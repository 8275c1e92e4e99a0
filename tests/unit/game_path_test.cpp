// The game named on the command line: a folder that holds ZYNTAR.EXE, a folder
// whose data folder holds it, or the executable itself; and the message when
// the path holds no game.
#include <unistd.h>

#include <cstdlib>

#include "tests/unit/services_fixture.h"

namespace {

using namespace services_test;

// Creates missing parent folders first, so a case can set up a nested path such as
// both/data/ZYNTAR.EXE in one call.
void write_file(const fs::path& p, const std::string& bytes) {
    fs::create_directories(p.parent_path());
    write_host_file(p, bytes);
}

struct game_path : with_dirs {
    void TearDown() override {
        // The named path outlives the call that sets it, so it is cleared here, or the next test
        // would start with this one's game.
        host_file_use_game_path(nullptr);
        with_dirs::TearDown();
    }
    // Returns the bytes that the current choice loads, or "(nothing)" on a null result. The buffer
    // belongs to the caller; it is copied by size, so zero bytes survive, and then freed.
    std::string loaded() {
        uint32_t size = 0;
        uint8_t* image = host_file_load_game(&size);
        std::string s = image ? std::string(reinterpret_cast<char*>(image), size) : "(nothing)";
        std::free(image);
        return s;
    }
};

TEST_F(game_path, folders_and_files_that_hold_the_game) {
    std::string r = root.string();
    write_file(root / "game/ZYNTAR.EXE", "beside");
    write_file(root / "inner/data/zyntar.exe", "in data");  // any letter case
    write_file(root / "both/ZYNTAR.EXE", "both: beside");
    write_file(root / "both/data/ZYNTAR.EXE", "both: in data");
    write_file(root / "loose/Other.exe", "named file");
    fs::create_directories(root / "trick/ZYNTAR.EXE");  // a folder of that name holds no game
    write_file(root / "trick/data/ZYNTAR.EXE", "trick: in data");
    write_file(save / "ZYNTAR.EXE", "shadow");  // the per-user folder does not shadow a named game
    // The data folder ends in exactly one slash whether or not the given path has one, and the
    // executable keeps its spelling on disk: /inner gives /inner/data/zyntar.exe. In /both the
    // folder itself wins over its data folder.
    struct {
        std::string path, data, exe, contents;
    } cases[] = {
        {r + "/game", r + "/game/", r + "/game/ZYNTAR.EXE", "beside"},
        {r + "/game/", r + "/game/", r + "/game/ZYNTAR.EXE", "beside"},
        {r + "/inner", r + "/inner/data/", r + "/inner/data/zyntar.exe", "in data"},
        {r + "/both", r + "/both/", r + "/both/ZYNTAR.EXE", "both: beside"},
        {r + "/loose/Other.exe", r + "/loose/", r + "/loose/Other.exe", "named file"},
        {r + "/inner/data/zyntar.exe", r + "/inner/data/", r + "/inner/data/zyntar.exe", "in data"},
        {r + "/trick", r + "/trick/data/", r + "/trick/data/ZYNTAR.EXE", "trick: in data"},
    };
    // Nothing is reset between cases, so each call must fully replace the choice before it. The
    // contents tell which file was read, where the paths alone would not.
    for (auto& c : cases) {
        EXPECT_EQ(host_file_use_game_path(c.path.c_str()), 1) << c.path;
        EXPECT_EQ(std::string(host_data_dir), c.data) << c.path;
        EXPECT_EQ(std::string(host_game_exe), c.exe) << c.path;
        EXPECT_EQ(loaded(), c.contents) << c.path;
    }
}

TEST_F(game_path, a_file_named_alone_has_the_current_folder_as_data_folder) {
    write_file(root / "ZYNTAR.EXE", "here");
    fs::path was = fs::current_path();
    fs::current_path(root);
    int found = host_file_use_game_path("ZYNTAR.EXE");
    // The working directory belongs to the whole process, so it is restored before any check. The
    // load is not tried, since the relative name only works from root.
    fs::current_path(was);
    EXPECT_EQ(found, 1);
    EXPECT_EQ(std::string(host_data_dir), "./");
    EXPECT_EQ(std::string(host_game_exe), "ZYNTAR.EXE");
}

TEST_F(game_path, a_path_without_the_game_is_named_in_the_message) {
    std::string r = root.string();
    fs::create_directories(root / "empty/data");
    write_file(data / "ZYNTAR.EXE", "searched for");  // never taken instead
    // A folder that exists is reported with both places searched; a path that can't be reached is
    // reported with the system's reason. outside.txt is a plain file, so a name below it gives
    // "Not a directory".
    struct {
        std::string path, message;
    } cases[] = {
        {r + "/empty",
         "ZYNTAR.EXE not found in " + r + "/empty (looked in " + r + "/empty/ and " + r + "/empty/data/)"},
        {r + "/none", "ZYNTAR.EXE not found at " + r + "/none (No such file or directory)"},
        {r + "/outside.txt/x", "ZYNTAR.EXE not found at " + r + "/outside.txt/x (Not a directory)"},
    };
    for (auto& c : cases) {
        std::snprintf(host_data_dir, sizeof host_data_dir, "%s/", data.c_str());  // as the search left it
        EXPECT_EQ(host_file_use_game_path(c.path.c_str()), 0) << c.path;
        // host_data_dir points at a folder that does hold the executable, so a fallback to it
        // would show up here as "searched for".
        EXPECT_EQ(loaded(), "(nothing)") << c.path;
        EXPECT_EQ(std::string(host_file_game_missing()), c.message);
    }
}

TEST_F(game_path, without_a_path_the_message_names_the_folders_searched) {
    host_file_use_game_path(nullptr);
    EXPECT_EQ(loaded(), "(nothing)");
    std::string msg = host_file_game_missing();
    // rfind with position 0 can only match at the start, so this tests the prefix. The next check
    // wants the list of folders in the message word for word.
    EXPECT_EQ(msg.rfind("ZYNTAR.EXE not found: put the game in ", 0), 0u) << msg;
    EXPECT_NE(msg.find(host_file_dirs_tried()), std::string::npos) << msg;
}

}  // namespace
