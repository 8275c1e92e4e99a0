/*
 * Holds the table of whole-program sessions, each pairing its files and scripts with the exit code
 * it must end with, and checks a finished run against its entry. The session name ties things
 * together: it selects the golden file and also names the test case, so it must be unique. The
 * helpers here build the file contents that the table uses.
 */
#include "sessions.h"

std::string base_cfg()
{
    // The length is given because the bytes contain zeros; without it the string would end after
    // three bytes. Words are stored low byte first: 40 02 is 240h.
    return std::string("\x01\x01\x07\x00\x40\x02\x05\x00\x10\x00\xf0\x00", 12);
}

std::string text_lines(int count)
{
    std::string text;
    for (int i = 1; i <= count; i++)
        text += "LINE " + std::to_string(i) + "\r\n";
    return text;
}

namespace {

// Two lines wider than the 80-column page, of 100 and 300 characters, then a short one that shows
// where the text continues. The letters run through A to Z, so the place of a cut can be read off.
std::string long_lines()
{
    std::string first, second(300, '#');
    for (int i = 0; i < 100; i++)
        first += (char)('A' + i % 26);
    return first + "\r\n" + second + "\r\nLAST\r\n";
}

} // namespace

// The table is built on the first call and lives until the program ends, so the reference stays
// valid and can be used during the static initialisation of other files.
const std::vector<golden_session> &golden_sessions()
{
    const session_file cfg{"zyntar.cfg", base_cfg()};
    // A key script has to cover each key the program reads, since a further read is logged as an
    // exhausted script. The runs with exit code 0 all end with y or n. The short configuration has
    // 11 of the 12 bytes.
    static const std::vector<golden_session> sessions = {
        {{"menu_limits",
          {cfg},
          "snap up snap down down down down down down down snap down snap esc snap n",
          ""},
         0},
        {{"menu_letters", {cfg}, "P P snap H right q snap esc n", ""}, 0},
        {{"menu_blank_rows", {cfg}, "down enter snap down down down down enter snap esc n", ""}, 0},
        {{"viewer_nine_lines",
          {cfg, {"readm.txt", text_lines(9)}},
          "enter snap x snap space snap space snap esc n",
          ""},
         0},
        {{"viewer_nine_lines_esc", {cfg, {"readm.txt", text_lines(9)}}, "enter esc snap esc n", ""},
         0},
        {{"viewer_twelve_lines",
          {cfg, {"instr.txt", text_lines(12)}},
          "down down down down down down enter snap space snap space snap esc n",
          ""},
         0},
        {{"viewer_empty",
          {cfg, {"sound.txt", ""}},
          "down down down down down down down enter snap space snap esc n",
          ""},
         0},
        {{"viewer_long_lines", {cfg, {"readm.txt", long_lines()}}, "enter snap space esc n", ""},
         0},
        {{"viewer_missing_file", {cfg}, "enter snap space snap esc snap esc y", ""}, 0},
        {{"sound_digital", {cfg}, "down down enter snap 3 snap 4 snap 3 snap 1 snap esc y", ""}, 0},
        {{"joystick_calibrate",
          {cfg},
          "down down down enter snap y esc y",
          "snap f0:0 e0:30 f0:0 snap d0:250 f0:0 snap b0:140 f0:0"},
         0},
        // Esc while the calibration waits for a button: nothing of the joystick changes.
        {{"joystick_escape", {cfg}, "down down down enter snap y esc snap esc y", "f0:0 f0:0"}, 0},
        {{"whole_session",
          {cfg, {"instr.txt", text_lines(3)}},
          "down down down down down down enter snap esc up up up up enter 3 4 3 1 down enter y esc "
          "snap y",
          "f0:0 e0:30 f0:0 e0:250 f0:0 e0:140 snap f0:0"},
         0},
        {{"error_missing_cfg", {}, "", ""}, 2},
        {{"error_cfg_directory", {{"zyntar.cfg", "", file_directory}}, "", ""}, 5},
        {{"error_short_cfg", {{"zyntar.cfg", base_cfg().substr(0, 11)}}, "", ""}, 100},
        {{"error_disk_full", {{"zyntar.cfg", "", file_disk_full}}, "esc y", ""}, 101},
        {{"ctrl_break", {cfg}, "down brk", ""}, 255},
    };
    return sessions;
}

void check_golden(const golden_session &g, const session_result &r)
{
    // Does not stop the check, so a wrong exit code still lets the transcript be compared.
    EXPECT_EQ(r.exit_code, g.exit_code);
    expect_golden(g.run.name, r.transcript);
}

// GoogleTest accepts only letters, digits and underscores here, which limits what a session may be
// called.
std::string golden_test_name(const testing::TestParamInfo<golden_session> &info)
{
    return info.param.run.name;
}
