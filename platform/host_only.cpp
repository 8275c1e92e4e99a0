// The SDL host's writable objects, none of them machine state (see
// core/host_only.h).
#include "platform/platform.h"

// Lists the host layer's writable variables, each row pairing one or more names with the reason
// they are not machine state. The names are plain text separated by spaces, so the compiler does
// not notice when a variable is renamed, added or removed: the row has to be changed by hand.
// Where a list of names runs over several literals, the space before the closing quote keeps the
// last name of one from fusing with the first of the next.
const host_only_object platform_host_only[] = {
    {"platform_host_only", "this list itself: constant, among writable data only for its addresses"},
    {"box_group", "the process group of a fatal error's message box, while the program waits for it to close"},
    {"win ren tex pad", "SDL handles"},
    {"platform_frames", "frames handed to the renderer, a host statistic"},
    {"mute_key_held", "the mute switch's key (Alt+M) held"},
    {"automation_lists_read automation_keys automation_keys_room automation_key_count automation_key_next "
     "automation_shots automation_shot_count automation_shot_next automation_shot_pixels automation_record_file "
     "automation_pads automation_pad_count automation_pad_next automation_pad_device",
     "automation of the run (key script, controller script, screenshots, key recording), read from the environment; "
     "which script entries are sent follows from kb.pass_now, which a state holds, and screenshots are taken once in a "
     "run"},
    {"state_keys_held input_align_due",
     "the state hot keys held, and a loaded state's keys yet to be set against the player's"},
    {"key_remapped key_remap_code button_remapped button_remap_code", "keys.ini, read at start-up"},
    {"button_state", "the remapped controller buttons' last reading; a resumed run reads the controller anew"},
    {"mid mid_kx mid_ky platform_scale", "the window's scaling mode and its intermediate picture"},
    {"(anonymous namespace)::notice_text (anonymous namespace)::notice_first_ms (anonymous namespace)::notice_drawn "
     "(anonymous namespace)::notice_duration_ms (anonymous namespace)::notice_tex (anonymous namespace)::notice_pixels "
     "(anonymous namespace)::notice_laid_cols (anonymous namespace)::notice_box_w (anonymous namespace)::notice_box_h",
     "the notice drawn over the picture by the host, never part of the machine"},
};
// Counts rows, not names: "win ren tex pad" adds one. It follows the table by itself when a row is
// added.
const int platform_host_only_count = int(sizeof platform_host_only / sizeof platform_host_only[0]);
